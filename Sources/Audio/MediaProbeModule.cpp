// The FFmpeg side of MediaProbe, built as a module of its own (cratewise_avprobe)
// so that FFmpeg's many libraries are loaded only when a file is first checked.

#include <cmath>
#include <memory>
#include <string>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace {

// Enough packets to get past tags and a damaged start; a file with no
// decodable frame among them is not something a player would play.
constexpr int kMaxProbePackets = 64;

struct FormatCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

double durationSeconds(const AVFormatContext &format, const AVStream &stream)
{
    if (format.duration != AV_NOPTS_VALUE && format.duration > 0)
        return static_cast<double>(format.duration) / AV_TIME_BASE;
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
    return 0;
}

bool decodesOneFrame(AVFormatContext *format, int streamIndex, const AVCodec *decoder)
{
    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[streamIndex]->codecpar) < 0
        || avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return false;
    }
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        return false;
    for (int read = 0; read < kMaxProbePackets; ++read) {
        if (av_read_frame(format, packet.get()) < 0)
            break;
        const bool ours = packet->stream_index == streamIndex;
        const bool sent = ours && avcodec_send_packet(codec.get(), packet.get()) >= 0;
        av_packet_unref(packet.get());
        if (sent && avcodec_receive_frame(codec.get(), frame.get()) >= 0)
            return true;
    }
    // Decoders with delay hand out their first frame only when drained.
    avcodec_send_packet(codec.get(), nullptr);
    return avcodec_receive_frame(codec.get(), frame.get()) >= 0;
}

bool probeAudio(const char *path)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    // Local files only: a crafted file must not make the probe open anything else.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext *raw = nullptr;
    const std::string url = std::string("file:") + path;
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return false;
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return false;
    const AVCodec *decoder = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder)
        return false;
    const double seconds = durationSeconds(*format, *format->streams[streamIndex]);
    if (!std::isfinite(seconds) || seconds <= 0)
        return false;
    return decodesOneFrame(format.get(), streamIndex, decoder);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int cratewise_decodes_audio(const char *path)
{
    return path && probeAudio(path) ? 1 : 0;
}

// The FFmpeg side of MediaProbe, built as a module of its own (cratewise_avprobe)
// so that FFmpeg's many libraries are loaded only when a file is first checked.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Audio/MediaFileInput.h"

namespace {

// Verdicts, as MediaProbe::Verdict numbers them.
constexpr int kUnplayable = 0;
constexpr int kPlayable = 1;
constexpr int kIncomplete = 2;

// Enough packets to get past tags and a damaged start; a file with no
// decodable frame among them is not something a player would play.
constexpr int kMaxDecodePackets = 64;
// How much of the stated duration may be missing from a whole file: encoder
// delay and padding, a frame lost at a seam. A download cut short misses far more.
constexpr double kMissingSecondsAllowed = 0.25;
constexpr double kMissingShareAllowed = 0.01;

struct CodecFreer {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

// What one pass over the file found: whether a frame decoded, and how much
// audio its packets cover (demuxed only, which costs little next to decoding).
struct Scan {
    bool decoded = false;
    bool readError = false;
    bool timed = false;  // some packet carried a duration
    double heldSeconds = 0;
};

Scan scan(AVFormatContext *format, int streamIndex, const AVCodec *decoder)
{
    Scan result;
    const AVStream *stream = format->streams[streamIndex];
    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0
        || avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return result;
    }
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        return result;

    int64_t durationSum = 0;
    int64_t end = AV_NOPTS_VALUE;
    for (int sentForDecoding = 0;;) {
        const int read = av_read_frame(format, packet.get());
        if (read < 0) {
            result.readError = read != AVERROR_EOF;
            break;
        }
        if (packet->stream_index == streamIndex) {
            if (packet->duration > 0) {
                durationSum += packet->duration;
                if (packet->pts != AV_NOPTS_VALUE)
                    end = std::max(end == AV_NOPTS_VALUE ? packet->pts : end, packet->pts + packet->duration);
            }
            if (!result.decoded && sentForDecoding < kMaxDecodePackets) {
                ++sentForDecoding;
                result.decoded = avcodec_send_packet(codec.get(), packet.get()) >= 0
                                 && avcodec_receive_frame(codec.get(), frame.get()) >= 0;
            }
        }
        av_packet_unref(packet.get());
    }
    if (!result.decoded) {
        // Decoders with delay hand out their first frame only when drained.
        avcodec_send_packet(codec.get(), nullptr);
        result.decoded = avcodec_receive_frame(codec.get(), frame.get()) >= 0;
    }

    int64_t held = durationSum;
    if (end != AV_NOPTS_VALUE) {
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        held = std::max(held, end - start);
    }
    result.timed = durationSum > 0;
    result.heldSeconds = static_cast<double>(held) * av_q2d(stream->time_base);
    return result;
}

// Whether the packets cover what the header states. A duration FFmpeg only
// estimated from the bit rate is no statement, so there is nothing to hold
// such a file to.
bool holdsStatedDuration(const AVFormatContext &format, const Scan &found, double stated)
{
    if (format.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE || !found.timed)
        return true;
    const double missing = stated - found.heldSeconds;
    return missing <= std::max(kMissingSecondsAllowed, stated * kMissingShareAllowed);
}

int probeAudio(const char *path)
{
    std::string error;
    const std::unique_ptr<MediaFileInput::Input> input = MediaFileInput::open(path, error);
    if (!input)
        return kUnplayable;
    AVFormatContext *format = input->format();
    if (avformat_find_stream_info(format, nullptr) < 0)
        return kUnplayable;
    const AVCodec *decoder = nullptr;
    const int streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder)
        return kUnplayable;
    const double stated = MediaFileInput::statedSeconds(*format, *format->streams[streamIndex]);
    if (!std::isfinite(stated) || stated <= 0)
        return kUnplayable;
    const Scan found = scan(format, streamIndex, decoder);
    if (!found.decoded)
        return kUnplayable;
    return found.readError || !holdsStatedDuration(*format, found, stated) ? kIncomplete : kPlayable;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int cratewise_probe_audio(const char *path)
{
    return path ? probeAudio(path) : kUnplayable;
}

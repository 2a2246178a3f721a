// The FFmpeg side of MediaProbe, built as a module of its own (cratewise_avprobe)
// so that FFmpeg's many libraries are loaded only when a file is first checked.

#include <algorithm>
#include <cmath>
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

// What one pass over the file found: whether a frame decoded, and how much
// audio its packets cover (demuxed only, which costs little next to decoding).
struct Scan {
    bool decoded = false;
    bool readError = false;
    bool timed = false; // some packet carried a duration
    double heldSeconds = 0;
};

Scan scan(const MediaFileInput::AudioStream &audio)
{
    Scan result;
    AVFormatContext *format = audio.format;
    const int streamIndex = audio.streamIndex;
    const AVStream *stream = &audio.stream();
    AVCodecContext *codec = audio.codec.get();
    AVPacket *packet = audio.packet.get();
    AVFrame *frame = audio.frame.get();

    int64_t durationSum = 0;
    int64_t end = AV_NOPTS_VALUE;
    for (int sentForDecoding = 0;;) {
        const int read = av_read_frame(format, packet);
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
                result.decoded = avcodec_send_packet(codec, packet) >= 0 && avcodec_receive_frame(codec, frame) >= 0;
            }
        }
        av_packet_unref(packet);
    }
    if (!result.decoded) {
        // Decoders with delay hand out their first frame only when drained.
        avcodec_send_packet(codec, nullptr);
        result.decoded = avcodec_receive_frame(codec, frame) >= 0;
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
    MediaFileInput::AudioStream audio;
    if (!MediaFileInput::openAudio(path, audio, error))
        return kUnplayable;
    const double stated = MediaFileInput::statedSeconds(*audio.format, audio.stream());
    if (!std::isfinite(stated) || stated <= 0)
        return kUnplayable;
    const Scan found = scan(audio);
    if (!found.decoded)
        return kUnplayable;
    return found.readError || !holdsStatedDuration(*audio.format, found, stated) ? kIncomplete : kPlayable;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int cratewise_probe_audio(const char *path)
{
    return path ? probeAudio(path) : kUnplayable;
}

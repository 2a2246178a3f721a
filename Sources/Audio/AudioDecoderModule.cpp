// The FFmpeg side of AudioDecoder, built into the run-time loaded module
// (cratewise_avprobe) with the probe. Opened as the probe opens files
// (MediaFileInput: regular local files, audio demuxers only);
// output is interleaved 32-bit float or 16-bit integer PCM at the rate and
// channel count asked for: the output's own format, converted once, here.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "Audio/MediaFileInput.h"

#define CRATEWISE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void writeError(char *error, int size, const std::string &text)
{
    if (!error || size <= 0)
        return;
    const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(error, text.data(), length);
    error[length] = '\0';
}

using MediaFileInput::describe;

struct ResamplerFreer {
    void operator()(SwrContext *context) const { swr_free(&context); }
};

} // namespace

// The stream as MediaFileInput opened it, and the conversion to the output's format.
struct cratewise_decoder : MediaFileInput::AudioStream {
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    int outRate = 0;
    size_t frameBytes = 0; // of an output frame
    // Converted frames that did not fit the caller's buffer, handed out first
    // on the next read; reused, so a steady read allocates nothing.
    std::vector<uint8_t> spill;
    size_t spillBegin = 0; // in bytes
    size_t spillEnd = 0;
    long long discardUntil = -1; // after a seek: output frames before this are dropped
    bool inputDone = false;
    bool drained = false;

    double duration() const { return MediaFileInput::statedSeconds(*format, stream()); }

    // The output frame at which `decoded` starts, or -1 when it carries no time.
    long long startFrameOf(const AVFrame &decoded) const
    {
        const AVStream *stream = &this->stream();
        long long pts = decoded.best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            return -1;
        if (stream->start_time != AV_NOPTS_VALUE)
            pts -= stream->start_time;
        return av_rescale_q(pts, stream->time_base, AVRational{1, outRate});
    }

    void clearSpill()
    {
        spillBegin = 0;
        spillEnd = 0;
    }

    int takeSpill(uint8_t *out, int maxFrames)
    {
        const size_t frames = std::min((spillEnd - spillBegin) / frameBytes, static_cast<size_t>(maxFrames));
        if (frames == 0)
            return 0;
        std::memcpy(out, spill.data() + spillBegin, frames * frameBytes);
        spillBegin += frames * frameBytes;
        return static_cast<int>(frames);
    }

    // Converts one decoded frame (or, with null, what the resampler still
    // holds) into `out`, which has room for `room` frames: straight into it
    // when it all fits, the rest spilled otherwise. Frames written, or an error.
    int convert(const AVFrame *decoded, uint8_t *out, int room)
    {
        const int inSamples = decoded ? decoded->nb_samples : 0;
        const int most = swr_get_out_samples(resampler.get(), inSamples);
        if (most < 0)
            return most;
        const bool direct = most <= room;
        uint8_t *target = out;
        if (!direct) {
            if (spill.size() < static_cast<size_t>(most) * frameBytes)
                spill.resize(static_cast<size_t>(most) * frameBytes);
            target = spill.data();
        }
        uint8_t *outPlanes[1] = {target};
        int made = swr_convert(resampler.get(), outPlanes, most,
                               decoded ? const_cast<const uint8_t **>(decoded->extended_data) : nullptr, inSamples);
        if (made < 0)
            return made;
        if (decoded && discardUntil >= 0) {
            const long long start = startFrameOf(*decoded);
            if (start >= 0) {
                if (start + made <= discardUntil)
                    return 0;
                const size_t skip = static_cast<size_t>(std::max(0LL, discardUntil - start));
                std::memmove(target, target + skip * frameBytes, (static_cast<size_t>(made) - skip) * frameBytes);
                made -= static_cast<int>(skip);
            }
            discardUntil = -1;
        }
        if (direct)
            return made;
        spillBegin = 0;
        spillEnd = static_cast<size_t>(made) * frameBytes;
        return takeSpill(out, room);
    }

    // The next decoded frame into `frame`: 0, AVERROR_EOF once the decoder is
    // drained, or another error.
    int receive()
    {
        while (true) {
            const int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received >= 0 || received == AVERROR_EOF)
                return received >= 0 ? 0 : received;
            if (received != AVERROR(EAGAIN))
                return received;
            if (inputDone)
                return AVERROR_EOF;
            const int read = av_read_frame(format, packet.get());
            if (read == AVERROR_EOF) {
                inputDone = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (read < 0)
                return read;
            int sent = 0;
            if (packet->stream_index == streamIndex)
                sent = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is skipped, as players do; a broken decoder is not.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN))
                return sent;
        }
    }
};

CRATEWISE_EXPORT cratewise_decoder *cratewise_decoder_open(const char *path, char *error, int errorSize)
{
    std::string why;
    auto decoder = std::make_unique<cratewise_decoder>();
    if (!MediaFileInput::openAudio(path, *decoder, why)) {
        writeError(error, errorSize, why);
        return nullptr;
    }
    if (decoder->codec->sample_rate <= 0 || decoder->codec->ch_layout.nb_channels <= 0) {
        writeError(error, errorSize, "The audio stream has no sample rate or channels");
        return nullptr;
    }
    return decoder.release();
}

CRATEWISE_EXPORT void cratewise_decoder_info(const cratewise_decoder *decoder, int *sampleRate, int *channels,
                                             double *durationSeconds)
{
    *sampleRate = decoder->codec->sample_rate;
    *channels = decoder->codec->ch_layout.nb_channels;
    *durationSeconds = decoder->duration();
}

// `integer`: 16-bit integer samples instead of 32-bit float.
CRATEWISE_EXPORT int cratewise_decoder_configure(cratewise_decoder *decoder, int sampleRate, int channels, int integer,
                                                 char *error, int errorSize)
{
    if (sampleRate <= 0 || channels <= 0 || channels > 8) {
        writeError(error, errorSize, "Unsupported output format");
        return -1;
    }
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, channels);
    AVChannelLayout inLayout;
    if (decoder->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, decoder->codec->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&inLayout, &decoder->codec->ch_layout);
    SwrContext *raw = nullptr;
    const AVSampleFormat outFormat = integer ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
    int status = swr_alloc_set_opts2(&raw, &outLayout, outFormat, sampleRate, &inLayout, decoder->codec->sample_fmt,
                                     decoder->codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    std::unique_ptr<SwrContext, ResamplerFreer> resampler(raw);
    if (status >= 0)
        status = swr_init(resampler.get());
    if (status < 0) {
        writeError(error, errorSize, describe(status));
        return -1;
    }
    decoder->resampler = std::move(resampler);
    decoder->outRate = sampleRate;
    decoder->frameBytes = static_cast<size_t>(av_get_bytes_per_sample(outFormat)) * static_cast<size_t>(channels);
    decoder->clearSpill();
    return 0;
}

// Frames written to `out` (interleaved), 0 at the end, negative on an error.
CRATEWISE_EXPORT int cratewise_decoder_read(cratewise_decoder *decoder, void *out, int maxFrames, char *error,
                                            int errorSize)
{
    if (!decoder->resampler) {
        writeError(error, errorSize, "The decoder has no output format");
        return -1;
    }
    auto *bytes = static_cast<uint8_t *>(out);
    int written = decoder->takeSpill(bytes, maxFrames);
    while (written < maxFrames && !decoder->drained) {
        const int received = decoder->receive();
        if (received < 0 && received != AVERROR_EOF) {
            writeError(error, errorSize, describe(received));
            return -1;
        }
        // At the end, what the resampler still holds.
        const bool end = received == AVERROR_EOF;
        const int converted =
            decoder->convert(end ? nullptr : decoder->frame.get(),
                             bytes + static_cast<size_t>(written) * decoder->frameBytes, maxFrames - written);
        if (!end)
            av_frame_unref(decoder->frame.get());
        decoder->drained = end;
        if (converted < 0) {
            writeError(error, errorSize, describe(converted));
            return -1;
        }
        written += converted;
    }
    return written;
}

// Moves to output frame `frame` exactly: seeks before it, then decodes and
// drops what comes before it.
CRATEWISE_EXPORT int cratewise_decoder_seek(cratewise_decoder *decoder, long long frame, char *error, int errorSize)
{
    if (!decoder->resampler) {
        writeError(error, errorSize, "The decoder has no output format");
        return -1;
    }
    const AVStream *stream = decoder->format->streams[decoder->streamIndex];
    long long target = av_rescale_q(std::max(0LL, frame), AVRational{1, decoder->outRate}, stream->time_base);
    if (stream->start_time != AV_NOPTS_VALUE)
        target += stream->start_time;
    const int sought = avformat_seek_file(decoder->format, decoder->streamIndex, INT64_MIN, target, target, 0);
    if (sought < 0) {
        writeError(error, errorSize, describe(sought));
        return -1;
    }
    avcodec_flush_buffers(decoder->codec.get());
    // Drop what the resampler still holds from before the seek.
    swr_init(decoder->resampler.get());
    decoder->clearSpill();
    decoder->inputDone = false;
    decoder->drained = false;
    decoder->discardUntil = std::max(0LL, frame);
    return 0;
}

CRATEWISE_EXPORT void cratewise_decoder_close(cratewise_decoder *decoder)
{
    delete decoder;
}

#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// The one way the FFmpeg module (the probe and the decoder) opens a file: a
// regular local file only, and only demuxers of the formats the audio cache
// holds. A FIFO, device or link is refused before it is opened (and it is
// opened without blocking), so a crafted name in a cache folder cannot stall
// a worker; the demuxer reads from that descriptor and may open nothing else
// (playlists, concat lists and references to other files or URLs all fail).
// Built into the cratewise_avprobe module only. Any thread; no shared state.
namespace MediaFileInput {

// FFmpeg stays silent: a broken file is an answer, not something to print.
void silenceLogs();

// An open demuxer and the descriptor it reads; frees both.
class Input {
public:
    Input() = default;
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    AVFormatContext *format() const { return m_format; }

private:
    friend std::unique_ptr<Input> open(const char *path, std::string &error);

    AVFormatContext *m_format = nullptr;
    AVIOContext *m_io = nullptr;
    int m_fd = -1;
};

// The demuxer for `path` with its header read (streams not yet probed), or
// none with the reason in `error`.
std::unique_ptr<Input> open(const char *path, std::string &error);

// The best audio stream of an opened file, its decoder open, with a packet and
// a frame to decode through.
struct AudioStream {
    struct CodecFreer {
        void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
    };
    struct PacketFreer {
        void operator()(AVPacket *packet) const { av_packet_free(&packet); }
    };
    struct FrameFreer {
        void operator()(AVFrame *frame) const { av_frame_free(&frame); }
    };

    std::unique_ptr<Input> input;
    AVFormatContext *format = nullptr; // input's
    int streamIndex = -1;
    std::unique_ptr<AVCodecContext, CodecFreer> codec;
    std::unique_ptr<AVPacket, PacketFreer> packet;
    std::unique_ptr<AVFrame, FrameFreer> frame;

    const AVStream &stream() const { return *format->streams[streamIndex]; }
};

// Opens `path` (as `open` does), probes its streams and opens a decoder for
// the best audio stream into `into`; false with the reason in `error`.
bool openAudio(const char *path, AudioStream &into, std::string &error);

// FFmpeg's words for an error code.
std::string describe(int code);

// The duration the file's header states: the container's, else the stream's; 0 when unknown.
double statedSeconds(const AVFormatContext &format, const AVStream &stream);

} // namespace MediaFileInput

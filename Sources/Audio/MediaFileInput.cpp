#include "Audio/MediaFileInput.h"

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace MediaFileInput {
namespace {

// Demuxers a downloaded or cached track can come in; nothing that can pull in
// other files or streams (playlists, concat, image sequences).
constexpr char kAudioDemuxers[] = "mp3,mov,m4a,aac,ogg,flac,wav,matroska,webm";
constexpr int kReadBufferBytes = 64 * 1024;

int readFile(void *opaque, uint8_t *buffer, int size)
{
    const int fd = *static_cast<const int *>(opaque);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, static_cast<size_t>(size));
        if (got > 0)
            return static_cast<int>(got);
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t seekFile(void *opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<const int *>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

// Every nested open (a playlist's segment, a reference in a container) is refused.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

} // namespace

std::string describe(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void silenceLogs()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

Input::~Input()
{
    if (m_format)
        avformat_close_input(&m_format);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<Input> open(const char *path, std::string &error)
{
    silenceLogs();
    // By the name first, so that a FIFO or device is never opened at all; then
    // the descriptor, so that what is read is the very file that was checked.
    struct stat named {};
    if (!path) {
        error = "No file given";
        return nullptr;
    }
    if (::lstat(path, &named) != 0) {
        error = describe(AVERROR(errno));
        return nullptr;
    }
    if (!S_ISREG(named.st_mode)) {
        error = "Not a regular file";
        return nullptr;
    }
    auto input = std::make_unique<Input>();
    input->m_fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat opened {};
    if (input->m_fd < 0 || ::fstat(input->m_fd, &opened) != 0) {
        error = describe(AVERROR(errno));
        return nullptr;
    }
    if (!S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        error = "Not a regular file";
        return nullptr;
    }

    auto *buffer = static_cast<unsigned char *>(av_malloc(kReadBufferBytes));
    if (buffer)
        input->m_io = avio_alloc_context(buffer, kReadBufferBytes, 0, &input->m_fd, readFile, nullptr, seekFile);
    AVFormatContext *format = input->m_io ? avformat_alloc_context() : nullptr;
    if (!format) {
        if (!input->m_io)
            av_free(buffer);
        error = describe(AVERROR(ENOMEM));
        return nullptr;
    }
    format->pb = input->m_io;
    format->io_open = refuseNestedOpen;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kAudioDemuxers, 0);
    // The name only guides the format probe by its extension; nothing opens it.
    const int status = avformat_open_input(&format, path, nullptr, &options);
    av_dict_free(&options);
    if (status < 0) {
        // A failed open has freed the context, but not our reader.
        error = describe(status);
        return nullptr;
    }
    input->m_format = format;
    return input;
}

bool openAudio(const char *path, AudioStream &into, std::string &error)
{
    into.input = open(path, error);
    if (!into.input)
        return false;
    into.format = into.input->format();
    if (const int found = avformat_find_stream_info(into.format, nullptr); found < 0) {
        error = describe(found);
        return false;
    }
    const AVCodec *decoder = nullptr;
    into.streamIndex = av_find_best_stream(into.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (into.streamIndex < 0 || !decoder) {
        error = "The file has no audio stream that can be decoded";
        return false;
    }
    into.codec.reset(avcodec_alloc_context3(decoder));
    into.packet.reset(av_packet_alloc());
    into.frame.reset(av_frame_alloc());
    if (!into.codec || !into.packet || !into.frame) {
        error = describe(AVERROR(ENOMEM));
        return false;
    }
    int status = avcodec_parameters_to_context(into.codec.get(), into.stream().codecpar);
    if (status >= 0)
        status = avcodec_open2(into.codec.get(), decoder, nullptr);
    if (status < 0) {
        error = describe(status);
        return false;
    }
    return true;
}

double statedSeconds(const AVFormatContext &format, const AVStream &stream)
{
    if (format.duration != AV_NOPTS_VALUE && format.duration > 0)
        return static_cast<double>(format.duration) / AV_TIME_BASE;
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
    return 0;
}

} // namespace MediaFileInput

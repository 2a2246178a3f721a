#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "Audio/AudioOutput.h"
#include "Audio/AudioResult.h"

struct cratewise_decoder;

// Decodes a local audio file to interleaved PCM (32-bit float or 16-bit
// integer, whichever the output takes) through FFmpeg's libraries, which live in the module loaded on first use (the app itself
// links none of them). Local files and audio containers only.
// Thread: one thread at a time per decoder; blocking (never the GUI thread
// for reads and seeks).
class AudioDecoder final {
public:
    struct Info {
        int sampleRate = 0;
        int channels = 0;
        double durationSeconds = 0;
    };

    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    // The decoder of `path`, or the reason it cannot be decoded (the player's
    // playback error).
    static AudioResult<std::shared_ptr<AudioDecoder>> open(const QString &path);

    const Info &info() const { return m_info; }

    // Sets the output format; must be called once before reading.
    bool configure(const AudioOutput::Format &format, QString *error);

    // Up to `maxFrames` frames in the configured format into `out`: the count
    // read, 0 at the end of the file, -1 on an error (described in `error`).
    int read(char *out, int maxFrames, QString *error);

    // Continues from output frame `frame` exactly.
    bool seek(qint64 frame, QString *error);

private:
    AudioDecoder(cratewise_decoder *handle, Info info)
        : m_handle(handle)
        , m_info(info)
    {}

    cratewise_decoder *m_handle;
    Info m_info;
};

/*
 * Forwards each decoder call to C functions looked up by name in a module that the first open()
 * loads. One table of their pointers serves the whole process. open() alone checks that the table
 * is there: the constructor is private, so a decoder exists only after a successful open, and the
 * other methods use the table unchecked. Errors arrive as text in a stack buffer and leave as a
 * QString.
 */
#include "Audio/AudioDecoder.h"

#include <mutex>

#include <QFile>
#include <QLibrary>

#include "Audio/MediaProbe.h"

namespace {

constexpr int kErrorSize = 256;

// These signatures must match the module's exports by hand: extern "C" names carry no types, so
// neither compiler nor loader notices a difference.
struct DecoderFunctions {
    cratewise_decoder *(*open)(const char *, char *, int) = nullptr;
    void (*info)(const cratewise_decoder *, int *, int *, double *) = nullptr;
    int (*configure)(cratewise_decoder *, int, int, int, char *, int) = nullptr;
    int (*read)(cratewise_decoder *, void *, int, char *, int) = nullptr;
    int (*seek)(cratewise_decoder *, long long, char *, int) = nullptr;
    void (*close)(cratewise_decoder *) = nullptr;

    bool complete() const { return open && info && configure && read && seek && close; }
};

template <typename F>
void resolve(QLibrary &module, const char *name, F &function)
{
    function = reinterpret_cast<F>(module.resolve(name));
}

const DecoderFunctions *functions()
{
    static DecoderFunctions loaded;
    static bool ok = false;
    static std::once_flag once;
    // Loading is tried once per process; after a failure every later open() fails too, without
    // another attempt.
    std::call_once(once, [] {
        // Kept for the life of the process, as the module is.
        static QLibrary *module = new QLibrary(MediaProbe::moduleDirectory() + QStringLiteral("/cratewise_avprobe"));
        if (!module->load())
            return;
        resolve(*module, "cratewise_decoder_open", loaded.open);
        resolve(*module, "cratewise_decoder_info", loaded.info);
        resolve(*module, "cratewise_decoder_configure", loaded.configure);
        resolve(*module, "cratewise_decoder_read", loaded.read);
        resolve(*module, "cratewise_decoder_seek", loaded.seek);
        resolve(*module, "cratewise_decoder_close", loaded.close);
        // One missing function makes the whole module count as absent, so no caller meets a null
        // pointer.
        ok = loaded.complete();
    });
    return ok ? &loaded : nullptr;
}

QString text(const char *error)
{
    return QString::fromUtf8(error).trimmed();
}

} // namespace

AudioDecoder::~AudioDecoder()
{
    if (m_handle)
        functions()->close(m_handle);
}

AudioResult<std::shared_ptr<AudioDecoder>> AudioDecoder::open(const QString &path)
{
    const DecoderFunctions *module = functions();
    if (!module)
        return AudioEngineError::playback(QStringLiteral("The audio decoder could not be loaded."));
    // Starts as an empty string; the module writes at most 255 bytes and a terminating zero.
    char error[kErrorSize] = {};
    cratewise_decoder *handle = module->open(QFile::encodeName(path).constData(), error, kErrorSize);
    if (!handle)
        return AudioEngineError::playback(text(error));
    Info info;
    module->info(handle, &info.sampleRate, &info.channels, &info.durationSeconds);
    // make_shared cannot reach the private constructor. The decoder now owns the handle, and its
    // destructor closes it.
    return std::shared_ptr<AudioDecoder>(new AudioDecoder(handle, info));
}

bool AudioDecoder::configure(const AudioOutput::Format &format, QString *error)
{
    char message[kErrorSize] = {};
    const int integer = format.sample == AudioOutput::Format::Sample::Int16 ? 1 : 0;
    if (functions()->configure(m_handle, format.sampleRate, format.channels, integer, message, kErrorSize) < 0) {
        if (error)
            *error = text(message);
        return false;
    }
    return true;
}

int AudioDecoder::read(char *out, int maxFrames, QString *error)
{
    char message[kErrorSize] = {};
    const int frames = functions()->read(m_handle, out, maxFrames, message, kErrorSize);
    if (frames < 0 && error)
        *error = text(message);
    // Any negative code becomes -1, while 0 keeps its meaning of end of file.
    return frames < 0 ? -1 : frames;
}

bool AudioDecoder::seek(qint64 frame, QString *error)
{
    char message[kErrorSize] = {};
    if (functions()->seek(m_handle, frame, message, kErrorSize) < 0) {
        if (error)
            *error = text(message);
        return false;
    }
    return true;
}

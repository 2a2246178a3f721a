#include "Audio/AudioOutput.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QRegularExpression>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "Audio/AudioSinkModule.h"
#include "Audio/MediaProbe.h"

namespace {

// The pace of a real sink's pulls (Qt's PulseAudio sink wakes every 20 ms):
// a faster null sink would cost the player wake-ups that no device asks for.
constexpr int kNullTickMs = 20;

class NullOutput final : public AudioOutput {
public:
    explicit NullOutput(std::shared_ptr<std::atomic<qint64>> pulled)
        : m_pulled(std::move(pulled))
        , m_timer(this)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kNullTickMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { pullDue(); });
    }

    std::optional<Format> negotiate(Format wanted, QString *) override
    {
        m_format = wanted;
        return wanted;
    }

    bool start(Pull pull, QString *) override
    {
        m_pull = std::move(pull);
        m_buffer.assign(static_cast<size_t>(m_format.sampleRate / 10 + 1) * m_format.bytesPerFrame(), 0);
        resume();
        return true;
    }

    void suspend() override { m_timer.stop(); }

    void resume() override
    {
        m_clock.start();
        m_taken = 0;
        m_timer.start();
        pullDue();
    }

    void stop() override
    {
        m_timer.stop();
        m_pull = nullptr;
    }

    qint64 bufferedFrames() const override { return 0; }

private:
    void pullDue()
    {
        if (!m_pull)
            return;
        const qint64 due = m_clock.nsecsElapsed() * m_format.sampleRate / 1'000'000'000 - m_taken;
        const int chunk = static_cast<int>(m_buffer.size() / m_format.bytesPerFrame());
        qint64 wanted = std::max<qint64>(due, 0);
        while (wanted > 0) {
            const int ask = static_cast<int>(std::min<qint64>(wanted, chunk));
            const int got = m_pull(m_buffer.data(), ask);
            m_taken += got;
            if (m_pulled)
                m_pulled->fetch_add(got, std::memory_order_relaxed);
            if (got < ask) {
                // Starved: the clock goes on from what was actually heard.
                m_clock.start();
                m_taken = 0;
                return;
            }
            wanted -= got;
        }
    }

    std::shared_ptr<std::atomic<qint64>> m_pulled;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_taken = 0;
    Format m_format;
    Pull m_pull;
    std::vector<char> m_buffer;
};

// The sound output module, loaded once per path and kept for the life of the
// process (sinks made by it may still be alive anywhere).
AudioSinkModule::CreateFunction loadSinkModule(const QString &path)
{
    struct Loaded {
        QLibrary *module = nullptr;
        AudioSinkModule::CreateFunction create = nullptr;
    };
    static QMutex mutex;
    static auto *loaded = new QHash<QString, Loaded>; // never freed, as the modules are never unloaded
    const QMutexLocker lock(&mutex);
    if (const auto found = loaded->constFind(path); found != loaded->constEnd())
        return found->create;
    Loaded entry{new QLibrary(path)};
    if (!entry.module->load()) {
        qWarning("Cratewise: the audio output module could not be loaded: %s", qPrintable(entry.module->errorString()));
    } else {
        const auto version =
            reinterpret_cast<AudioSinkModule::VersionFunction>(entry.module->resolve(AudioSinkModule::kVersionSymbol));
        const auto create =
            reinterpret_cast<AudioSinkModule::CreateFunction>(entry.module->resolve(AudioSinkModule::kCreateSymbol));
        if (version && version() == AudioSinkModule::kVersion && create)
            entry.create = create;
        else
            qWarning("Cratewise: the audio output module does not match this build");
    }
    loaded->insert(path, entry);
    return entry.create;
}

// Whether a sound server listens on the local socket at `path`.
bool listensAt(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::copy(name.cbegin(), name.cend(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// A client configuration that names a server of its own: only the sound
// library knows how to reach it.
bool configuresServer()
{
    QStringList files;
    if (const QString own = qEnvironmentVariable("PULSE_CLIENTCONFIG"); !own.isEmpty()) {
        files.append(own);
    } else {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
        files = {config + QStringLiteral("/pulse/client.conf"), QStringLiteral("/etc/pulse/client.conf")};
        const QDir drop(QStringLiteral("/etc/pulse/client.conf.d"));
        for (const QString &name : drop.entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name))
            files.append(drop.filePath(name));
    }
    static const QRegularExpression setting(QStringLiteral("^\\s*default-server\\s*="),
                                            QRegularExpression::MultilineOption);
    constexpr qint64 kMaxConfigBytes = 64 * 1024;
    return std::any_of(files.cbegin(), files.cend(), [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.read(kMaxConfigBytes)).contains(setting);
    });
}

// Qt's sound engine connects to the server once, when a device is first asked
// for, and never again if none answered then: asked too early, previews would
// stay silent until a relaunch. So it is asked only once a server listens where
// the sound library looks by default. A server named elsewhere (the environment,
// a client configuration) is left to the library to judge.
bool soundServerMayAnswer()
{
    if (const QString named = qEnvironmentVariable("PULSE_SERVER"); !named.isEmpty()) {
        const QStringList entries = named.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        return std::any_of(entries.cbegin(), entries.cend(), [](QString entry) {
            if (entry.startsWith(u'{'))
                entry = entry.mid(entry.indexOf(u'}') + 1);
            if (entry.startsWith(QLatin1String("unix:")))
                entry = entry.mid(5);
            return !entry.startsWith(u'/') || listensAt(entry);
        });
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return true; // the library then looks in places of its own
    // The sockets first: reading the configuration is only needed when none listens.
    return listensAt(runtime + QStringLiteral("/pulse/native")) || listensAt(QStringLiteral("/run/pulse/native"))
           || listensAt(QStringLiteral("/var/run/pulse/native")) || configuresServer();
}

class DeviceOutput final : public AudioOutput {
public:
    explicit DeviceOutput(QString modulePath)
        : m_modulePath(std::move(modulePath))
    {}

    std::optional<Format> negotiate(Format wanted, QString *error) override
    {
        if (!m_sink) {
            if (const AudioSinkModule::CreateFunction create = loadSinkModule(m_modulePath))
                m_sink.reset(create());
        }
        if (!m_sink) {
            if (error)
                *error = AudioOutputs::moduleMissingMessage();
            return std::nullopt;
        }
        AudioSinkModule::Format taken;
        if (!soundServerMayAnswer()
            || !m_sink->negotiate({wanted.sampleRate, wanted.channels, wanted.sample == Format::Sample::Float},
                                  &taken)) {
            if (error)
                *error = AudioOutputs::noDeviceMessage();
            return std::nullopt;
        }
        return Format{taken.sampleRate, taken.channels, taken.float32 ? Format::Sample::Float : Format::Sample::Int16};
    }

    bool start(Pull pull, QString *error) override
    {
        // The sink calls back on this thread, while this output is alive.
        if (m_sink && m_sink->start(std::move(pull), [this] { Q_EMIT lost(); }))
            return true;
        if (error)
            *error = AudioOutputs::noDeviceMessage();
        return false;
    }

    void suspend() override
    {
        if (m_sink)
            m_sink->suspend();
    }

    void resume() override
    {
        if (m_sink)
            m_sink->resume();
    }

    void stop() override
    {
        if (m_sink)
            m_sink->stop();
    }

    qint64 bufferedFrames() const override { return m_sink ? m_sink->bufferedFrames() : 0; }

    ~DeviceOutput() override { stop(); }

private:
    QString m_modulePath;
    std::unique_ptr<AudioSinkModule::Sink> m_sink;
};

} // namespace

namespace AudioOutputs {

QString noDeviceMessage()
{
    return QStringLiteral("No audio output device is available.");
}

QString moduleMissingMessage()
{
    return QStringLiteral("The audio output could not be loaded.");
}

QString defaultModulePath()
{
    return MediaProbe::moduleDirectory() + QStringLiteral("/cratewise_audiosink");
}

AudioOutputFactory nullFactory(std::shared_ptr<std::atomic<qint64>> pulledFrames)
{
    return [pulledFrames]() -> std::unique_ptr<AudioOutput> { return std::make_unique<NullOutput>(pulledFrames); };
}

AudioOutputFactory deviceFactory(const QString &modulePath)
{
    const QString path = modulePath.isEmpty() ? defaultModulePath() : modulePath;
    return [path]() -> std::unique_ptr<AudioOutput> { return std::make_unique<DeviceOutput>(path); };
}

AudioOutputFactory defaultFactory()
{
    if (qgetenv(kEnvironmentVariable) == "null")
        return nullFactory();
    return deviceFactory();
}

} // namespace AudioOutputs

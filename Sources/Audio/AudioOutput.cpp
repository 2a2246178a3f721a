#include "Audio/AudioOutput.h"

#include <algorithm>
#include <climits>
#include <vector>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

namespace {

// The pace of a real sink's pulls (Qt's PulseAudio sink wakes every 20 ms):
// a faster null sink would cost the player wake-ups that no device asks for.
constexpr int kNullTickMs = 20;
// The device's own buffer: large enough to ride out scheduling hiccups of the
// worker thread, small enough that a pause or seek is heard at once.
constexpr int kDeviceBufferMs = 200;

class NullOutput final : public AudioOutput {
public:
    explicit NullOutput(std::shared_ptr<std::atomic<qint64>> pulled) : m_pulled(std::move(pulled)), m_timer(this)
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

// What QAudioSink reads: frames pulled on demand, already in the device's
// sample format, straight into the sink's buffer.
class PullDevice final : public QIODevice {
public:
    PullDevice(AudioOutput::Pull pull, int bytesPerFrame) : m_pull(std::move(pull)), m_bytesPerFrame(bytesPerFrame) {}

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int frames = static_cast<int>(std::min<qint64>(maxSize / m_bytesPerFrame, INT_MAX));
        if (frames <= 0)
            return 0;
        return qint64(m_pull(data, frames)) * m_bytesPerFrame;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    AudioOutput::Pull m_pull;
    int m_bytesPerFrame;
};

class DeviceOutput final : public AudioOutput {
public:
    std::optional<Format> negotiate(Format wanted, QString *error) override
    {
        m_device = QMediaDevices::defaultAudioOutput();
        if (m_device.isNull()) {
            if (error)
                *error = AudioOutputs::noDeviceMessage();
            return std::nullopt;
        }
        QAudioFormat format;
        format.setSampleRate(wanted.sampleRate);
        format.setChannelCount(wanted.channels);
        format.setSampleFormat(QAudioFormat::Float);
        if (!m_device.isFormatSupported(format)) {
            format.setSampleFormat(QAudioFormat::Int16);
            if (!m_device.isFormatSupported(format)) {
                const QAudioFormat preferred = m_device.preferredFormat();
                format.setSampleRate(preferred.sampleRate());
                format.setChannelCount(std::clamp(preferred.channelCount(), 1, 2));
            }
        }
        m_format = format;
        return Format{format.sampleRate(), format.channelCount(),
                      format.sampleFormat() == QAudioFormat::Float ? Format::Sample::Float : Format::Sample::Int16};
    }

    bool start(Pull pull, QString *error) override
    {
        m_sink = std::make_unique<QAudioSink>(m_device, m_format);
        m_sink->setBufferSize(m_format.bytesForDuration(kDeviceBufferMs * 1000));
        connect(m_sink.get(), &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            const QAudio::Error failure = m_sink ? m_sink->error() : QAudio::NoError;
            if (state == QAudio::StoppedState && failure != QAudio::NoError && !m_stopping)
                Q_EMIT lost();
        });
        m_source = std::make_unique<PullDevice>(std::move(pull), m_format.bytesPerFrame());
        m_source->open(QIODevice::ReadOnly);
        m_sink->start(m_source.get());
        if (m_sink->error() != QAudio::NoError && m_sink->state() == QAudio::StoppedState) {
            if (error)
                *error = AudioOutputs::noDeviceMessage();
            return false;
        }
        return true;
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
        m_stopping = true;
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_source.reset();
        m_stopping = false;
    }

    qint64 bufferedFrames() const override
    {
        if (!m_sink || m_sink->state() == QAudio::StoppedState)
            return 0;
        const int bytes = m_sink->bufferSize() - m_sink->bytesFree();
        return std::max(0, bytes) / std::max(1, m_format.bytesPerFrame());
    }

    ~DeviceOutput() override { stop(); }

private:
    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<PullDevice> m_source;
    bool m_stopping = false;
};

} // namespace

namespace AudioOutputs {

QString noDeviceMessage() { return QStringLiteral("No audio output device is available."); }

AudioOutputFactory nullFactory(std::shared_ptr<std::atomic<qint64>> pulledFrames)
{
    return [pulledFrames]() -> std::unique_ptr<AudioOutput> { return std::make_unique<NullOutput>(pulledFrames); };
}

AudioOutputFactory deviceFactory()
{
    return []() -> std::unique_ptr<AudioOutput> { return std::make_unique<DeviceOutput>(); };
}

AudioOutputFactory defaultFactory()
{
    if (qgetenv(kEnvironmentVariable) == "null")
        return nullFactory();
    return deviceFactory();
}

} // namespace AudioOutputs

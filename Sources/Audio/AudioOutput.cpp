#include "Audio/AudioOutput.h"

#include <algorithm>
#include <cmath>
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
        m_buffer.assign(static_cast<size_t>(m_format.sampleRate / 10 + 1) * m_format.channels, 0.f);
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
        const int chunk = static_cast<int>(m_buffer.size() / m_format.channels);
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
    std::vector<float> m_buffer;
};

// What QAudioSink reads: frames pulled on demand, converted to the device's
// sample format.
class PullDevice final : public QIODevice {
public:
    PullDevice(AudioOutput::Pull pull, int channels, QAudioFormat::SampleFormat sampleFormat)
        : m_pull(std::move(pull)), m_channels(channels), m_sampleFormat(sampleFormat)
    {
    }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const int bytesPerSample = m_sampleFormat == QAudioFormat::Float ? 4 : 2;
        const int frames = static_cast<int>(maxSize / (bytesPerSample * m_channels));
        if (frames <= 0)
            return 0;
        if (m_sampleFormat == QAudioFormat::Float)
            return qint64(m_pull(reinterpret_cast<float *>(data), frames)) * 4 * m_channels;
        m_scratch.resize(static_cast<size_t>(frames) * m_channels);
        const int got = m_pull(m_scratch.data(), frames);
        auto *out = reinterpret_cast<qint16 *>(data);
        for (size_t i = 0; i < static_cast<size_t>(got) * m_channels; ++i)
            out[i] = static_cast<qint16>(std::lround(std::clamp(m_scratch[i], -1.f, 1.f) * 32767.f));
        return qint64(got) * 2 * m_channels;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    AudioOutput::Pull m_pull;
    int m_channels;
    QAudioFormat::SampleFormat m_sampleFormat;
    std::vector<float> m_scratch;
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
        return Format{format.sampleRate(), format.channelCount()};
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
        m_source = std::make_unique<PullDevice>(std::move(pull), m_format.channelCount(), m_format.sampleFormat());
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

// The default output device through QAudioSink, built as a module of its own
// (cratewise_audiosink) so that Qt Multimedia and the sound libraries under it
// are loaded only when a preview first plays.

#include <algorithm>
#include <climits>
#include <memory>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include "Audio/AudioSinkModule.h"

namespace {

// The device's own buffer: large enough to ride out scheduling hiccups of the
// worker thread, small enough that a pause or seek is heard at once.
constexpr int kDeviceBufferMs = 200;

// What QAudioSink reads: frames pulled on demand, already in the device's
// sample format, straight into the sink's buffer.
class PullDevice final : public QIODevice {
public:
    PullDevice(std::function<int(char *, int)> pull, int bytesPerFrame)
        : m_pull(std::move(pull))
        , m_bytesPerFrame(bytesPerFrame)
    {}

    // Marks the source as a stream, without size or position, so the sink simply keeps reading.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Only whole frames are handed out: 1001 bytes at 8 bytes a frame ask for 125 frames and
        // fill 1000 bytes. The cap keeps the count within the int that the pull function takes.
        const int frames = static_cast<int>(std::min<qint64>(maxSize / m_bytesPerFrame, INT_MAX));
        if (frames <= 0)
            return 0;
        return qint64(m_pull(data, frames)) * m_bytesPerFrame;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::function<int(char *, int)> m_pull;
    int m_bytesPerFrame;
};

// negotiate() must succeed before start(), which opens the device and format stored there. Sink
// and source are made anew by each start.
class DeviceSink final : public AudioSinkModule::Sink {
public:
    ~DeviceSink() override { stop(); }

    bool negotiate(AudioSinkModule::Format wanted, AudioSinkModule::Format *taken) override
    {
        m_device = QMediaDevices::defaultAudioOutput();
        if (m_device.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(wanted.sampleRate);
        format.setChannelCount(wanted.channels);
        format.setSampleFormat(QAudioFormat::Float);
        // Tries float, then 16-bit, at the wanted rate and channels. If both are refused, the rate
        // and channels come from the device and the samples stay 16-bit: a device preferring 48000
        // Hz and 6 channels gives 48000 Hz stereo.
        if (!m_device.isFormatSupported(format)) {
            format.setSampleFormat(QAudioFormat::Int16);
            if (!m_device.isFormatSupported(format)) {
                const QAudioFormat preferred = m_device.preferredFormat();
                format.setSampleRate(preferred.sampleRate());
                format.setChannelCount(std::clamp(preferred.channelCount(), 1, 2));
            }
        }
        m_format = format;
        *taken = {format.sampleRate(), format.channelCount(), format.sampleFormat() == QAudioFormat::Float};
        return true;
    }

    bool start(std::function<int(char *, int)> pull, std::function<void()> lost) override
    {
        m_sink = std::make_unique<QAudioSink>(m_device, m_format);
        // bytesForDuration takes microseconds. At 48000 Hz stereo float, 200 ms are 9600 frames of
        // 8 bytes, or 76800 bytes.
        m_sink->setBufferSize(m_format.bytesForDuration(kDeviceBufferMs * 1000));
        QObject::connect(m_sink.get(), &QAudioSink::stateChanged, m_sink.get(),
                         [this, lost = std::move(lost)](QAudio::State state) {
                             // The pointer is already null while reset() destroys the sink, so a
                             // state change sent from there reads no error.
                             const QAudio::Error failure = m_sink ? m_sink->error() : QAudio::NoError;
                             // Only a stop with an error counts as a lost device; one caused by
                             // stop() is held back by m_stopping.
                             if (state == QAudio::StoppedState && failure != QAudio::NoError && !m_stopping && lost)
                                 lost();
                         });
        m_source = std::make_unique<PullDevice>(std::move(pull), m_format.bytesPerFrame());
        m_source->open(QIODevice::ReadOnly);
        m_sink->start(m_source.get());
        return m_sink->error() == QAudio::NoError || m_sink->state() != QAudio::StoppedState;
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
        // The sink goes first because it reads from the source through a plain pointer.
        m_sink.reset();
        m_source.reset();
        m_stopping = false;
    }

    qint64 bufferedFrames() const override
    {
        if (!m_sink || m_sink->state() == QAudio::StoppedState)
            return 0;
        // What is queued but not yet played: 76800 bytes with 38400 free leave 4800 frames of 8
        // bytes. The lower bounds keep the result from going negative and the divisor from being
        // zero.
        const int bytes = m_sink->bufferSize() - m_sink->bytesFree();
        return std::max(0, bytes) / std::max(1, m_format.bytesPerFrame());
    }

private:
    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<PullDevice> m_source;
    bool m_stopping = false;
};

} // namespace

// C linkage keeps the name unmangled, so it matches kVersionSymbol when looked up at run time; the
// visibility attribute exports it.
extern "C" __attribute__((visibility("default"))) int cratewise_audiosink_version()
{
    return AudioSinkModule::kVersion;
}

extern "C" __attribute__((visibility("default"))) AudioSinkModule::Sink *cratewise_audiosink_create()
{
    return new DeviceSink;
}

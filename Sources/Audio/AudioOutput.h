#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

// Where the preview player's PCM goes: the default output device (QAudioSink,
// in a module loaded on first use) or a clocked null sink for machines, tests and benchmarks without sound.
// An output pulls interleaved frames in its own sample format (the decoder
// makes them so; nothing converts them again) at the pace they are heard.
// Thread: created, used and destroyed on the player's worker thread; the pull
// function is called on that thread too.
class AudioOutput : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioOutput)

public:
    // Fills `out` with up to `frames` interleaved frames; returns how many.
    using Pull = std::function<int(char *out, int frames)>;

    struct Format {
        enum class Sample { Float, Int16 };

        int sampleRate = 0;
        int channels = 0;
        Sample sample = Sample::Float;

        int bytesPerSample() const { return sample == Sample::Float ? 4 : 2; }
        int bytesPerFrame() const { return bytesPerSample() * channels; }
    };

    explicit AudioOutput(QObject *parent = nullptr)
        : QObject(parent)
    {}
    ~AudioOutput() override = default;

    // The format closest to `wanted` that the output takes (the decoder then
    // converts to it), or none with `error` set when there is no output.
    virtual std::optional<Format> negotiate(Format wanted, QString *error) = 0;
    // Starts pulling in the negotiated format. False with `error` on failure.
    virtual bool start(Pull pull, QString *error) = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Stops and throws away whatever it still holds.
    virtual void stop() = 0;
    // Frames already pulled but not yet heard.
    virtual qint64 bufferedFrames() const = 0;

Q_SIGNALS:
    // The device went away; nothing more will be pulled.
    void lost();
};

// Makes the output of a new player; called on the player's worker thread.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

namespace AudioOutputs {

// The environment variable that selects the null sink ("null") instead of the
// default device; the test harness sets it.
inline constexpr char kEnvironmentVariable[] = "CRATEWISE_AUDIO_OUTPUT";

// The default device, or the null sink when the environment selects it.
AudioOutputFactory defaultFactory();

// The clocked null sink: pulls in real time from a 20 ms timer, as often as a
// device does. `pulledFrames`,
// when given, counts every frame it took (for tests and benchmarks).
AudioOutputFactory nullFactory(std::shared_ptr<std::atomic<qint64>> pulledFrames = {});

// The default output device through QAudioSink, which lives in a module loaded
// when the first output negotiates (`modulePath`, by default cratewise_audiosink
// next to the other modules). Fails with noDeviceMessage() when there is no
// device, and with moduleMissingMessage() when the module cannot be loaded.
AudioOutputFactory deviceFactory(const QString &modulePath = {});

QString noDeviceMessage();
QString moduleMissingMessage();

} // namespace AudioOutputs

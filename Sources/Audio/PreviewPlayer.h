#pragma once

#include <atomic>
#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <QCoroTask>

#include "Audio/AudioOutput.h"
#include "Audio/AudioResult.h"

class PreviewPlayback;
struct PreviewPlaybackShared;

// Plays one local audio file: a worker thread decodes it (AudioDecoder) into
// a ring buffer of about two seconds that the output (QAudioSink or the null
// sink, AudioOutput) pulls from, so a busy GUI thread never starves the sound.
// The ring is topped up in large steps when a pull leaves it low, so the
// worker wakes only as often as the output pulls, and not at all when paused.
// Position and levels are read from what the output has heard, not from what
// was decoded ahead.
// Owner: the engine, one player per loaded file. Thread: the GUI-facing API
// below is used on the thread that created the player; the decoding and the
// output live on the player's own worker thread, which the destructor stops
// and joins.
class PreviewPlayer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewPlayer)

public:
    explicit PreviewPlayer(AudioOutputFactory outputFactory, QObject *parent = nullptr);
    ~PreviewPlayer() override;

    // Opens `path` and the output, paused at 0. Fails with the playback error
    // (the decoder's description) or the output's ("No audio output device is
    // available."). The player is unusable after a failure.
    QCoro::Task<AudioResult<bool>> load(QString path);

    bool isLoaded() const { return m_loaded; }
    bool isPlaying() const { return m_playing; }
    // Seconds; the file's length from its header.
    double duration() const { return m_duration; }
    // Seconds heard so far (the last seek target until the worker has taken it).
    double currentTime() const;
    // Channels the output plays (1 or 2; a file with more is mixed down).
    int channelCount() const { return m_channels; }
    // RMS level in dBFS of the last 1/30 s heard on `channel` (−160 for
    // silence, −160 too for a channel that does not exist).
    double averagePowerDecibels(int channel) const;

    // Plays from the current position; at the end, from the start. Reopens
    // the current default output when the previous one was lost.
    void play();
    void pause();
    // To `seconds`, clamped to 0…duration, decoding to the exact frame.
    void seek(double seconds);

    // Times the output found nothing to play while playing (before the end).
    qint64 underrunCount() const;
    // Whether the output has taken any frame since load.
    bool hasDeliveredAudio() const;

Q_SIGNALS:
    // The end of the file was heard; the player is paused at its end.
    void finished();
    // Decoding failed part-way; the player stopped.
    void failed(const QString &message);
    // The output device went away; the player paused where it was heard.
    void outputLost();

private:
    QCoro::Task<AudioResult<bool>> loadFile(QString path);

    std::shared_ptr<PreviewPlaybackShared> m_shared;
    QThread m_thread;
    QPointer<PreviewPlayback> m_playback;
    bool m_loaded = false;
    bool m_playing = false;
    bool m_atEnd = false; // finished, not moved since
    double m_duration = 0;
    int m_channels = 0;
    int m_sampleRate = 0;
    quint64 m_seekGeneration = 0;
    quint64 m_commands = 0; // every play, pause and seek; stale worker reports are dropped
    double m_seekTarget = 0;
};

#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include "Audio/AudioEngineModels.h"
#include "Audio/AudioOutput.h"
#include "Audio/PreviewMeter.h"
#include "Audio/PreviewPlayer.h"
#include "Models/ConsoleModels.h"

class QTimer;
class YouTubeAudioEngine;

// The preview player of one engine: the card it was asked to play, its MP3
// prepared urgently through the engine, one loaded file at a time, and a
// 1/30 s tick that publishes the position and meters what is heard.
// Owner: its engine (YouTubeAudioEngine::preview()). Thread: GUI thread only.
// Cancellation: a new start or a stop drops the preview being prepared and
// its failure; the download itself runs on under the coordinator.
class AudioPreview final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioPreview)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(QList<double> meterLevels READ meterLevels NOTIFY meterLevelsChanged)
    Q_PROPERTY(double audioEnergy READ audioEnergy NOTIFY audioEnergyChanged)

public:
    // A child of `engine`, which prepares what it plays.
    explicit AudioPreview(YouTubeAudioEngine *engine);
    ~AudioPreview() override;

    const AudioEnginePhase &phase() const { return m_phase; }
    bool isPlaying() const { return m_isPlaying; }
    const std::optional<QueueCard> &activeTrack() const { return m_activeTrack; }
    QString statusText() const;
    // Seconds heard, published when it moved by a quarter second or more.
    double currentTime() const { return m_currentTime; }
    // Length of the loaded file in seconds; 0 without one.
    double duration() const { return m_duration; }
    // The last 56 energies, oldest first, one per tick while a player is loaded.
    const QList<double> &meterLevels() const { return m_meter.levels(); }
    double audioEnergy() const { return m_meter.energy(); }

    // Starts the card's preview (preparing its MP3 urgently), or pauses and
    // resumes the card already loaded. Does nothing while a preview is being
    // prepared.
    void prepareAndPlay(const QueueCard &card);
    // Pauses a playing preview, plays a paused or finished one.
    void togglePlayback();
    // Moves the loaded preview to `seconds`, clamped to 0…duration.
    void seek(double seconds);
    // Stops and drops the player; with `clearTrack` the preview also forgets
    // the active track and goes idle.
    void stopPlayback(bool clearTrack);

    // The seam for tests and benchmarks: where previews are heard (the default
    // device, or the null sink the environment selects).
    void setAudioOutputFactory(AudioOutputFactory factory) { m_outputFactory = std::move(factory); }
    const PreviewPlayer *player() const { return m_player.get(); }

Q_SIGNALS:
    void phaseChanged();
    void isPlayingChanged();
    void activeTrackChanged();
    void statusTextChanged();
    void currentTimeChanged();
    void durationChanged();
    void meterLevelsChanged();
    void audioEnergyChanged();

private:
    QCoro::Task<> startPreview(QueueCard card, quint64 generation);
    void failPreview(const QString &trackKey, const QString &message);
    void adoptPlayer(std::unique_ptr<PreviewPlayer> player);
    void startProgressTimer();
    void stopProgressTimer();
    void tick();
    void updateMeters();
    void publishMeter(double energyBefore, const QList<double> &levelsBefore);
    void setPhase(const AudioEnginePhase &phase);
    void setIsPlaying(bool playing);
    void setActiveTrack(const std::optional<QueueCard> &track);
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void onPreviewFinished();
    void onPreviewFailed(const QString &message);
    void onPreviewOutputLost();

    YouTubeAudioEngine *const m_engine; // the parent
    AudioEnginePhase m_phase;
    bool m_isPlaying = false;
    std::optional<QueueCard> m_activeTrack;
    double m_currentTime = 0;
    double m_duration = 0;
    PreviewMeter m_meter;
    std::unique_ptr<PreviewPlayer> m_player;
    QTimer *m_progressTimer = nullptr;
    quint64 m_previewGeneration = 0; // a new preview start supersedes the running one
    AudioOutputFactory m_outputFactory = AudioOutputs::defaultFactory();
};

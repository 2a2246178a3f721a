/*
 * Turns a request for a card into sound. A request sets the phase to Preparing and starts a
 * coroutine that waits for the engine's file, then for a new player to load it; the loaded player
 * is adopted and started. Each new start advances a generation number, as does a stop that clears
 * the track, and a coroutine that wakes with an older number leaves without touching the state.
 * While sound plays, a timer copies the player's position and levels into this object, whose
 * setters compare before they emit.
 */
#include "Audio/AudioPreview.h"

#include <cmath>

#include <QPointer>
#include <QTimer>

#include "Audio/YouTubeAudioEngine.h"

namespace {

constexpr int kTickMs = 33; // 1/30 s
// With a 33 ms tick and playback in real time, the position is published about every eighth tick:
// 7 ticks make 0.231 s, 8 make 0.264 s.
constexpr double kPublishThreshold = 0.25;

// NaN counts as different from everything, itself included, so a value that is or was NaN is still
// published.
bool differ(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

} // namespace

AudioPreview::AudioPreview(YouTubeAudioEngine *engine)
    : QObject(engine)
    , m_engine(engine)
{}

AudioPreview::~AudioPreview() = default;

QString AudioPreview::statusText() const
{
    switch (m_phase.kind) {
    case AudioEnginePhase::Kind::Ready:
        return m_isPlaying ? QStringLiteral("Playing locally") : QStringLiteral("Ready to play");
    case AudioEnginePhase::Kind::Preparing:
        return QStringLiteral("Preparing audio");
    case AudioEnginePhase::Kind::Failed:
        return QStringLiteral("Audio unavailable");
    case AudioEnginePhase::Kind::Idle:
        break;
    }
    return m_engine->hasInstallation() ? QStringLiteral("Engine ready") : QStringLiteral("Engine unavailable");
}

void AudioPreview::prepareAndPlay(const QueueCard &card)
{
    if (m_phase.kind == AudioEnginePhase::Kind::Preparing)
        return;
    // After a failure the card is still the active track but there is no player, so asking for it
    // again prepares it anew instead of toggling.
    if (m_activeTrack && m_activeTrack->trackKey == card.trackKey && m_player) {
        togglePlayback();
        return;
    }
    // Taken before the stop below, which leaves the number alone when it keeps the track, so the
    // coroutine starts with the current generation.
    const quint64 generation = ++m_previewGeneration;
    stopPlayback(false);
    setActiveTrack(card);
    // Must come before the coroutine starts: that runs at once up to its first suspension, and an
    // early failure would otherwise be overwritten by Preparing.
    setPhase(AudioEnginePhase{AudioEnginePhase::Kind::Preparing, {}});
    startPreview(card, generation);
}

QCoro::Task<> AudioPreview::startPreview(QueueCard card, quint64 generation)
{
    QPointer<AudioPreview> self(this);
    const QString key = card.trackKey;
    AudioResult<QString> prepared = co_await m_engine->prepare(card, true);
    // A later start, or a stop, supersedes this one: its result and its
    // failure are both dropped.
    if (!self || generation != m_previewGeneration)
        co_return;
    if (!prepared) {
        if (prepared.error().kind() != AudioEngineError::Kind::Cancelled)
            failPreview(key, prepared.error().errorDescription());
        co_return;
    }
    if (!m_activeTrack || m_activeTrack->trackKey != key)
        co_return;

    // Held by this frame until it has loaded, so m_player is either null or a loaded player. If
    // the preview is superseded during the load, the new player goes with the frame.
    auto player = std::make_unique<PreviewPlayer>(m_outputFactory);
    AudioResult<bool> loaded = co_await player->load(prepared.value());
    if (!self || generation != m_previewGeneration || !m_activeTrack || m_activeTrack->trackKey != key)
        co_return;
    if (!loaded) {
        if (loaded.error().kind() != AudioEngineError::Kind::Cancelled)
            failPreview(key, loaded.error().errorDescription());
        co_return;
    }
    adoptPlayer(std::move(player));
}

void AudioPreview::failPreview(const QString &trackKey, const QString &message)
{
    // The failure belongs to one track; if another has become active meanwhile, its phase must not
    // show it.
    if (!m_activeTrack || m_activeTrack->trackKey != trackKey)
        return;
    setIsPlaying(false);
    setPhase(AudioEnginePhase{AudioEnginePhase::Kind::Failed, message});
}

void AudioPreview::adoptPlayer(std::unique_ptr<PreviewPlayer> player)
{
    m_player = std::move(player);
    // Connected before play(), so an end or failure reported right away is not missed.
    connect(m_player.get(), &PreviewPlayer::finished, this, &AudioPreview::onPreviewFinished);
    connect(m_player.get(), &PreviewPlayer::failed, this, &AudioPreview::onPreviewFailed);
    connect(m_player.get(), &PreviewPlayer::outputLost, this, &AudioPreview::onPreviewOutputLost);
    setDuration(m_player->duration());
    setCurrentTime(0);
    setPhase(AudioEnginePhase{AudioEnginePhase::Kind::Ready, {}});
    m_player->play();
    setIsPlaying(true);
    startProgressTimer();
}

void AudioPreview::togglePlayback()
{
    if (!m_player)
        return;
    // Asks the player itself, since m_isPlaying may lag behind it until the next tick.
    if (m_player->isPlaying()) {
        m_player->pause();
        setIsPlaying(false);
        // Publishes the exact stopping point. If 10.0 was the last value sent and 10.2 is heard,
        // the tick held the difference back as too small.
        setCurrentTime(m_player->currentTime());
        stopProgressTimer();
        return;
    }
    m_player->play();
    setIsPlaying(true);
    setPhase(AudioEnginePhase{AudioEnginePhase::Kind::Ready, {}});
    startProgressTimer();
}

void AudioPreview::seek(double seconds)
{
    if (!m_player)
        return;
    // With a duration of 180, -5 becomes 0 and 200 becomes 180. NaN is replaced first because it
    // would not compare reliably in min and max.
    const double target = std::min(m_duration, std::max(0.0, std::isnan(seconds) ? 0.0 : seconds));
    m_player->seek(target);
    setCurrentTime(target);
}

void AudioPreview::stopPlayback(bool clearTrack)
{
    m_player.reset();
    setIsPlaying(false);
    setCurrentTime(0);
    setDuration(0);
    // Copies taken before the reset, so that publishMeter can tell whether clearing the meter
    // changed anything.
    const double energyBefore = m_meter.energy();
    const QList<double> levelsBefore = m_meter.levels();
    m_meter.reset();
    publishMeter(energyBefore, levelsBefore);
    stopProgressTimer();
    if (clearTrack) {
        // Outdates a preparation still under way, so it cannot bring back the track that is being
        // cleared.
        ++m_previewGeneration;
        setActiveTrack(std::nullopt);
        setPhase(AudioEnginePhase{});
    }
}

void AudioPreview::startProgressTimer()
{
    if (!m_progressTimer) {
        m_progressTimer = new QTimer(this);
        m_progressTimer->setInterval(kTickMs);
        m_progressTimer->setTimerType(Qt::PreciseTimer);
        connect(m_progressTimer, &QTimer::timeout, this, &AudioPreview::tick);
    }
    m_progressTimer->start();
}

void AudioPreview::stopProgressTimer()
{
    if (m_progressTimer)
        m_progressTimer->stop();
}

void AudioPreview::tick()
{
    if (!m_player)
        return;
    const double heard = m_player->currentTime();
    if (std::abs(heard - m_currentTime) >= kPublishThreshold)
        setCurrentTime(heard);
    if (m_isPlaying != m_player->isPlaying())
        setIsPlaying(m_player->isPlaying());
    updateMeters();
}

void AudioPreview::updateMeters()
{
    const double energyBefore = m_meter.energy();
    const QList<double> levelsBefore = m_meter.levels();
    if (m_player->isPlaying()) {
        QList<double> channels;
        // Reads at least one channel, even when the player reports none, so the meter gets a value
        // each tick.
        for (int channel = 0; channel < std::max(m_player->channelCount(), 1); ++channel)
            channels.append(m_player->averagePowerDecibels(channel));
        m_meter.tickPlaying(channels);
    } else {
        m_meter.tickStopped();
    }
    publishMeter(energyBefore, levelsBefore);
}

void AudioPreview::publishMeter(double energyBefore, const QList<double> &levelsBefore)
{
    if (differ(energyBefore, m_meter.energy()))
        Q_EMIT audioEnergyChanged();
    if (levelsBefore != m_meter.levels())
        Q_EMIT meterLevelsChanged();
}

void AudioPreview::onPreviewFinished()
{
    setIsPlaying(false);
    // The last tick may have left the position short, say at 179.8 of 180. The player is kept, so
    // togglePlayback can play it again.
    setCurrentTime(m_duration);
    stopProgressTimer();
}

void AudioPreview::onPreviewFailed(const QString &message)
{
    // Copied because the signals sent while stopping may make a listener choose another track;
    // failPreview then drops this failure.
    const std::optional<QueueCard> track = m_activeTrack;
    stopPlayback(false);
    if (track)
        failPreview(track->trackKey, message);
}

void AudioPreview::onPreviewOutputLost()
{
    setIsPlaying(false);
    if (m_player)
        setCurrentTime(m_player->currentTime());
    stopProgressTimer();
}

void AudioPreview::setPhase(const AudioEnginePhase &phase)
{
    if (m_phase == phase)
        return;
    // The text depends on the phase, so it is read before and after. Two failures with different
    // messages change the phase but not the text.
    const QString before = statusText();
    m_phase = phase;
    Q_EMIT phaseChanged();
    if (statusText() != before)
        Q_EMIT statusTextChanged();
}

void AudioPreview::setIsPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    const QString before = statusText();
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
    if (statusText() != before)
        Q_EMIT statusTextChanged();
}

void AudioPreview::setActiveTrack(const std::optional<QueueCard> &track)
{
    if (m_activeTrack == track)
        return;
    m_activeTrack = track;
    Q_EMIT activeTrackChanged();
}

void AudioPreview::setCurrentTime(double seconds)
{
    if (!differ(m_currentTime, seconds))
        return;
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged();
}

void AudioPreview::setDuration(double seconds)
{
    if (!differ(m_duration, seconds))
        return;
    m_duration = seconds;
    Q_EMIT durationChanged();
}

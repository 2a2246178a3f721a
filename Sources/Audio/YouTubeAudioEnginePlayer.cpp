// The preview player of YouTubeAudioEngine: one loaded file at a time, a
// 1/30 s tick that publishes the position and meters what is heard.

#include "Audio/YouTubeAudioEngine.h"

#include <cmath>

#include <QDesktopServices>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>

#include "Audio/AudioNaming.h"

namespace {

constexpr int kTickMs = 33; // 1/30 s
// The smallest move of the position that a tick publishes. At 33 ms a tick, normal playback
// reaches it on every eighth tick (8 × 33 = 264 ms), so listeners hear about four changes a
// second.
constexpr double kPublishThreshold = 0.25;

// NaN counts as different from everything, itself included, so a value that is or becomes NaN is
// always announced.
bool differ(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

} // namespace

void YouTubeAudioEngine::prepareAndPlay(const QueueCard &card)
{
    // While one track is being prepared, a request for any card is dropped, not queued.
    if (m_phase.kind == AudioEnginePhase::Kind::Preparing)
        return;
    if (m_activeTrack && m_activeTrack->trackKey == card.trackKey && m_player) {
        togglePlayback();
        return;
    }
    // startPreview compares this number after each wait. It is raised here because
    // stopPlayback(false) leaves it alone.
    const quint64 generation = ++m_previewGeneration;
    stopPlayback(false);
    setActiveTrack(card);
    // Set before startPreview, which runs at once up to its first real suspension and may already
    // move the phase on to Ready or Failed.
    setPhase(AudioEnginePhase{AudioEnginePhase::Kind::Preparing, {}});
    startPreview(card, generation);
}

// The card is taken by value because the coroutine outlives the caller's reference. After each
// co_await the engine may be gone or busy with another track, so self is tested first, before any
// member is read.
QCoro::Task<> YouTubeAudioEngine::startPreview(QueueCard card, quint64 generation)
{
    QPointer<YouTubeAudioEngine> self(this);
    const QString key = card.trackKey;
    AudioResult<QString> prepared = co_await prepare(card, true);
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

    // The player stays local until its file has loaded. A start superseded during the load
    // destroys it on return, and m_player never sees it.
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

// The key keeps a late failure of one track from marking another as failed; with no active track
// the message is dropped.
void YouTubeAudioEngine::failPreview(const QString &trackKey, const QString &message)
{
    if (!m_activeTrack || m_activeTrack->trackKey != trackKey)
        return;
    setIsPlaying(false);
    setPhase(AudioEnginePhase{AudioEnginePhase::Kind::Failed, message});
}

void YouTubeAudioEngine::adoptPlayer(std::unique_ptr<PreviewPlayer> player)
{
    m_player = std::move(player);
    // Connected before play(), so that a signal sent as playback starts is not missed.
    connect(m_player.get(), &PreviewPlayer::finished, this, &YouTubeAudioEngine::onPreviewFinished);
    connect(m_player.get(), &PreviewPlayer::failed, this, &YouTubeAudioEngine::onPreviewFailed);
    connect(m_player.get(), &PreviewPlayer::outputLost, this, &YouTubeAudioEngine::onPreviewOutputLost);
    // Duration and position are in place before the phase turns Ready, so a listener to
    // phaseChanged already reads the new file's values. seek() also clamps to this duration.
    setDuration(m_player->duration());
    setCurrentTime(0);
    setPhase(AudioEnginePhase{AudioEnginePhase::Kind::Ready, {}});
    m_player->play();
    setIsPlaying(true);
    startProgressTimer();
}

void YouTubeAudioEngine::togglePlayback()
{
    if (!m_player)
        return;
    if (m_player->isPlaying()) {
        m_player->pause();
        setIsPlaying(false);
        // The last published position can lag by almost kPublishThreshold, and no tick follows a
        // pause, so the exact one is published here.
        setCurrentTime(m_player->currentTime());
        stopProgressTimer();
        return;
    }
    m_player->play();
    setIsPlaying(true);
    setPhase(AudioEnginePhase{AudioEnginePhase::Kind::Ready, {}});
    startProgressTimer();
}

void YouTubeAudioEngine::seek(double seconds)
{
    if (!m_player)
        return;
    // Clamped to the loaded file: with a duration of 180, a request for 200 goes to 180, and -5 or
    // NaN goes to 0.
    const double target = std::min(m_duration, std::max(0.0, std::isnan(seconds) ? 0.0 : seconds));
    m_player->seek(target);
    // Published at once, since a paused player has no running timer to report the move.
    setCurrentTime(target);
}

// With clearTrack false the track, phase and generation stay, for callers that set what comes next
// themselves. With true the generation rises too, so a preview still being prepared drops its
// result when it resumes.
void YouTubeAudioEngine::stopPlayback(bool clearTrack)
{
    m_player.reset();
    setIsPlaying(false);
    setCurrentTime(0);
    setDuration(0);
    // Copied before the reset, because publishMeter can only tell what changed by comparing old
    // values with the meter's present ones.
    const double energyBefore = m_meter.energy();
    const QList<double> levelsBefore = m_meter.levels();
    m_meter.reset();
    publishMeter(energyBefore, levelsBefore);
    stopProgressTimer();
    if (clearTrack) {
        ++m_previewGeneration;
        setActiveTrack(std::nullopt);
        setPhase(AudioEnginePhase{});
    }
}

QUrl YouTubeAudioEngine::watchPageURL(const QueueCard &card)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromUtf16(AudioNaming::kWebHost));
    url.setPath(QStringLiteral("/watch"));
    const std::optional<QString> videoID = AudioNaming::stableVideoID(card.trackKey);
    QUrlQuery query;
    // Encoded in full, so a key cannot add query items or a fragment of its own.
    query.addQueryItem(QStringLiteral("v"),
                       QString::fromLatin1(QUrl::toPercentEncoding(videoID.value_or(card.trackKey))));
    url.setQuery(query);
    return url;
}

void YouTubeAudioEngine::openYouTube(const QueueCard &card) const
{
    const QUrl url = watchPageURL(card);
    // Checked before the opener is chosen, so one set through setUrlOpener gets only valid https
    // addresses as well.
    if (!url.isValid() || url.scheme() != QStringLiteral("https"))
        return;
    if (m_urlOpener)
        m_urlOpener(url);
    else
        QDesktopServices::openUrl(url);
}

void YouTubeAudioEngine::startProgressTimer()
{
    // Made on first use and then kept, so the timeout is connected once however often playback
    // starts and stops.
    if (!m_progressTimer) {
        m_progressTimer = new QTimer(this);
        m_progressTimer->setInterval(kTickMs);
        m_progressTimer->setTimerType(Qt::PreciseTimer);
        connect(m_progressTimer, &QTimer::timeout, this, &YouTubeAudioEngine::tick);
    }
    m_progressTimer->start();
}

void YouTubeAudioEngine::stopProgressTimer()
{
    if (m_progressTimer)
        m_progressTimer->stop();
}

void YouTubeAudioEngine::tick()
{
    if (!m_player)
        return;
    const double heard = m_player->currentTime();
    if (std::abs(heard - m_currentTime) >= kPublishThreshold)
        setCurrentTime(m_player->currentTime());
    // Playback can end without a call from here; this brings the published state back in line with
    // the player's.
    if (m_isPlaying != m_player->isPlaying())
        setIsPlaying(m_player->isPlaying());
    updateMeters();
}

// Needs a loaded player: tick(), its caller, has checked m_player.
void YouTubeAudioEngine::updateMeters()
{
    const double energyBefore = m_meter.energy();
    const QList<double> levelsBefore = m_meter.levels();
    if (m_player->isPlaying()) {
        QList<double> channels;
        // At least one channel is read, so the meter gets a non-empty list even when the player
        // reports no channels.
        for (int channel = 0; channel < std::max(m_player->channelCount(), 1); ++channel)
            channels.append(m_player->averagePowerDecibels(channel));
        m_meter.tickPlaying(channels);
    } else {
        m_meter.tickStopped();
    }
    publishMeter(energyBefore, levelsBefore);
}

void YouTubeAudioEngine::publishMeter(double energyBefore, const QList<double> &levelsBefore)
{
    if (differ(energyBefore, m_meter.energy()))
        Q_EMIT audioEnergyChanged();
    if (levelsBefore != m_meter.levels())
        Q_EMIT meterLevelsChanged();
}

// The end is published as the full duration, since the last tick may have stopped short of it. The
// player stays loaded, so asking for the same track again goes through togglePlayback rather than
// a new preparation.
void YouTubeAudioEngine::onPreviewFinished()
{
    setIsPlaying(false);
    setCurrentTime(m_duration);
    stopProgressTimer();
}

void YouTubeAudioEngine::onPreviewFailed(const QString &message)
{
    // Copied first, because the signals sent by stopPlayback can run handlers that change the
    // active track; failPreview then checks the key against whatever is active. Failed is set
    // last, after the position, duration and meters are cleared.
    const std::optional<QueueCard> track = m_activeTrack;
    stopPlayback(false);
    if (track)
        failPreview(track->trackKey, message);
}

// Treated like a pause: player, track and phase are kept, and togglePlayback can start it again.
void YouTubeAudioEngine::onPreviewOutputLost()
{
    setIsPlaying(false);
    if (m_player)
        setCurrentTime(m_player->currentTime());
    stopProgressTimer();
}

void YouTubeAudioEngine::setPhase(const AudioEnginePhase &phase)
{
    if (m_phase == phase)
        return;
    // The status text is read on both sides of the assignment, so statusTextChanged goes out only
    // when the wording really differs. setIsPlaying does the same.
    const QString before = statusText();
    m_phase = phase;
    Q_EMIT phaseChanged();
    if (statusText() != before)
        Q_EMIT statusTextChanged();
}

void YouTubeAudioEngine::setIsPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    const QString before = statusText();
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
    if (statusText() != before)
        Q_EMIT statusTextChanged();
}

void YouTubeAudioEngine::setActiveTrack(const std::optional<QueueCard> &track)
{
    if (m_activeTrack == track)
        return;
    m_activeTrack = track;
    Q_EMIT activeTrackChanged();
}

void YouTubeAudioEngine::setCurrentTime(double seconds)
{
    // Equal values send nothing, so callers can set the position freely, as stopPlayback does with
    // 0 when nothing was playing.
    if (!differ(m_currentTime, seconds))
        return;
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged();
}

void YouTubeAudioEngine::setDuration(double seconds)
{
    if (!differ(m_duration, seconds))
        return;
    m_duration = seconds;
    Q_EMIT durationChanged();
}

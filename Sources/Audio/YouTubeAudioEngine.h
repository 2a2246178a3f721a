#pragma once

#include <optional>

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <QCoroTask>

#include "Audio/AudioEngineInstallation.h"
#include "Audio/AudioEngineModels.h"
#include "Audio/AudioResult.h"
#include "Models/ConsoleModels.h"

// Turns requested tracks (QueueCards) into playable MP3s and reports, per
// video ID, how far that has come and where the copy in Downloads is. Every
// engine sends its downloads through the one AudioDownloadCoordinator, so
// engines asking for the same video share one download; each keeps its own
// statuses. Cards whose track key names no video ID get no entry.
// Owner: its creator (a console window, a menu-bar event feed, the manual
// downloads store). Thread: GUI thread only; downloads run as child
// processes, file work on the thread pool.
// Cancellation: destroying the engine stops nothing it shares: downloads run
// on under the coordinator, a copy in progress finishes and is remembered;
// the engine's own pending work writes no status once it is gone.
class YouTubeAudioEngine final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YouTubeAudioEngine)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)

public:
    // An idle engine with the tools of the application's resources folder
    // (defaultResourcesDir()). Only looks for the tools; starts no work.
    explicit YouTubeAudioEngine(QObject *parent = nullptr);
    // The seam for tests and tools: the tools are looked for in `resourcesDir`
    // (and the developer-engine places around it) instead.
    explicit YouTubeAudioEngine(const QString &resourcesDir, QObject *parent = nullptr);
    ~YouTubeAudioEngine() override;

    // applicationDirPath()/../share/cratewise
    static QString defaultResourcesDir();

    bool hasInstallation() const { return m_installation.has_value(); }
    const std::optional<AudioEngineInstallation> &installation() const { return m_installation; }

    // The preview player's state (the player drives these).
    const AudioEnginePhase &phase() const { return m_phase; }
    bool isPlaying() const { return m_isPlaying; }
    const std::optional<QueueCard> &activeTrack() const { return m_activeTrack; }
    QString statusText() const;

    // Failed (invalid video ID) for a card without a video ID; idle when
    // nothing is known.
    AudioPreparationStatus preparationStatus(const QueueCard &card) const;
    const QHash<QString, AudioPreparationStatus> &preparationStatuses() const { return m_preparationByVideoID; }

    // The card's MP3, ready to play, renamed to its title in the cache; a
    // cached file, a download another engine already runs, or a new one.
    // `urgent` takes the next free download slot ahead of background work.
    QCoro::Task<AudioResult<QString>> prepare(QueueCard card, bool urgent);

    // The card's MP3 when it is already in the cache (never one a tool is
    // still writing); starts no download.
    QCoro::Task<std::optional<QString>> cachedAudioURL(QueueCard card);

    // Serves the card's download first when one is in flight. Returns at once.
    void prioritize(const QueueCard &card);

    // Downloads copy.
    std::optional<DownloadsCopyStatus> downloadsCopyStatus(const QueueCard &card) const;
    // The copy's path, after waiting for a copy in progress.
    QCoro::Task<std::optional<QString>> downloadsCopyURL(QueueCard card);
    // A copy that exists, made now if needed; fails when the MP3 is not ready.
    QCoro::Task<AudioResult<QString>> ensureDownloadsCopy(QueueCard card);
    // Asks for the copy to be shown in its folder (revealFileRequested), making
    // it first when it is missing. Nothing happens while the MP3 is not ready.
    void revealInDownloads(const QueueCard &card);

Q_SIGNALS:
    void preparationStatusChanged(const QString &videoID);
    void downloadsCopyStatusChanged(const QString &videoID);
    // The view layer shows `path` selected in the file manager.
    void revealFileRequested(const QString &path);
    void phaseChanged();
    void isPlayingChanged();
    void activeTrackChanged();
    void statusTextChanged();

private:
    struct CopyJob;
    class CopyAwaiter;

    QCoro::Task<AudioResult<QString>> prepareCard(QueueCard card, bool urgent);
    QCoro::Task<std::optional<QString>> lookUpCachedAudio(QueueCard card);
    QCoro::Task<std::optional<QString>> copyURL(QString videoID);
    QCoro::Task<AudioResult<QString>> ensureCopy(QueueCard card);
    QCoro::Task<> revealWhenSaved(QSharedPointer<CopyJob> job);
    QCoro::Task<> runCopy(QSharedPointer<CopyJob> job, QString source, QString videoID);

    void setPreparationStatus(const QString &videoID, const AudioPreparationStatus &status);
    void setDownloadsCopyStatus(const QString &videoID, const DownloadsCopyStatus &status);
    void applyProgress(const QString &videoID, double progress);
    void publishReady(const QString &path, const QString &videoID);
    QSharedPointer<CopyJob> saveToDownloads(const QString &path, const QString &videoID);
    std::optional<QString> readyPath(const QString &videoID) const;

    std::optional<AudioEngineInstallation> m_installation;
    AudioEnginePhase m_phase;
    bool m_isPlaying = false;
    std::optional<QueueCard> m_activeTrack;
    QHash<QString, AudioPreparationStatus> m_preparationByVideoID;
    QHash<QString, DownloadsCopyStatus> m_downloadsCopyByVideoID;
    QHash<QString, QSharedPointer<CopyJob>> m_downloadsCopyTasks;
};

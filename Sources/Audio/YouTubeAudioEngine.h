#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "Audio/AudioEngineInstallation.h"
#include "Audio/AudioEngineModels.h"
#include "Audio/AudioResult.h"
#include "Audio/DownloadsCopy.h"
#include "Models/ConsoleModels.h"

class AudioPreview;

// Turns requested tracks (QueueCards) into playable MP3s and reports, per
// video ID, how far that has come and where the copy in Downloads is. Every
// engine sends its downloads through the one AudioDownloadCoordinator, so
// engines asking for the same video share one download; each keeps its own
// statuses. Cards whose track key names no video ID get no entry. Each
// engine has one preview player (preview()), which plays what it prepares.
// Owner: its creator (a console's live road, a menu-bar event feed, the
// manual downloads store). Thread: GUI thread only; downloads run as child
// processes, file work on WorkerPools::files().
// Cancellation: destroying the engine stops nothing it shares: downloads run
// on under the coordinator, a copy in progress finishes and is remembered;
// the engine's own pending work writes no status once it is gone.
class YouTubeAudioEngine final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YouTubeAudioEngine)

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

    // The preview player, the engine's child.
    AudioPreview *preview() const { return m_preview; }

    // Opens the card's watch page in the default browser (https only).
    void openYouTube(const QueueCard &card) const;
    // The watch page: the video ID when the key names one, else the key
    // itself as the query value.
    static QUrl watchPageURL(const QueueCard &card);

    // Whom this engine's downloads are for; the account's unless set (see
    // AudioDownloadCoordinator::cancelAccountDownloads).
    void setDownloadOwner(DownloadOwner owner) { m_downloadOwner = owner; }

    // The seam for tests: how pages open.
    void setUrlOpener(std::function<void(const QUrl &)> opener) { m_urlOpener = std::move(opener); }

    // Failed (invalid video ID) for a card without a video ID; idle when
    // nothing is known.
    AudioPreparationStatus preparationStatus(const QueueCard &card) const;
    const QHash<QString, AudioPreparationStatus> &preparationStatuses() const { return m_preparationByVideoID; }

    // The card's MP3, ready to play: a cached file, a download another engine
    // already runs, or a new one. The cached file keeps its name (other engines
    // hand out the same path); the card's title names the copy in Downloads.
    // `urgent` takes the next free download slot ahead of background work.
    QCoro::Task<AudioResult<QString>> prepare(QueueCard card, bool urgent);

    // The card's MP3 when it is already in the cache (never one a tool is
    // still writing); starts no download.
    QCoro::Task<std::optional<QString>> cachedAudioURL(QueueCard card);

    // Serves the card's download first when one is in flight. Returns at once.
    void prioritize(const QueueCard &card);

    // Takes over what `other` knows of videos this engine has no status for, as
    // one owner of an event hands it to the next: a failure shows with Retry
    // instead of running the download again unasked, and ready audio stays
    // ready, with its finished copy in Downloads, so it can be dragged at once.
    void adoptStatuses(const YouTubeAudioEngine &other);

    // Downloads copy. A saved copy counts only while its file holds the
    // video's audio, looked at on each call: the file placed, unchanged, is
    // the copy; a file changed since (the DJ's software wrote tags into it, in
    // place or as a new file renamed over it) is looked at once off the GUI
    // thread, and stays the copy when its MP3 frames are the video's
    // (DownloadsCopy::holdsAudio). Meanwhile the same file changed in place
    // counts, and a new file under the name reads as saving. No file reads as
    // failed with kCopyMovedMessage, another song's as failed with
    // kCopyReplacedMessage, and the next copy asked for is placed afresh.
    static inline const QString kCopyMovedMessage = QStringLiteral("The copy in Downloads was moved or deleted.");
    static inline const QString kCopyReplacedMessage =
        QStringLiteral("The copy in Downloads was replaced by another file.");
    std::optional<DownloadsCopyStatus> downloadsCopyStatus(const QueueCard &card) const;
    // The copy's path, after waiting for a copy in progress or the look at a
    // changed copy.
    QCoro::Task<std::optional<QString>> downloadsCopyURL(QueueCard card);
    // A copy that is the video's audio, made now if needed; fails when the MP3
    // is not ready.
    QCoro::Task<AudioResult<QString>> ensureDownloadsCopy(QueueCard card);
    // Asks for the copy to be shown in its folder (revealFileRequested), making
    // it first when there is none. Nothing happens while the MP3 is not ready.
    void revealInDownloads(const QueueCard &card);

Q_SIGNALS:
    void preparationStatusChanged(const QString &videoID);
    void downloadsCopyStatusChanged(const QString &videoID);
    // The view layer shows `path` selected in the file manager.
    void revealFileRequested(const QString &path);

private:
    struct CopyJob;
    struct CopyCheck;
    enum class SavedCopy { intact, gone, checking, other };

    QCoro::Task<AudioResult<QString>> prepareCard(QueueCard card, bool urgent);
    QCoro::Task<std::optional<QString>> lookUpCachedAudio(QueueCard card);
    QCoro::Task<std::optional<QString>> copyURL(QString videoID);
    QCoro::Task<AudioResult<QString>> ensureCopy(QueueCard card);
    QCoro::Task<> revealWhenSaved(QSharedPointer<CopyJob> job);
    QCoro::Task<> runCopy(QSharedPointer<CopyJob> job, QString source, QString videoID, QString name);

    void setPreparationStatus(const QString &videoID, const AudioPreparationStatus &status);
    void setDownloadsCopyStatus(const QString &videoID, const DownloadsCopyStatus &status);
    void applyProgress(const QString &videoID, double progress);
    void publishReady(const QString &path, const QString &videoID, const QString &title);
    QSharedPointer<CopyJob> saveToDownloads(const QString &path, const QString &videoID, const QString &title);
    std::optional<QString> readyPath(const QString &videoID) const;
    std::optional<QString> intactCopy(const QString &videoID) const;
    SavedCopy savedCopy(const QString &videoID, const DownloadsCopyStatus &status) const;
    QCoro::Task<> checkCopy(QSharedPointer<CopyCheck> check, QString videoID, QString path, QString source);

    std::optional<AudioEngineInstallation> m_installation;
    DownloadOwner m_downloadOwner = DownloadOwner::account;
    quint64 m_copyEra; // DownloadsCopy::forgetCount() when made
    QHash<QString, AudioPreparationStatus> m_preparationByVideoID;
    QHash<QString, DownloadsCopyStatus> m_downloadsCopyByVideoID;
    QHash<QString, QSharedPointer<CopyJob>> m_downloadsCopyTasks;
    QHash<QString, DownloadsCopy::Identity> m_savedCopyIdentities; // of the saved statuses
    // The look at a saved copy whose file changed, per video; started by a
    // read of the status, hence mutable.
    mutable QHash<QString, QSharedPointer<CopyCheck>> m_copyChecks;

    AudioPreview *m_preview;
    std::function<void(const QUrl &)> m_urlOpener; // none: the desktop's default browser
};

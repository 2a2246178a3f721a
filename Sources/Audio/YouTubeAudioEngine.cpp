#include "Audio/YouTubeAudioEngine.h"

#include <cmath>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "Audio/AudioCache.h"
#include "Audio/AudioDownloadCoordinator.h"
#include "Audio/AudioNaming.h"
#include "Audio/AudioPreview.h"
#include "Audio/DownloadsCopy.h"
#include "Foundation/SharedOutcome.h"
#include "Foundation/WorkerPools.h"

// One copy into Downloads in progress: its result is the copy's path or none.
struct YouTubeAudioEngine::CopyJob : SharedOutcome<std::optional<QString>> {};

// One look at a saved copy whose file changed: the identity looked at, and
// whether that file holds the video's audio.
struct YouTubeAudioEngine::CopyCheck : SharedOutcome<bool> {
    explicit CopyCheck(const DownloadsCopy::Identity &looked)
        : identity(looked)
    {}
    const DownloadsCopy::Identity identity;
};

namespace {

std::optional<QString> videoIDOf(const QueueCard &card)
{
    return AudioNaming::stableVideoID(card.trackKey);
}

QString bundleDirOf(const QString &resourcesDir)
{
    return QDir::cleanPath(resourcesDir + QStringLiteral("/../.."));
}

} // namespace

YouTubeAudioEngine::YouTubeAudioEngine(QObject *parent)
    : YouTubeAudioEngine(defaultResourcesDir(), parent)
{}

YouTubeAudioEngine::YouTubeAudioEngine(const QString &resourcesDir, QObject *parent)
    : QObject(parent)
    , m_installation(AudioEngineInstallation::locate(resourcesDir, bundleDirOf(resourcesDir)))
    , m_copyEra(DownloadsCopy::forgetCount())
    , m_preview(new AudioPreview(this))
{}

YouTubeAudioEngine::~YouTubeAudioEngine() = default;

QString YouTubeAudioEngine::defaultResourcesDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/cratewise"));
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
    if (!url.isValid() || url.scheme() != QStringLiteral("https"))
        return;
    if (m_urlOpener)
        m_urlOpener(url);
    else
        QDesktopServices::openUrl(url);
}

AudioPreparationStatus YouTubeAudioEngine::preparationStatus(const QueueCard &card) const
{
    const std::optional<QString> videoID = videoIDOf(card);
    if (!videoID)
        return AudioPreparationStatus::failed(AudioEngineError::invalidVideoID().errorDescription());
    return m_preparationByVideoID.value(*videoID);
}

void YouTubeAudioEngine::setPreparationStatus(const QString &videoID, const AudioPreparationStatus &status)
{
    const auto current = m_preparationByVideoID.constFind(videoID);
    if (current != m_preparationByVideoID.cend() && *current == status)
        return;
    m_preparationByVideoID.insert(videoID, status);
    Q_EMIT preparationStatusChanged(videoID);
}

void YouTubeAudioEngine::adoptStatuses(const YouTubeAudioEngine &other)
{
    using Kind = AudioPreparationStatus::Kind;
    for (auto it = other.m_preparationByVideoID.cbegin(); it != other.m_preparationByVideoID.cend(); ++it) {
        if ((it->kind != Kind::Failed && it->kind != Kind::Ready) || m_preparationByVideoID.contains(it.key()))
            continue;
        // A copy still being written is the other engine's: this one asks for
        // its own when the track is next found ready.
        const auto copy = other.m_downloadsCopyByVideoID.constFind(it.key());
        if (it->kind == Kind::Ready && copy != other.m_downloadsCopyByVideoID.cend()
            && copy->kind != DownloadsCopyStatus::Kind::Saving && !m_downloadsCopyByVideoID.contains(it.key())) {
            if (const auto identity = other.m_savedCopyIdentities.constFind(it.key());
                identity != other.m_savedCopyIdentities.cend()) {
                m_savedCopyIdentities.insert(it.key(), *identity);
            }
            setDownloadsCopyStatus(it.key(), *copy);
        }
        setPreparationStatus(it.key(), *it);
    }
}

void YouTubeAudioEngine::setDownloadsCopyStatus(const QString &videoID, const DownloadsCopyStatus &status)
{
    const auto current = m_downloadsCopyByVideoID.constFind(videoID);
    if (current != m_downloadsCopyByVideoID.cend() && *current == status)
        return;
    // A look at the earlier copy's file says nothing of this one.
    m_copyChecks.remove(videoID);
    m_downloadsCopyByVideoID.insert(videoID, status);
    Q_EMIT downloadsCopyStatusChanged(videoID);
}

// Progress of a preparation in this engine only rises; reports for a video
// that is no longer preparing here are stale and dropped.
void YouTubeAudioEngine::applyProgress(const QString &videoID, double progress)
{
    const AudioPreparationStatus current = m_preparationByVideoID.value(videoID);
    if (!std::isfinite(progress) || current.kind != AudioPreparationStatus::Kind::Preparing
        || progress <= current.progress) {
        return;
    }
    setPreparationStatus(videoID, AudioPreparationStatus::preparing(progress));
}

QCoro::Task<AudioResult<QString>> YouTubeAudioEngine::prepare(QueueCard card, bool urgent)
{
    return prepareCard(std::move(card), urgent);
}

QCoro::Task<AudioResult<QString>> YouTubeAudioEngine::prepareCard(QueueCard card, bool urgent)
{
    const std::optional<QString> videoID = videoIDOf(card);
    if (!videoID)
        co_return AudioEngineError::invalidVideoID();
    const QString id = *videoID;

    // A preparation already running here keeps its progress; anything else starts over.
    if (m_preparationByVideoID.value(id).kind != AudioPreparationStatus::Kind::Preparing)
        setPreparationStatus(id, AudioPreparationStatus::preparing(0));

    QPointer<YouTubeAudioEngine> self(this);
    AudioDownloadCoordinator::ProgressHandler onProgress = [self, id](double progress) {
        if (self)
            self->applyProgress(id, progress);
    };
    QCoro::Task<AudioResult<QString>> prepared =
        AudioDownloadCoordinator::shared().prepare(id, urgent, m_installation, onProgress, m_downloadOwner);
    AudioResult<QString> result = co_await std::move(prepared);
    // A failed run may leave the video's folder empty. Checked and removed on
    // this thread, which starts every run, so no new run of the video can make
    // the folder in between. (Cancelled: the coordinator may be gone with the
    // application.)
    if (!result && result.error().kind() != AudioEngineError::Kind::Cancelled
        && !AudioDownloadCoordinator::shared().isInFlight(id)) {
        AudioCache::removeEmptyVideoFolder(id);
    }
    if (!self)
        co_return result;
    if (!result) {
        if (result.error().kind() == AudioEngineError::Kind::Cancelled)
            setPreparationStatus(id, AudioPreparationStatus::idle());
        else
            setPreparationStatus(id, AudioPreparationStatus::failed(result.error().errorDescription()));
        co_return result;
    }
    publishReady(result.value(), id, card.title);
    co_return result;
}

QCoro::Task<std::optional<QString>> YouTubeAudioEngine::cachedAudioURL(QueueCard card)
{
    return lookUpCachedAudio(std::move(card));
}

QCoro::Task<std::optional<QString>> YouTubeAudioEngine::lookUpCachedAudio(QueueCard card)
{
    const std::optional<QString> videoID = videoIDOf(card);
    // A video in flight may have a file in its folder that a tool is still writing.
    if (!videoID || AudioDownloadCoordinator::shared().isInFlight(*videoID))
        co_return std::nullopt;
    const QString id = *videoID;

    QPointer<YouTubeAudioEngine> self(this);
    QCoro::Task<std::optional<QString>> lookup = AudioCache::findPlayableCachedAudioAsync(id);
    const std::optional<QString> found = co_await std::move(lookup);
    if (!self || !found || AudioDownloadCoordinator::shared().isInFlight(id))
        co_return std::nullopt;
    publishReady(*found, id, card.title);
    co_return found;
}

void YouTubeAudioEngine::prioritize(const QueueCard &card)
{
    if (const std::optional<QString> videoID = videoIDOf(card))
        AudioDownloadCoordinator::shared().prioritize(*videoID);
}

void YouTubeAudioEngine::publishReady(const QString &path, const QString &videoID, const QString &title)
{
    setPreparationStatus(videoID, AudioPreparationStatus::ready(path));
    if (!m_downloadsCopyByVideoID.contains(videoID))
        saveToDownloads(path, videoID, title);
}

std::optional<QString> YouTubeAudioEngine::readyPath(const QString &videoID) const
{
    const AudioPreparationStatus status = m_preparationByVideoID.value(videoID);
    if (status.kind != AudioPreparationStatus::Kind::Ready)
        return std::nullopt;
    return status.path;
}

std::optional<QString> YouTubeAudioEngine::intactCopy(const QString &videoID) const
{
    const auto status = m_downloadsCopyByVideoID.constFind(videoID);
    if (status == m_downloadsCopyByVideoID.cend() || status->kind != DownloadsCopyStatus::Kind::Saved
        || savedCopy(videoID, *status) != SavedCopy::intact) {
        return std::nullopt;
    }
    return status->path;
}

YouTubeAudioEngine::SavedCopy YouTubeAudioEngine::savedCopy(const QString &videoID,
                                                            const DownloadsCopyStatus &status) const
{
    const std::optional<DownloadsCopy::Identity> now = DownloadsCopy::Identity::of(status.path);
    if (!now)
        return SavedCopy::gone;
    const auto placed = m_savedCopyIdentities.constFind(videoID);
    if (placed == m_savedCopyIdentities.cend())
        return SavedCopy::other;
    if (*placed == *now)
        return SavedCopy::intact;
    // The same file changed in place (most tag writers write so) stays the
    // copy while its audio is looked at; another file under the name waits
    // for the look.
    const SavedCopy meanwhile = placed->isSameFile(*now) ? SavedCopy::intact : SavedCopy::checking;
    if (const QSharedPointer<CopyCheck> check = m_copyChecks.value(videoID); check && check->identity == *now)
        return !check->isSet() ? meanwhile : check->value() ? SavedCopy::intact : SavedCopy::other;
    // Changed since it was placed or last looked at: tags written into it, or
    // another file under its name. Only its audio tells, read off this thread.
    const std::optional<QString> source = readyPath(videoID);
    if (!source)
        return meanwhile == SavedCopy::intact ? SavedCopy::intact : SavedCopy::other;
    auto check = QSharedPointer<CopyCheck>::create(*now);
    m_copyChecks.insert(videoID, check);
    // A read starts the look, from the event loop, so that what it finds is
    // never told while its reader runs.
    QPointer<YouTubeAudioEngine> engine(const_cast<YouTubeAudioEngine *>(this));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [engine, check, videoID, path = status.path, source = *source] {
            if (engine)
                engine->checkCopy(check, videoID, path, source);
            else
                check->set(false);
        },
        Qt::QueuedConnection);
    return meanwhile;
}

QCoro::Task<> YouTubeAudioEngine::checkCopy(QSharedPointer<CopyCheck> check, QString videoID, QString path,
                                            QString source)
{
    QPointer<YouTubeAudioEngine> self(this);
    QFuture<bool> looking =
        QtConcurrent::run(WorkerPools::files(), &DownloadsCopy::holdsAudio, path, check->identity, source);
    const bool holds = co_await looking;
    check->set(holds);
    // Gone, or superseded by a new copy or another change to the file.
    if (!self || m_copyChecks.value(videoID) != check)
        co_return;
    if (holds) {
        // The same song: its file as it is now is the copy from here on.
        m_savedCopyIdentities.insert(videoID, check->identity);
        m_copyChecks.remove(videoID);
    }
    Q_EMIT downloadsCopyStatusChanged(videoID);
}

std::optional<DownloadsCopyStatus> YouTubeAudioEngine::downloadsCopyStatus(const QueueCard &card) const
{
    const std::optional<QString> videoID = videoIDOf(card);
    if (!videoID)
        return std::nullopt;
    const auto status = m_downloadsCopyByVideoID.constFind(*videoID);
    if (status == m_downloadsCopyByVideoID.cend())
        return std::nullopt;
    if (status->kind != DownloadsCopyStatus::Kind::Saved)
        return *status;
    // The file under the copy's name may be another video's by now.
    switch (savedCopy(*videoID, *status)) {
    case SavedCopy::intact:
        return *status;
    case SavedCopy::gone:
        return DownloadsCopyStatus::failed(kCopyMovedMessage);
    case SavedCopy::checking:
        return DownloadsCopyStatus::saving();
    case SavedCopy::other:
        break;
    }
    return DownloadsCopyStatus::failed(kCopyReplacedMessage);
}

QSharedPointer<YouTubeAudioEngine::CopyJob>
YouTubeAudioEngine::saveToDownloads(const QString &path, const QString &videoID, const QString &title)
{
    if (QSharedPointer<CopyJob> running = m_downloadsCopyTasks.value(videoID))
        return running;
    setDownloadsCopyStatus(videoID, DownloadsCopyStatus::saving());
    auto job = QSharedPointer<CopyJob>::create();
    m_downloadsCopyTasks.insert(videoID, job);
    runCopy(job, path, videoID, AudioNaming::safeDisplayFilename(title));
    return job;
}

QCoro::Task<> YouTubeAudioEngine::runCopy(QSharedPointer<CopyJob> job, QString source, QString videoID, QString name)
{
    QPointer<YouTubeAudioEngine> self(this);
    // An account's engine that outlives its sign-out by a moment remembers nothing more.
    const std::optional<quint64> era =
        m_downloadOwner == DownloadOwner::account ? std::optional(m_copyEra) : std::nullopt;
    QFuture<DownloadsCopy::CopyResult> placing =
        QtConcurrent::run(WorkerPools::files(), &DownloadsCopy::place, source, videoID, name, era);
    const DownloadsCopy::CopyResult copy = co_await placing;
    if (!self) {
        job->set(std::nullopt);
        co_return;
    }
    m_downloadsCopyTasks.remove(videoID);
    if (!copy) {
        m_savedCopyIdentities.remove(videoID);
        setDownloadsCopyStatus(videoID, DownloadsCopyStatus::failed(DownloadsCopy::failureMessage(copy.error())));
        job->set(std::nullopt);
        co_return;
    }
    m_savedCopyIdentities.insert(videoID, copy->identity);
    setDownloadsCopyStatus(videoID, DownloadsCopyStatus::saved(copy->path));
    job->set(copy->path);
}

QCoro::Task<std::optional<QString>> YouTubeAudioEngine::downloadsCopyURL(QueueCard card)
{
    const std::optional<QString> videoID = videoIDOf(card);
    if (!videoID)
        return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
    return copyURL(*videoID);
}

QCoro::Task<std::optional<QString>> YouTubeAudioEngine::copyURL(QString videoID)
{
    if (QSharedPointer<CopyJob> running = m_downloadsCopyTasks.value(videoID)) {
        CopyJob::Awaiter done = running->wait();
        const std::optional<QString> copy = co_await done;
        co_return copy;
    }
    const DownloadsCopyStatus status = m_downloadsCopyByVideoID.value(videoID);
    if (status.kind != DownloadsCopyStatus::Kind::Saved)
        co_return std::nullopt;
    SavedCopy state = savedCopy(videoID, status);
    if (state == SavedCopy::checking) {
        QPointer<YouTubeAudioEngine> self(this);
        const QSharedPointer<CopyCheck> check = m_copyChecks.value(videoID);
        CopyCheck::Awaiter looked = check->wait();
        const bool holds = co_await looked;
        if (!self)
            co_return std::nullopt;
        // A new copy meanwhile is the one asked for.
        if (m_downloadsCopyByVideoID.value(videoID) != status)
            co_return intactCopy(videoID);
        // A file that changed again since is left to the next look.
        state =
            holds && DownloadsCopy::Identity::of(status.path) == check->identity ? SavedCopy::intact : SavedCopy::other;
    }
    if (state != SavedCopy::intact)
        co_return std::nullopt;
    co_return status.path;
}

QCoro::Task<AudioResult<QString>> YouTubeAudioEngine::ensureDownloadsCopy(QueueCard card)
{
    return ensureCopy(std::move(card));
}

QCoro::Task<AudioResult<QString>> YouTubeAudioEngine::ensureCopy(QueueCard card)
{
    const std::optional<QString> videoID = videoIDOf(card);
    const std::optional<QString> ready = videoID ? readyPath(*videoID) : std::nullopt;
    if (!ready)
        co_return AudioEngineError::missingOutput();
    const QString id = *videoID;

    if (std::optional<QString> copy = intactCopy(id))
        co_return *copy;
    QSharedPointer<CopyJob> job = saveToDownloads(*ready, id, card.title);
    QPointer<YouTubeAudioEngine> self(this);
    CopyJob::Awaiter done = job->wait();
    const std::optional<QString> copy = co_await done;
    if (copy)
        co_return *copy;
    if (self) {
        const DownloadsCopyStatus status = m_downloadsCopyByVideoID.value(id);
        if (status.kind == DownloadsCopyStatus::Kind::Failed)
            co_return AudioEngineError::processFailed(status.message);
    }
    co_return AudioEngineError::missingOutput();
}

void YouTubeAudioEngine::revealInDownloads(const QueueCard &card)
{
    const std::optional<QString> videoID = videoIDOf(card);
    const std::optional<QString> ready = videoID ? readyPath(*videoID) : std::nullopt;
    if (!ready)
        return;
    if (const std::optional<QString> copy = intactCopy(*videoID)) {
        Q_EMIT revealFileRequested(*copy);
        return;
    }
    revealWhenSaved(saveToDownloads(*ready, *videoID, card.title));
}

QCoro::Task<> YouTubeAudioEngine::revealWhenSaved(QSharedPointer<CopyJob> job)
{
    QPointer<YouTubeAudioEngine> self(this);
    CopyJob::Awaiter done = job->wait();
    const std::optional<QString> copy = co_await done;
    if (self && copy)
        Q_EMIT revealFileRequested(*copy);
}

#include "YouTube/ManualDownloadsStore.h"

#include <QPointer>
#include <QStringList>

#include "Audio/DownloadsCopy.h"
#include "Audio/YouTubeAudioEngine.h"

ManualDownloadsStore::ManualDownloadsStore(QObject *parent)
    : QObject(parent)
    , m_engine(new YouTubeAudioEngine(this))
{
    m_engine->setDownloadOwner(DownloadOwner::dj);
    connect(m_engine, &YouTubeAudioEngine::downloadsCopyStatusChanged, this, &ManualDownloadsStore::copyStatusChanged);
}

ManualDownloadsStore::ManualDownloadsStore(const QString &resourcesDir, QObject *parent)
    : QObject(parent)
    , m_engine(new YouTubeAudioEngine(resourcesDir, this))
{
    m_engine->setDownloadOwner(DownloadOwner::dj);
    connect(m_engine, &YouTubeAudioEngine::downloadsCopyStatusChanged, this, &ManualDownloadsStore::copyStatusChanged);
}

ManualDownloadsStore::~ManualDownloadsStore() = default;

std::optional<ManualDownload> ManualDownloadsStore::item(const YouTubeVideo &video) const
{
    for (const ManualDownload &candidate : m_items) {
        if (candidate.video.id == video.id)
            return candidate;
    }
    return std::nullopt;
}

void ManualDownloadsStore::download(const YouTubeVideo &video)
{
    if (m_tasks.contains(video.id))
        return;
    // A file under the copy's name is not enough: it may be another song's.
    const std::optional<ManualDownload> existing = item(video);
    if (existing && existing->state.kind == ManualDownload::State::Kind::saved
        && m_engine->downloadsCopyStatus(video.queueCard()) == DownloadsCopyStatus::saved(existing->state.path)) {
        return;
    }
    const ManualDownload fresh{video, ManualDownload::State::preparing()};
    auto it = std::find_if(m_items.begin(), m_items.end(),
                           [&](const ManualDownload &candidate) { return candidate.video.id == video.id; });
    if (it != m_items.end())
        *it = fresh;
    else
        m_items.prepend(fresh);
    // Registered before the work starts, so a second request in between is ignored.
    m_tasks.insert(video.id);
    Q_EMIT itemsChanged();
    run(video);
}

QCoro::Task<> ManualDownloadsStore::run(YouTubeVideo video)
{
    QPointer<ManualDownloadsStore> self(this);
    const QueueCard card = video.queueCard();
    const AudioResult<QString> prepared = co_await m_engine->prepare(card, true);
    if (!self)
        co_return;
    if (!prepared.ok()) {
        m_tasks.remove(video.id);
        update(video.id, ManualDownload::State::failed(prepared.error().errorDescription()));
        co_return;
    }
    update(video.id, ManualDownload::State::saving());
    const AudioResult<QString> copy = co_await m_engine->ensureDownloadsCopy(card);
    if (!self)
        co_return;
    m_tasks.remove(video.id);
    update(video.id, copy.ok() ? ManualDownload::State::saved(copy.value())
                               : ManualDownload::State::failed(copy.error().errorDescription()));
}

void ManualDownloadsStore::showInFinder(const ManualDownload &item)
{
    if (item.state.kind == ManualDownload::State::Kind::saved)
        reveal(item);
}

QCoro::Task<> ManualDownloadsStore::reveal(ManualDownload item)
{
    QPointer<ManualDownloadsStore> self(this);
    // The engine's copy while it is the video's audio, after a look at a file changed since.
    const std::optional<QString> copy = co_await m_engine->downloadsCopyURL(item.video.queueCard());
    if (!self)
        co_return;
    const std::optional<ManualDownload> current = this->item(item.video);
    if (!current || current->state != item.state)
        co_return;
    if (copy == item.state.path)
        Q_EMIT revealFileRequested(*copy);
    else
        update(item.video.id, lostCopy(item.state.path));
}

void ManualDownloadsStore::recheckSaved()
{
    // Collected first: an item that turns failed changes the list.
    QStringList saved;
    for (const ManualDownload &candidate : std::as_const(m_items)) {
        if (candidate.state.kind == ManualDownload::State::Kind::saved)
            saved.append(candidate.video.id);
    }
    for (const QString &videoID : std::as_const(saved))
        copyStatusChanged(videoID);
}

void ManualDownloadsStore::copyStatusChanged(const QString &videoID)
{
    // A download of the video under way sets the item's state itself.
    if (m_tasks.contains(videoID))
        return;
    for (const ManualDownload &candidate : std::as_const(m_items)) {
        if (candidate.video.id != videoID || candidate.state.kind != ManualDownload::State::Kind::saved)
            continue;
        // Saving: a changed file is being looked at; the engine tells when it is done.
        const std::optional<DownloadsCopyStatus> copy = m_engine->downloadsCopyStatus(candidate.video.queueCard());
        if (copy && copy->kind == DownloadsCopyStatus::Kind::Failed)
            update(videoID, lostCopy(candidate.state.path));
        return;
    }
}

ManualDownload::State ManualDownloadsStore::lostCopy(const QString &path)
{
    return ManualDownload::State::failed(DownloadsCopy::Identity::of(path) ? kReplacedMessage : kMovedOrDeletedMessage);
}

void ManualDownloadsStore::update(const QString &videoID, const ManualDownload::State &state)
{
    for (ManualDownload &candidate : m_items) {
        if (candidate.video.id == videoID) {
            if (candidate.state == state)
                return;
            candidate.state = state;
            Q_EMIT itemsChanged();
            return;
        }
    }
}

#include "YouTube/ManualDownloadsStore.h"

#include <QFileInfo>
#include <QPointer>

#include "Audio/YouTubeAudioEngine.h"

ManualDownloadsStore::ManualDownloadsStore(QObject *parent)
    : QObject(parent)
    , m_engine(new YouTubeAudioEngine(this))
{
    m_engine->setDownloadOwner(DownloadOwner::dj);
}

ManualDownloadsStore::ManualDownloadsStore(const QString &resourcesDir, QObject *parent)
    : QObject(parent)
    , m_engine(new YouTubeAudioEngine(resourcesDir, this))
{
    m_engine->setDownloadOwner(DownloadOwner::dj);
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
    const std::optional<ManualDownload> existing = item(video);
    if (existing && existing->state.kind == ManualDownload::State::Kind::saved
        && QFileInfo::exists(existing->state.path)) {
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
    if (item.state.kind != ManualDownload::State::Kind::saved)
        return;
    if (QFileInfo::exists(item.state.path))
        Q_EMIT revealFileRequested(item.state.path);
    else
        update(item.video.id, ManualDownload::State::failed(kMovedOrDeletedMessage));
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

#include "Foundation/WorkerPools.h"

#include <atomic>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace WorkerPools {
namespace {

constexpr int kFileThreads = 4;
constexpr int kDecodingThreads = 2;
constexpr int kArtworkThreads = 2;
constexpr int kPhotoThreads = 1;
// How long quitting waits for each pool, all counted from its start. A copy or
// probe under way mostly ends within moments; one stuck on a file that never
// answers is left to the process's end, which its working file survives.
constexpr int kFilesPatienceMs = 5000;
constexpr int kDecodingPatienceMs = 2000;
// Picture work is abandoned: each stops at its next read, or when the one
// decoder call that reads nothing returns, and then makes its last pass over
// the pixels: moments for a cover decoded small, up to a second or two for the
// largest photo.
constexpr int kArtworkPatienceMs = 1000;
constexpr int kPhotosPatienceMs = 3000;

// Outside Pools, whose mutex and pointer are destroyed as the process ends:
// work left running may still read this.
std::atomic<bool> s_abandoning = false;

struct Pools {
    QMutex lock;
    // Never deleted: a pool thread lets go of its last data only as it exits,
    // which can come after the process has ended, so the threads stay for the
    // process's life and sleep when idle.
    QThreadPool *files = nullptr;
    QThreadPool *decoding = nullptr;
    QThreadPool *artwork = nullptr;
    QThreadPool *photos = nullptr;
    // The application object whose end waits for the pools' work.
    QPointer<QCoreApplication> drainedWith;
};

Pools &pools()
{
    static Pools instance;
    return instance;
}

void waitWhileActive(QThreadPool *pool, QDeadlineTimer deadline)
{
    while (pool && pool->activeThreadCount() > 0 && !deadline.hasExpired())
        QThread::msleep(1);
}

// Runs while the application object goes and still exists: work already
// handed over mostly finishes against a live application, as Qt's own pool's
// does. No file, tool or picture holds the process: what is still running at
// its pool's deadline is left to the process's end.
void drainPools()
{
    s_abandoning = true;
    Pools &all = pools();
    QThreadPool *files = nullptr;
    QThreadPool *decoding = nullptr;
    QThreadPool *artwork = nullptr;
    QThreadPool *photos = nullptr;
    {
        const QMutexLocker locker(&all.lock);
        files = all.files;
        decoding = all.decoding;
        artwork = all.artwork;
        photos = all.photos;
        all.drainedWith = nullptr;
    }
    // The pools work side by side, so their waits overlap.
    const QDeadlineTimer artworkDeadline(kArtworkPatienceMs);
    const QDeadlineTimer photosDeadline(kPhotosPatienceMs);
    const QDeadlineTimer decodingDeadline(kDecodingPatienceMs);
    const QDeadlineTimer filesDeadline(kFilesPatienceMs);
    // Not waitForDone(): it also ends and deletes the pool's threads, whose own
    // exit can then come after the process's.
    waitWhileActive(artwork, artworkDeadline);
    waitWhileActive(photos, photosDeadline);
    waitWhileActive(decoding, decodingDeadline);
    waitWhileActive(files, filesDeadline);
}

QThreadPool *pool(QThreadPool *Pools::*slot, const char *name, int threads)
{
    Pools &all = pools();
    const QMutexLocker locker(&all.lock);
    QCoreApplication *const app = QCoreApplication::instance();
    if (app && all.drainedWith != app) {
        all.drainedWith = app;
        s_abandoning = false;
        qAddPostRoutine(drainPools);
    }
    if (QThreadPool *existing = all.*slot)
        return existing;
    // Owned by no object, so any thread may make it.
    auto *made = new QThreadPool;
    made->setObjectName(QString::fromLatin1(name));
    made->setMaxThreadCount(threads);
    all.*slot = made;
    return made;
}

} // namespace

QThreadPool *files()
{
    return pool(&Pools::files, "Files", kFileThreads);
}

QThreadPool *decoding()
{
    return pool(&Pools::decoding, "Decoding", kDecodingThreads);
}

QThreadPool *artwork()
{
    return pool(&Pools::artwork, "Artwork", kArtworkThreads);
}

QThreadPool *photos()
{
    return pool(&Pools::photos, "Photos", kPhotoThreads);
}

bool abandoning()
{
    return s_abandoning;
}

} // namespace WorkerPools

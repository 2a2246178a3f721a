#include "Platform/WorkerPools.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThreadPool>

namespace WorkerPools {
namespace {

constexpr int kFileThreads = 4;
constexpr int kDecodingThreads = 2;

struct Pools {
    QMutex lock;
    QThreadPool *files = nullptr;
    QThreadPool *decoding = nullptr;
};

Pools &pools()
{
    static Pools instance;
    return instance;
}

// Runs while the application object goes and still exists: work already
// running finishes against a live application, as Qt's own pool's does.
void dropPools()
{
    Pools &all = pools();
    QThreadPool *files = nullptr;
    QThreadPool *decoding = nullptr;
    {
        const QMutexLocker locker(&all.lock);
        files = std::exchange(all.files, nullptr);
        decoding = std::exchange(all.decoding, nullptr);
    }
    delete files;
    delete decoding;
}

QThreadPool *pool(QThreadPool *Pools::*slot, const char *name, int threads)
{
    Pools &all = pools();
    const QMutexLocker locker(&all.lock);
    if (QThreadPool *existing = all.*slot)
        return existing;
    // Owned by no object, so any thread may make it; it is handed to the
    // application's thread and dropped with the application.
    auto *made = new QThreadPool;
    made->setObjectName(QString::fromLatin1(name));
    made->setMaxThreadCount(threads);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        made->moveToThread(app->thread());
        qAddPostRoutine(dropPools);
    }
    all.*slot = made;
    return made;
}

} // namespace

QThreadPool *files() { return pool(&Pools::files, "Files", kFileThreads); }

QThreadPool *decoding() { return pool(&Pools::decoding, "Decoding", kDecodingThreads); }

} // namespace WorkerPools

#include "Platform/WorkerPools.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace WorkerPools {
namespace {

constexpr int kFileThreads = 4;
constexpr int kDecodingThreads = 2;

struct Pools {
    QMutex lock;
    // Never deleted: a pool thread lets go of its last data only as it exits,
    // which can come after the process has ended, so the threads stay for the
    // process's life and sleep when idle.
    QThreadPool *files = nullptr;
    QThreadPool *decoding = nullptr;
    // The application object whose end waits for the pools' work.
    QPointer<QCoreApplication> drainedWith;
};

Pools &pools()
{
    static Pools instance;
    return instance;
}

// Runs while the application object goes and still exists: work already
// handed over finishes against a live application, as Qt's own pool's does.
void drainPools()
{
    Pools &all = pools();
    QThreadPool *files = nullptr;
    QThreadPool *decoding = nullptr;
    {
        const QMutexLocker locker(&all.lock);
        files = all.files;
        decoding = all.decoding;
        all.drainedWith = nullptr;
    }
    // Not waitForDone(): it also ends and deletes the pool's threads, whose own
    // exit can then come after the process's.
    for (QThreadPool *pool : {files, decoding}) {
        while (pool && pool->activeThreadCount() > 0)
            QThread::msleep(1);
    }
}

QThreadPool *pool(QThreadPool *Pools::*slot, const char *name, int threads)
{
    Pools &all = pools();
    const QMutexLocker locker(&all.lock);
    QCoreApplication *const app = QCoreApplication::instance();
    if (app && all.drainedWith != app) {
        all.drainedWith = app;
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

QThreadPool *files() { return pool(&Pools::files, "Files", kFileThreads); }

QThreadPool *decoding() { return pool(&Pools::decoding, "Decoding", kDecodingThreads); }

} // namespace WorkerPools

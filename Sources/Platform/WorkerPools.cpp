#include "Platform/WorkerPools.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

namespace WorkerPools {
namespace {

constexpr int kFileThreads = 4;
constexpr int kDecodingThreads = 2;

QThreadPool *make(const char *name, int threads)
{
    auto *pool = new QThreadPool(QCoreApplication::instance());
    pool->setObjectName(QString::fromLatin1(name));
    pool->setMaxThreadCount(threads);
    return pool;
}

} // namespace

QThreadPool *files()
{
    static QPointer<QThreadPool> pool;
    static QBasicMutex lock;
    const QMutexLocker locker(&lock);
    if (!pool)
        pool = make("Files", kFileThreads);
    return pool;
}

QThreadPool *decoding()
{
    static QPointer<QThreadPool> pool;
    static QBasicMutex lock;
    const QMutexLocker locker(&lock);
    if (!pool)
        pool = make("Decoding", kDecodingThreads);
    return pool;
}

} // namespace WorkerPools

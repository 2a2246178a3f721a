#include "Platform/WorkerPools.h"

#include <QThreadPool>

namespace WorkerPools {
namespace {

constexpr int kFileThreads = 4;
constexpr int kDecodingThreads = 2;

// Owned by no QObject, so any thread may make it first; it waits for its work
// and goes when the process ends.
class Pool final : public QThreadPool
{
public:
    Pool(const char *name, int threads)
    {
        setObjectName(QString::fromLatin1(name));
        setMaxThreadCount(threads);
    }
};

} // namespace

QThreadPool *files()
{
    static Pool pool("Files", kFileThreads);
    return &pool;
}

QThreadPool *decoding()
{
    static Pool pool("Decoding", kDecodingThreads);
    return &pool;
}

} // namespace WorkerPools

#include "Console/ConsoleSettingsWriter.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSettings>
#include <QThreadPool>

namespace {

struct Writer
{
    QMutex mutex;
    QHash<QString, ConsoleSettingsWriter::Encoder> waiting;
    QThreadPool pool;

    Writer()
    {
        pool.setMaxThreadCount(1);
        // An idle thread ends at once: none is left running when the process ends.
        pool.setExpiryTimeout(0);
    }
};

Writer &writer()
{
    static Writer *shared = [] {
        auto *created = new Writer;
        qAddPostRoutine([] { writer().pool.waitForDone(); });
        return created;
    }();
    return *shared;
}

void writeWaiting(const QString &key)
{
    Writer &w = writer();
    ConsoleSettingsWriter::Encoder encode;
    {
        const QMutexLocker lock(&w.mutex);
        if (auto found = w.waiting.find(key); found != w.waiting.end()) {
            encode = std::move(*found);
            w.waiting.erase(found);
        }
    }
    // QSettings objects on two threads are safe: the file is locked while written.
    if (encode)
        QSettings().setValue(key, encode());
}

} // namespace

void ConsoleSettingsWriter::write(const QString &key, Encoder encode)
{
    Writer &w = writer();
    const QMutexLocker lock(&w.mutex);
    const bool queued = w.waiting.contains(key);
    w.waiting.insert(key, std::move(encode));
    // A key already waiting keeps its place in the order and takes the newer value.
    if (!queued)
        w.pool.start([key] { writeWaiting(key); });
}

void ConsoleSettingsWriter::waitForWrites()
{
    writer().pool.waitForDone();
}

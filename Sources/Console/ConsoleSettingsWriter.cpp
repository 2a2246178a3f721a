#include "Console/ConsoleSettingsWriter.h"

#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QStringList>
#include <QThreadPool>

#include "Console/ConsoleSettingsKey.h"

namespace {

struct Writer {
    QMutex mutex;
    QHash<QString, ConsoleSettingsWriter::Encoder> waiting;
    // The keys being encoded and written right now, out of `waiting` but not yet
    // in the file: a removal of matching keys must not miss them.
    QSet<QString> current;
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

QVariant removal()
{
    return QVariant();
}

// The token of an event's key, undoing ConsoleSettingsKey::make(); none for a
// key of no event or one make() cannot have given (no token keeps it).
std::optional<QString> tokenOfEventKey(const QString &key)
{
    for (const QString &prefix : ConsoleSettingsKey::prefixes()) {
        if (!key.startsWith(prefix))
            continue;
        QString token;
        token.reserve(key.size() - prefix.size());
        for (qsizetype i = prefix.size(); i < key.size(); ++i) {
            if (key.at(i) != u'%') {
                token += key.at(i);
                continue;
            }
            const QStringView code = QStringView(key).mid(i, 3);
            if (code == u"%25")
                token += u'%';
            else if (code == u"%2F")
                token += u'/';
            else if (code == u"%5C")
                token += u'\\';
            else
                return std::nullopt;
            i += 2;
        }
        if (ConsoleSettingsKey::make(prefix, token) == key)
            return token;
        return std::nullopt;
    }
    return std::nullopt;
}

// Writes everything that waits in one go: each sync rewrites the whole file,
// so thousands of removals queued at once (the records of events long gone)
// cost one rewrite, not one each.
void writeWaiting()
{
    Writer &w = writer();
    QHash<QString, ConsoleSettingsWriter::Encoder> batch;
    {
        const QMutexLocker lock(&w.mutex);
        batch = std::exchange(w.waiting, {});
        for (auto it = batch.cbegin(); it != batch.cend(); ++it)
            w.current.insert(it.key());
    }
    if (batch.isEmpty())
        return;
    // QSettings objects on two threads are safe: the file is locked while written.
    QSettings settings;
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        const QVariant value = it.value()();
        if (!value.isValid() || ConsoleSettingsWriter::recordBytes(value) > ConsoleSettingsWriter::kMaxRecordBytes)
            settings.remove(it.key());
        else
            settings.setValue(it.key(), value);
    }
    settings.sync();
    const QMutexLocker lock(&w.mutex);
    w.current.clear();
}

// Called with the writer's mutex held.
void enqueue(Writer &w, const QString &key, ConsoleSettingsWriter::Encoder encode)
{
    // A key already waiting takes the newer value; a batch is started only when
    // none waits to be written yet.
    const bool batchQueued = !w.waiting.isEmpty();
    w.waiting.insert(key, std::move(encode));
    if (!batchQueued)
        w.pool.start(writeWaiting);
}

void removeMatching(const std::function<bool(const QString &)> &matches)
{
    Writer &w = writer();
    const QMutexLocker lock(&w.mutex);
    // What is in the file, what waits to be written and what is being written.
    QSet<QString> keys;
    for (const QString &key : QSettings().allKeys())
        keys.insert(key);
    for (auto it = w.waiting.cbegin(); it != w.waiting.cend(); ++it)
        keys.insert(it.key());
    keys.unite(w.current);
    for (const QString &key : std::as_const(keys)) {
        if (matches(key))
            enqueue(w, key, removal);
    }
}

} // namespace

void ConsoleSettingsWriter::write(const QString &key, Encoder encode)
{
    Writer &w = writer();
    const QMutexLocker lock(&w.mutex);
    enqueue(w, key, std::move(encode));
}

void ConsoleSettingsWriter::remove(const QString &key)
{
    write(key, removal);
}

QVariant ConsoleSettingsWriter::read(const QString &key)
{
    waitForWrites();
    const QVariant stored = QSettings().value(key);
    if (stored.isValid() && recordBytes(stored) > kMaxRecordBytes) {
        remove(key);
        return QVariant();
    }
    return stored;
}

void ConsoleSettingsWriter::waitForWrites()
{
    writer().pool.waitForDone();
}

void ConsoleSettingsWriter::removeEvent(const QString &token)
{
    for (const QString &key : ConsoleSettingsKey::eventKeys(token))
        remove(key);
}

void ConsoleSettingsWriter::removeEventsExcept(const QSet<QString> &tokens)
{
    // Each stored key is read back to its token: building every key of a list
    // of thousands of live events would hold up the GUI thread.
    removeMatching([&tokens](const QString &key) {
        if (!ConsoleSettingsKey::isEventKey(key))
            return false;
        const std::optional<QString> token = tokenOfEventKey(key);
        return !token || !tokens.contains(*token);
    });
}

void ConsoleSettingsWriter::removeAllEvents()
{
    removeMatching([](const QString &key) { return ConsoleSettingsKey::isEventKey(key); });
}

qsizetype ConsoleSettingsWriter::recordBytes(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QStringList: {
        qsizetype bytes = 0;
        for (const QString &text : value.toStringList())
            bytes += text.size() * qsizetype(sizeof(QChar));
        return bytes;
    }
    case QMetaType::QString:
        return value.toString().size() * qsizetype(sizeof(QChar));
    default:
        return value.toByteArray().size();
    }
}

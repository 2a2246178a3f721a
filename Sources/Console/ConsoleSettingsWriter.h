#pragma once

#include <functional>

#include <QSet>
#include <QString>
#include <QVariant>

// Writes the console's records to the settings on one background thread:
// writing the settings file costs milliseconds that a poll reply or a count
// change must not spend on the GUI thread. What waits is written together, in
// one rewrite of the file; of the values waiting for one key only the newest is
// written, so the last value given for a key is the one stored. `encode` runs on the writer's thread:
// it must only read values it owns (copies of implicitly shared data are fine).
// Before the application object goes, everything given is written; a reader on
// the GUI thread calls waitForWrites() first to see what was given before.
//
// A record is bounded: one larger than kMaxRecordBytes is refused (its key is
// removed, so no older state stays behind as if it were the last), and read()
// does not hand out one that got into the file some other way. Removals take
// their place in the same order as writes, so a removal given after a write wins.
//
// Owner: the process (one writer, never deleted). Thread: write(), the removals
// and waitForWrites() from any thread; read() from the GUI thread. Cancellation:
// none; a given value or removal is carried out.
class ConsoleSettingsWriter {
public:
    // An encoder returning an invalid QVariant removes the key.
    using Encoder = std::function<QVariant()>;

    // Far above the state of the busiest real event (a few hundred requests take
    // a few hundred kilobytes), far below what would make every write of the
    // settings file slow.
    static constexpr qsizetype kMaxRecordBytes = 1024 * 1024;

    static void write(const QString &key, Encoder encode);
    static void remove(const QString &key);
    // What is stored under `key` once the writes given before are done; invalid
    // when nothing is, or when it is larger than kMaxRecordBytes (it is removed then).
    static QVariant read(const QString &key);
    static void waitForWrites();

    // Every record kept for the event of `token` (ConsoleSettingsKey::eventKeys).
    static void removeEvent(const QString &token);
    // The records of every event but those of `tokens`.
    static void removeEventsExcept(const QSet<QString> &tokens);
    // The records of every event, as after a sign-out.
    static void removeAllEvents();

    // The size a record takes in the settings, as measured against the cap.
    static qsizetype recordBytes(const QVariant &value);
};

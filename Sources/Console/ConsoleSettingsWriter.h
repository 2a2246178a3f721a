#pragma once

#include <functional>

#include <QString>
#include <QVariant>

// Writes the console's records to the settings on one background thread:
// writing the settings file costs milliseconds that a poll reply or a count
// change must not spend on the GUI thread. Writes run in the order given; of
// the values waiting for one key only the newest is written, so the last value
// given for a key is the one stored. `encode` runs on the writer's thread:
// it must only read values it owns (copies of implicitly shared data are fine).
// Before the application object goes, everything given is written; a reader on
// the GUI thread calls waitForWrites() first to see what was given before.
//
// Owner: the process (one writer, never deleted). Thread: write() and
// waitForWrites() from any thread. Cancellation: none; a given value is written.
class ConsoleSettingsWriter
{
public:
    using Encoder = std::function<QVariant()>;

    static void write(const QString &key, Encoder encode);
    static void waitForWrites();
};

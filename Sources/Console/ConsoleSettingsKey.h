#pragma once

#include <QString>

// The settings key of one event's stored record: a fixed prefix followed by the
// console token. QSettings reads "/" and "\" in a key as group separators, so
// those two are percent-encoded, and "%" too, so that no two tokens share a key
// and no token can reach into another group.
class ConsoleSettingsKey
{
public:
    static QString make(const QString &prefix, const QString &token);
};

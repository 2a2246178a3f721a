#pragma once

#include <optional>

#include <QDateTime>
#include <QStringView>

// Reads an internet date-time (RFC 3339): "2025-05-01T20:00:00Z",
// "2025-05-01T20:00:00.250+02:00". Strict on purpose, unlike Qt::ISODate:
// the date, the upper-case 'T', the time with seconds and the zone ('Z' or an
// offset with a colon) are all required; fractional seconds are optional and
// kept to the millisecond. Invalid calendar dates and times (month 13,
// February 30, second 60) give none. The result is in UTC.
std::optional<QDateTime> parseRfc3339(QStringView text);
// The same instant as milliseconds since 1970-01-01T00:00:00Z, without building
// a QDateTime: for comparing many dates at once.
std::optional<qint64> parseRfc3339MSecs(QStringView text);

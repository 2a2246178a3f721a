#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include "Models/Rfc3339.h"

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

} // namespace

TEST(Rfc3339Parsing, AcceptsInternetDateTimesOnly)
{
    struct Case {
        const char *text;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        {"2025-05-01T20:00:00Z", utc(2025, 5, 1, 20, 0, 0)},
        {"2025-05-01T20:00:00.250Z", utc(2025, 5, 1, 20, 0, 0, 250)},
        {"2025-05-01T20:00:00.5Z", utc(2025, 5, 1, 20, 0, 0, 500)},
        {"2025-05-01T20:00:00.123456789Z", utc(2025, 5, 1, 20, 0, 0, 123)},
        {"2025-05-01T22:30:00+02:30", utc(2025, 5, 1, 20, 0, 0)},
        {"2025-05-01T18:00:00-02:00", utc(2025, 5, 1, 20, 0, 0)},
        {"2025-05-01T20:00:00+00:00", utc(2025, 5, 1, 20, 0, 0)},
        {"2025-05-01T20:00:00-00:00", utc(2025, 5, 1, 20, 0, 0)},
        {"2025-01-01T01:00:00.750+02:00", utc(2024, 12, 31, 23, 0, 0, 750)},
        {"2024-02-29T12:00:00Z", utc(2024, 2, 29, 12, 0, 0)},
        {"2000-02-29T12:00:00Z", utc(2000, 2, 29, 12, 0, 0)},
        {"2025-03-01T00:00:00Z", utc(2025, 3, 1, 0, 0, 0)},
        {"2024-12-31T23:30:00-01:00", utc(2025, 1, 1, 0, 30, 0)},
        {"1969-12-31T23:59:59.999Z", utc(1969, 12, 31, 23, 59, 59, 999)},
        {"0001-01-01T00:00:00Z", utc(1, 1, 1, 0, 0, 0)},
        {"9999-12-31T23:59:59.999Z", utc(9999, 12, 31, 23, 59, 59, 999)},
        {"1900-02-29T12:00:00Z", std::nullopt},
        {"2025-04-31T12:00:00Z", std::nullopt},
        {"2025-00-10T12:00:00Z", std::nullopt},
        {"2025-05-00T12:00:00Z", std::nullopt},
        {"", std::nullopt},
        {"2025-05-01", std::nullopt},
        {"2025-05-01T20:00:00", std::nullopt},
        {"2025-05-01T20:00:00.250", std::nullopt},
        {"2025-05-01T20:00Z", std::nullopt},
        {"2025-05-01 20:00:00Z", std::nullopt},
        {"2025-05-01t20:00:00z", std::nullopt},
        {"2025-05-01T20:00:00.Z", std::nullopt},
        {"2025-05-01T20:00:00,5Z", std::nullopt},
        {"2025-05-01T20:00:00+0200", std::nullopt},
        {"2025-05-01T20:00:00+02", std::nullopt},
        {"2025-05-01T20:00:00+24:00", std::nullopt},
        {"2025-05-01T20:00:00+02:60", std::nullopt},
        {"20250501T200000Z", std::nullopt},
        {"2025-5-01T20:00:00Z", std::nullopt},
        {"2025-13-01T20:00:00Z", std::nullopt},
        {"2025-02-30T20:00:00Z", std::nullopt},
        {"2025-02-29T20:00:00Z", std::nullopt},
        {"2025-05-01T24:00:00Z", std::nullopt},
        {"2025-05-01T23:59:60Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {" 2025-05-01T20:00:00Z", std::nullopt},
        {"2025-05-01T20:00:00Z ", std::nullopt},
        {"2025-05-01T20:00:00ZZ", std::nullopt},
        {"\u0662\u0660\u0662\u0665-05-01T20:00:00Z", std::nullopt},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const std::optional<QDateTime> parsed = parseRfc3339(text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        const std::optional<qint64> msecs = parseRfc3339MSecs(text);
        ASSERT_EQ(msecs.has_value(), c.expected.has_value()) << c.text;
        if (parsed) {
            EXPECT_EQ(*msecs, c.expected->toMSecsSinceEpoch()) << c.text;
            EXPECT_EQ(*parsed, *c.expected) << c.text << " gave " << parsed->toString(Qt::ISODateWithMs).toStdString();
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << c.text;
        }
    }
}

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
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected) << c.text << " gave " << parsed->toString(Qt::ISODateWithMs).toStdString();
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << c.text;
        }
    }
}

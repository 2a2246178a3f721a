#include <gtest/gtest.h>

#include <limits>

#include "Models/ConsoleModels.h"
#include "Models/JsonDecoder.h"
#include "Support/ResultTesting.h"

// The number and presence rules, shown on JoinStats: two required integers,
// an optional integer and an optional double.
TEST(JsonDecoderRules, NumbersAndOptionals)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    struct Case {
        const char *json;
        std::optional<JoinStats> expected;
    };
    const Case cases[] = {
        {R"({"joined": 3, "joinedTables": 1})", JoinStats{3, 1, std::nullopt, std::nullopt}},
        {R"({"joined": 3, "joinedTables": 1, "guestCount": null, "rate": null})",
         JoinStats{3, 1, std::nullopt, std::nullopt}},
        {R"({"joined": 3, "joinedTables": 1, "guestCount": 80, "rate": 0.25})", JoinStats{3, 1, 80, 0.25}},
        {R"({"joined": 3, "joinedTables": 1, "rate": 2})", JoinStats{3, 1, std::nullopt, 2.0}},
        {R"({"joined": 3, "joinedTables": 1, "rate": -1e-3})", JoinStats{3, 1, std::nullopt, -0.001}},
        {R"({"joined": 3.0, "joinedTables": 1e2})", JoinStats{3, 100, std::nullopt, std::nullopt}},
        {R"({"joined": -0, "joinedTables": -7})", JoinStats{0, -7, std::nullopt, std::nullopt}},
        {R"({"joined": 9007199254740993, "joinedTables": 1})",
         JoinStats{Q_INT64_C(9007199254740993), 1, std::nullopt, std::nullopt}},
        {R"({"joined": 9223372036854775807, "joinedTables": -9223372036854775808})",
         JoinStats{kMax, kMin, std::nullopt, std::nullopt}},
        {R"({"joined": 1, "joinedTables": 1, "unknown": {"deep": [1, 2]}})",
         JoinStats{1, 1, std::nullopt, std::nullopt}},
        {R"({"joined": 1.5, "joinedTables": 1})", std::nullopt},
        {R"({"joined": 1, "joinedTables": 1, "guestCount": 0.5})", std::nullopt},
        {R"({"joined": 9223372036854775808, "joinedTables": 1})", std::nullopt},
        {R"({"joined": 1e19, "joinedTables": 1})", std::nullopt},
        {R"({"joined": "1", "joinedTables": 1})", std::nullopt},
        {R"({"joined": true, "joinedTables": 1})", std::nullopt},
        {R"({"joined": null, "joinedTables": 1})", std::nullopt},
        {R"({"joinedTables": 1})", std::nullopt},
        {R"({"joined": 1, "joinedTables": 1, "rate": "0.5"})", std::nullopt},
        {R"({"joined": 1, "joinedTables": 1, "guestCount": []})", std::nullopt},
        {R"([{"joined": 1, "joinedTables": 1}])", std::nullopt},
        {R"({"joined": 1, "joinedTables": 1)", std::nullopt},
        {"", std::nullopt},
        {"42", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto decoded = decodeJSON<JoinStats>(QByteArray(c.json));
        EXPECT_EQ(valueOf(decoded), c.expected) << c.json << " -> " << errorOf(decoded).toStdString();
        if (!c.expected) {
            EXPECT_FALSE(errorOf(decoded).isEmpty()) << c.json;
        }
    }
}

TEST(JsonDecoderRules, ListsFailAsAWhole)
{
    const QByteArray good = R"([{"genre": "Disco", "count": 2, "tables": ["1"], "untabled": 0},
                               {"genre": "Funk", "count": 1, "tables": [], "untabled": 1}])";
    const auto tallies = decodeJSON<QList<GenreTally>>(good);
    ASSERT_TRUE(tallies);
    EXPECT_EQ(tallies.value(), (QList<GenreTally>{{"Disco", 2, {"1"}, 0}, {"Funk", 1, {}, 1}}));

    struct Case {
        const char *json;
        const char *errorStart;
    };
    const Case cases[] = {
        {R"([{"genre": "Disco", "count": 2, "tables": [], "untabled": 0}, {"genre": "Funk"}])", "[1].count: "},
        {R"([{"genre": "Disco", "count": 2, "tables": ["1", 2], "untabled": 0}])", "[0].tables[1]: "},
        {R"([{"genre": "Disco", "count": 2, "tables": [], "untabled": 0}, 7])", "[1]: "},
        {R"({"genre": "Disco"})", "expected an array"},
    };
    for (const Case &c : cases) {
        const auto decoded = decodeJSON<QList<GenreTally>>(QByteArray(c.json));
        const QString error = errorOf(decoded);
        EXPECT_FALSE(decoded) << c.json;
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.errorStart))) << c.json << " -> " << error.toStdString();
    }
}

TEST(JsonDecoderRules, NestedErrorsNameTheirPath)
{
    const QByteArray json = R"({"totalVoters": 1, "tablesReporting": 1, "tallies": [], "syncedAt": 1,
                               "joins": {"joined": 1, "joinedTables": 1, "guestCount": 2.5}})";
    const auto decoded = decodeJSON<ConsolePayload>(json);
    const QString error = errorOf(decoded);
    EXPECT_FALSE(decoded);
    EXPECT_TRUE(error.startsWith(QStringLiteral("joins.guestCount: "))) << error.toStdString();
}

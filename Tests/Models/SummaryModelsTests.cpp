#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "Models/JsonDecoder.h"
#include "Support/ResultTesting.h"
#include "Models/SummaryModels.h"
#include "JsonFixtures.h"

using namespace JsonFixtures;

namespace {

const char kSummary[] = R"({
  "eventName": "Wedding", "code": "ABCD",
  "joins": {"joined": 64, "joinedTables": 11, "guestCount": 140, "rate": 0.46},
  "summary": {
    "votes": 210, "votingTables": 10, "requestCount": 88, "distinctTracks": 51,
    "played": 30, "approved": 12, "skipped": 9, "undecided": 37,
    "topTracks": [
      {"title": "September", "artist": "EWF", "requests": 9, "state": "played"},
      {"title": "Valerie", "artist": "Amy", "requests": 7, "state": "approved"}
    ],
    "joinedTables": ["1", "2", "5"]
  },
  "room": {"totalVoters": 60, "tablesReporting": 10, "syncedAt": 1714593600,
           "tallies": [{"genre": "Disco", "count": 40, "tables": ["1"], "untabled": 3}]},
  "payouts": {"tipTaps": 14, "feedback": [
    {"body": "Great set!", "createdAt": "2025-05-01T23:10:00Z"},
    {"body": "More ABBA", "createdAt": "2025-05-01T23:40:00Z"}
  ]},
  "tableCount": 12,
  "silentTables": ["7"]
})";

} // namespace

TEST(SummaryDecoding, ReadsTheWholeSummary)
{
    const auto summary = decodeJSON<SummaryPayload>(QByteArray(kSummary));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->eventName, QStringLiteral("Wedding"));
    EXPECT_EQ(summary->joins, (JoinStats{64, 11, 140, 0.46}));
    EXPECT_EQ(summary->summary.undecided, 37);
    ASSERT_EQ(summary->summary.topTracks.size(), 2);
    EXPECT_EQ(summary->summary.topTracks[1], (TopTrack{"Valerie", "Amy", 7, QueueCard::State::approved}));
    EXPECT_EQ(summary->summary.joinedTables, (QStringList{"1", "2", "5"}));
    EXPECT_EQ(summary->room.tallies, (QList<GenreTally>{{"Disco", 40, {"1"}, 3}}));
    EXPECT_EQ(summary->payouts.tipTaps, 14);
    EXPECT_EQ(summary->payouts.feedback[0], (FeedbackNote{"Great set!", "2025-05-01T23:10:00Z"}));
    EXPECT_EQ(summary->tableCount, 12);
    EXPECT_EQ(summary->silentTables, QStringList{"7"});
}

TEST(SummaryDecoding, FixtureVariants)
{
    struct Case {
        const char *name;
        const char *path;
        std::optional<QJsonValue> value;
        bool decodes;
    };
    const Case cases[] = {
        {"empty top tracks", "summary/topTracks", QJsonArray{}, true},
        {"empty feedback", "payouts/feedback", QJsonArray{}, true},
        {"empty silent tables", "silentTables", QJsonArray{}, true},
        {"empty joined tables", "summary/joinedTables", QJsonArray{}, true},
        {"empty tallies", "room/tallies", QJsonArray{}, true},
        {"no guestCount", "joins/guestCount", removed, true},
        {"null rate", "joins/rate", QJsonValue(QJsonValue::Null), true},
        {"skipped top track", "summary/topTracks/0/state", QJsonValue("skipped"), true},
        {"extra key", "payouts/tipTotal", QJsonValue(99.5), true},
        {"unknown top track state", "summary/topTracks/1/state", QJsonValue("rejected"), false},
        {"payouts missing", "payouts", removed, false},
        {"tipTaps missing", "payouts/tipTaps", removed, false},
        {"fractional tableCount", "tableCount", QJsonValue(2.5), false},
        {"fractional played count", "summary/played", QJsonValue(30.5), false},
        {"null event name", "eventName", QJsonValue(QJsonValue::Null), false},
        {"null joined tables", "summary/joinedTables", QJsonValue(QJsonValue::Null), false},
        {"room syncedAt missing", "room/syncedAt", removed, false},
        {"feedback note without body", "payouts/feedback/1/body", removed, false},
        {"joins missing", "joins", removed, false},
        {"top track requests as text", "summary/topTracks/0/requests", QJsonValue("9"), false},
    };
    const QJsonObject base = parseObject(kSummary);
    for (const Case &c : cases) {
        const auto summary = decodeJSON<SummaryPayload>(changed(base, c.path, c.value));
        EXPECT_EQ(summary.ok(), c.decodes) << c.name << ": " << errorOf(summary).toStdString();
    }

    const auto bare =
        decodeJSON<SummaryPayload>(changed(base, "joins", QJsonObject{{"joined", 0}, {"joinedTables", 0}}));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->joins.guestCount);
    EXPECT_FALSE(bare->joins.rate);
}

// A note keeps the lines its guest wrote, each break as "\n", with no spaces
// before one and at most one blank line in a row; cleaning it again changes nothing.
TEST(SummaryDecoding, NotesKeepTheirLines)
{
    const struct {
        const char *name;
        QString body;
        QString shown;
    } cases[] = {
        {"every kind of break", QStringLiteral("a\r\nb\rc\u2028d\u2029e"), QStringLiteral("a\nb\nc\nd\ne")},
        {"spaces before a break go, indents stay", QStringLiteral("Thanks \t\n  for the set"),
         QStringLiteral("Thanks\n  for the set")},
        {"one blank line at most", QStringLiteral("Hi\n\n\n \n\r\n\nBye"), QStringLiteral("Hi\n\nBye")},
        {"breaks at either end go", QStringLiteral("\n \r\nHi\n\n "), QStringLiteral("Hi")},
        {"only breaks", QStringLiteral("\n\n\u2029"), QString()},
        {"a joiner before a break joins nothing", QStringLiteral("\U0001F468\u200D\n\U0001F469"),
         QStringLiteral("\U0001F468\n\U0001F469")},
        {"other vertical controls go", QStringLiteral("a\u000Bb\u000Cc\u0085d"), QStringLiteral("abcd")},
    };
    const QJsonObject base = parseObject(kSummary);
    for (const auto &c : cases) {
        const auto summary = decodeJSON<SummaryPayload>(changed(base, "payouts/feedback/0/body", QJsonValue(c.body)));
        ASSERT_TRUE(summary) << c.name;
        const QString &body = summary->payouts.feedback[0].body;
        EXPECT_EQ(body, c.shown) << c.name;
        EXPECT_EQ(GuestText::note(body), body) << c.name;
    }
}

TEST(SummaryEquality, FeedbackOrderMatters)
{
    const auto summary = decodeJSON<SummaryPayload>(QByteArray(kSummary));
    ASSERT_TRUE(summary);
    EXPECT_EQ(decodeJSON<SummaryPayload>(QByteArray(kSummary)), summary);
    EXPECT_EQ(qHash(decodeJSON<SummaryPayload>(QByteArray(kSummary)).value()), qHash(summary.value()));

    SummaryPayload swapped = summary.value();
    swapped.payouts.feedback.swapItemsAt(0, 1);
    EXPECT_NE(swapped, summary.value());
}

TEST(SummaryDecoding, GuestTextsAreCleanedAndBounded)
{
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char *name;
        const char *path;
        QString value;
        QString (*read)(const SummaryPayload &);
        QString expected;
    };
    const Case cases[] = {
        {"a note keeps its lines, loses its controls", "payouts/feedback/0/body",
         QStringLiteral("Great\nset!\u202E <3"), [](const SummaryPayload &s) { return s.payouts.feedback[0].body; },
         QStringLiteral("Great\nset! <3")},
        {"a long note is cut", "payouts/feedback/1/body", QString(100'000, u'n'),
         [](const SummaryPayload &s) { return s.payouts.feedback[1].body; },
         QString(GuestText::kMaxNote - 1, u'n') + ellipsis},
        {"a top track's title", "summary/topTracks/0/title", QString(100'000, u't'),
         [](const SummaryPayload &s) { return s.summary.topTracks[0].title; },
         QString(GuestText::kMaxTitle - 1, u't') + ellipsis},
        {"a top track's artist", "summary/topTracks/1/artist", QString::fromUtf16(u"A\0my\u202E", 5),
         [](const SummaryPayload &s) { return s.summary.topTracks[1].artist; }, QStringLiteral("Amy")},
        {"the event's name", "eventName", QStringLiteral("Wed\u2067ding"),
         [](const SummaryPayload &s) { return s.eventName; }, QStringLiteral("Wedding")},
        {"the event's code", "code", QStringLiteral("\u202E") + QString(600'000, u'W'),
         [](const SummaryPayload &s) { return s.code; }, QString(GuestText::kMaxCode - 1, u'W') + ellipsis},
        {"a blank top track", "summary/topTracks/0/title", QStringLiteral(" \u200B "),
         [](const SummaryPayload &s) { return s.summary.topTracks[0].title; }, GuestText::kUntitled},
        {"a silent table", "silentTables/0", QStringLiteral("7\u202E"),
         [](const SummaryPayload &s) { return s.silentTables[0]; }, QStringLiteral("7")},
    };
    const QJsonObject base = parseObject(kSummary);
    for (const Case &c : cases) {
        const auto summary = decodeJSON<SummaryPayload>(changed(base, c.path, QJsonValue(c.value)));
        ASSERT_TRUE(summary) << c.name;
        EXPECT_EQ(c.read(summary.value()), c.expected) << c.name;
    }
}

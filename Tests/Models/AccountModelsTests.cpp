/*
 * Feeds JSON text to decodeJSON for event lists, profiles and sign-in replies, then checks which
 * shapes are accepted and what values come out. The table tests for events and profiles start from
 * one valid fixture, change a single value at a slash-separated path and decode the result, so a
 * wrong outcome points at that one value. Other tests build values directly to check expiry
 * against a given time, the identity of review links, and the exact text sent back to the service.
 * Nothing is shared between tests except the constant fixtures.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Models/AccountModels.h"
#include "Models/JsonDecoder.h"
#include "Support/ResultTesting.h"
#include "JsonFixtures.h"

using namespace JsonFixtures;

namespace {

// Tests address these events by index, so their order matters. The first has fractional seconds in
// createdAt and none in expiresAt; the second has an empty expiry and an unknown "venue" key, so
// the plain decode also covers both of those.
const char kSessions[] = R"([
  {"id": "s1", "eventName": "Wedding", "code": "ABCD", "consoleToken": "tok-1", "mode": "dancing",
   "qrMode": "per_table", "createdAt": "2025-05-01T18:00:00.250Z", "expiresAt": "2025-05-02T02:00:00Z"},
  {"id": "s2", "eventName": "Gala", "code": "EFGH", "consoleToken": "tok-2", "mode": "dinner",
   "qrMode": "single", "createdAt": "2025-04-01T18:00:00Z", "expiresAt": "", "venue": "ignored"}
])";

// Every field is filled in, so a case can remove or spoil one while the rest stays valid. Paths
// such as "reviewLinks/0/url" need at least one link here.
const char kProfile[] = R"({
  "displayName": "DJ Nova", "instagram": "nova", "website": "https://nova.example",
  "tipLink": "https://tip.example/nova", "tipHandle": "@nova", "tipPrompt": true,
  "reviewLinks": [{"label": "Reviews", "url": "https://reviews.example/nova"}]
})";

// A syntax slip in the fixture would not be reported here: fromJson would give a null document and
// array() an empty list.
QJsonArray sessionsArray()
{
    return QJsonDocument::fromJson(QByteArray(kSessions)).array();
}

// Path parts are array indexes or object keys: "1/qrMode" reaches the qrMode of the second event.
// Passing `removed` as the value takes the key out instead of replacing it.
QByteArray sessionsChanged(const char *path, const std::optional<QJsonValue> &value)
{
    return bytes(changedAt(sessionsArray(), QString::fromLatin1(path).split(u'/'), value).toArray());
}

// Only the mode and the expiry vary, as the status tests depend on nothing else. The fields are
// filled by position, so reordering SessionSummary's members means changing this and the expected
// value in DecodesTheEventList.
SessionSummary event(SessionMode mode, const char *expiresAt)
{
    return SessionSummary{
        "s", "Party", "CODE", "tok", mode, QrMode::single, "2025-05-01T18:00:00Z", QString::fromUtf8(expiresAt)};
}

} // namespace

TEST(SessionSummaryDecoding, DecodesTheEventList)
{
    const auto sessions = decodeJSON<QList<SessionSummary>>(QByteArray(kSessions));
    ASSERT_TRUE(sessions);
    // Fatal, because the checks below index both elements.
    ASSERT_EQ(sessions->size(), 2);
    const SessionSummary expected{"s1",
                                  "Wedding",
                                  "ABCD",
                                  "tok-1",
                                  SessionMode::dancing,
                                  QrMode::perTable,
                                  "2025-05-01T18:00:00.250Z",
                                  "2025-05-02T02:00:00Z"};
    // Compares the whole struct, with both times still as the text that was received; they are
    // parsed only when createdDate() or expiresDate() is called.
    EXPECT_EQ(sessions->at(0), expected);
    EXPECT_EQ(sessions->at(1).mode, SessionMode::dinner);
    EXPECT_EQ(sessions->at(1).qrMode, QrMode::single);
    // A creation time with fractional seconds and an expiry without both read.
    EXPECT_EQ(sessions->at(0).createdDate(), QDateTime(QDate(2025, 5, 1), QTime(18, 0, 0, 250), Qt::UTC));
    EXPECT_EQ(sessions->at(0).expiresDate(), QDateTime(QDate(2025, 5, 2), QTime(2, 0), Qt::UTC));
    // An unreadable expiry is no decoding failure.
    EXPECT_FALSE(sessions->at(1).expiresDate());
}

TEST(SessionSummaryDecoding, OneBadEventFailsTheWholeList)
{
    struct Case {
        const char *name;
        const char *path;
        std::optional<QJsonValue> value;
        bool decodes;
    };
    // Fields must be present and of the right type, but the content of a time is not checked while
    // decoding: "yesterday" passes as a string where a null expiry fails. The enum texts are
    // checked, so an unknown mode is an error and not a default.
    const Case cases[] = {
        {"qrMode case name instead of value", "1/qrMode", QJsonValue("perTable"), false},
        {"unknown room mode", "0/mode", QJsonValue("party"), false},
        {"missing console token", "1/consoleToken", removed, false},
        {"null expiry", "0/expiresAt", QJsonValue(QJsonValue::Null), false},
        {"id as number", "0/id", QJsonValue(1), false},
        {"event not an object", "1", QJsonValue("s2"), false},
        {"extra key", "0/extra", QJsonValue(true), true},
        {"unparseable created time", "0/createdAt", QJsonValue("yesterday"), true},
    };
    for (const Case &c : cases) {
        const auto sessions = decodeJSON<QList<SessionSummary>>(sessionsChanged(c.path, c.value));
        EXPECT_EQ(sessions.ok(), c.decodes) << c.name << ": " << errorOf(sessions).toStdString();
    }
    // An empty list is a valid result, distinct from a failure, while a list wrapped in an object
    // is refused.
    EXPECT_TRUE(decodeJSON<QList<SessionSummary>>("[]").value().isEmpty());
    EXPECT_FALSE(decodeJSON<QList<SessionSummary>>(R"({"sessions": []})"));
}

// The code is shown in the event's row and the console and becomes the guest
// link: cleaned and bounded as the event's name is, so it can neither reorder
// the row nor push its buttons out.
TEST(SessionSummaryDecoding, TheCodeIsCleanedAndBounded)
{
    // A single QChar, so it takes up one place of the length limit.
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char *name;
        QString code;
        QString shown;
    };
    // In the third case the newline turns into a space while the NUL and the zero-width space
    // vanish, giving "A BCD". In the last, the override is dropped without using up a place, and
    // kMaxCode - 1 letters plus the ellipsis make exactly kMaxCode characters.
    const Case cases[] = {
        {"a real code is kept", QStringLiteral("K7M2QX"), QStringLiteral("K7M2QX")},
        {"an override cannot reverse the row", QStringLiteral("AB\u202ECD"), QStringLiteral("ABCD")},
        {"controls and invisible characters go", QStringLiteral("A\nB\u0000C\u200BD"), QStringLiteral("A BCD")},
        {"the longest kept whole", QString(GuestText::kMaxCode, u'C'), QString(GuestText::kMaxCode, u'C')},
        {"600,000 characters with an override are cut", QStringLiteral("\u202E") + QString(600'000, u'W'),
         QString(GuestText::kMaxCode - 1, u'W') + ellipsis},
    };
    for (const Case &c : cases) {
        const auto sessions = decodeJSON<QList<SessionSummary>>(sessionsChanged("0/code", QJsonValue(c.code)));
        ASSERT_TRUE(sessions) << c.name;
        EXPECT_EQ(sessions->at(0).code, c.shown) << c.name;
        // The neighbouring event must come through unchanged.
        EXPECT_EQ(sessions->at(1).code, QStringLiteral("EFGH")) << c.name;
    }
}

TEST(SessionSummaryStatus, LiveAndLabelAtAGivenTime)
{
    // The fixed "now" for the whole table is 20:00 UTC, passed in so that the real clock plays no
    // part.
    const QDateTime now(QDate(2025, 5, 1), QTime(20, 0), Qt::UTC);
    struct Case {
        SessionMode mode;
        const char *expiresAt;
        bool live;
        const char *label;
    };
    // An event is live only while its expiry is strictly later than now: one millisecond after
    // 20:00 is live, 20:00 itself is finished. Offsets are honoured, so 22:01+02:00 is 20:01 UTC
    // and live. An expiry that is empty, lacks a time or lacks a zone counts as finished even when
    // it names the year 2099. Once finished, the label no longer depends on the mode.
    const Case cases[] = {
        {SessionMode::paused, "2025-05-01T20:01:00Z", true, "Paused"},
        {SessionMode::dancing, "2025-05-01T20:01:00Z", true, "Dance floor"},
        {SessionMode::dinner, "2025-05-01T20:01:00Z", true, "Dinner"},
        {SessionMode::dancing, "2025-05-01T20:00:00.001Z", true, "Dance floor"},
        {SessionMode::dancing, "2025-05-01T22:01:00+02:00", true, "Dance floor"},
        {SessionMode::paused, "2025-05-01T19:59:00Z", false, "Finished"},
        {SessionMode::dancing, "2025-05-01T19:59:00Z", false, "Finished"},
        {SessionMode::dinner, "2025-05-01T19:59:00Z", false, "Finished"},
        {SessionMode::dancing, "2025-05-01T20:00:00Z", false, "Finished"},
        {SessionMode::dancing, "2025-05-01T22:00:00+02:00", false, "Finished"},
        {SessionMode::dancing, "", false, "Finished"},
        {SessionMode::dancing, "2099-01-01", false, "Finished"},
        {SessionMode::paused, "2099-01-01T00:00:00", false, "Finished"},
    };
    for (const Case &c : cases) {
        const SessionSummary summary = event(c.mode, c.expiresAt);
        EXPECT_EQ(summary.isLive(now), c.live) << c.expiresAt;
        EXPECT_EQ(summary.statusLabel(now), QString::fromUtf8(c.label)) << c.expiresAt;
    }
}

TEST(SessionSummaryStatus, ReadsTheClockOnEveryCall)
{
    // Without an argument the current time is used, so the expiries lie centuries ahead or decades
    // back to keep the outcome independent of the day the test runs.
    EXPECT_TRUE(event(SessionMode::paused, "2999-01-01T00:00:00Z").isLive());
    EXPECT_EQ(event(SessionMode::paused, "2999-01-01T00:00:00Z").statusLabel(), QStringLiteral("Paused"));
    EXPECT_FALSE(event(SessionMode::paused, "2000-01-01T00:00:00Z").isLive());
    EXPECT_EQ(event(SessionMode::paused, "2000-01-01T00:00:00Z").statusLabel(), QStringLiteral("Finished"));
}

TEST(ProfileDecoding, OptionalTextsAndRequiredFields)
{
    const QJsonObject base = parseObject(kProfile);
    struct Case {
        const char *name;
        const char *path;
        std::optional<QJsonValue> value;
        bool decodes;
    };
    // The optional texts may be absent or null, but a value of the wrong type still fails the
    // whole profile. tipPrompt and reviewLinks must be present, and a number is not taken for a
    // boolean.
    const Case cases[] = {
        {"full profile", "tipPrompt", QJsonValue(true), true},
        {"no display name", "displayName", removed, true},
        {"null website", "website", QJsonValue(QJsonValue::Null), true},
        {"tipPrompt missing", "tipPrompt", removed, false},
        {"tipPrompt as number", "tipPrompt", QJsonValue(1), false},
        {"reviewLinks missing", "reviewLinks", removed, false},
        {"review link without url", "reviewLinks/0/url", removed, false},
        {"review link with null label", "reviewLinks/0/label", QJsonValue(QJsonValue::Null), false},
        {"instagram as number", "instagram", QJsonValue(5), false},
    };
    for (const Case &c : cases) {
        const auto profile = decodeJSON<ProfilePayload>(changed(base, c.path, c.value));
        EXPECT_EQ(profile.ok(), c.decodes) << c.name;
    }

    // The smallest profile that decodes: just the two required fields.
    const auto bare = decodeJSON<ProfilePayload>(R"({"tipPrompt": false, "reviewLinks": []})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare.value(), ProfilePayload::empty());
    // Tests presence, not content: an absent text must stay unset and not become an empty string.
    EXPECT_FALSE(bare->displayName || bare->instagram || bare->website || bare->tipLink || bare->tipHandle);

    const auto full = decodeJSON<ProfilePayload>(QByteArray(kProfile));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->displayName, QStringLiteral("DJ Nova"));
    EXPECT_EQ(full->tipHandle, QStringLiteral("@nova"));
    EXPECT_TRUE(full->tipPrompt);
    ASSERT_EQ(full->reviewLinks.size(), 1);
    EXPECT_EQ(full->reviewLinks[0].label, QStringLiteral("Reviews"));
    EXPECT_EQ(full->reviewLinks[0].url, QStringLiteral("https://reviews.example/nova"));
}

TEST(ReviewLinkIdentity, EveryDecodeMakesNewIdentities)
{
    const auto first = decodeJSON<ProfilePayload>(QByteArray(kProfile));
    const auto second = decodeJSON<ProfilePayload>(QByteArray(kProfile));
    ASSERT_TRUE(first && second);
    // The JSON carries no id, so each link is given one as it is decoded.
    EXPECT_FALSE(first->reviewLinks[0].id.isNull());
    EXPECT_NE(first->reviewLinks[0].id, second->reviewLinks[0].id);
    // Link ids take part in equality, so two decodes of the same bytes differ as soon as the
    // profile holds a link. Comparing profiles to detect a change has to allow for that.
    EXPECT_NE(first.value(), second.value());

    const QByteArray noLinks = R"({"displayName": "DJ", "tipPrompt": true, "reviewLinks": []})";
    // With no links there is no fresh id, and equal bytes give equal profiles.
    EXPECT_EQ(decodeJSON<ProfilePayload>(noLinks), decodeJSON<ProfilePayload>(noLinks));

    const ReviewLink made = ReviewLink::create(QStringLiteral("Reviews"), QStringLiteral("https://r"));
    const ReviewLink again = ReviewLink::create(QStringLiteral("Reviews"), QStringLiteral("https://r"));
    EXPECT_NE(made, again);
    const ReviewLink copy = made;
    // A copy keeps the id, so it equals its source, and equal values must hash alike to work as
    // keys in QHash or QSet.
    EXPECT_EQ(copy, made);
    EXPECT_EQ(qHash(copy), qHash(made));
}

TEST(ReviewLinkEncoding, SendsOnlyLabelAndUrl)
{
    const QList<ReviewLink> links{
        ReviewLink::create(QStringLiteral("Reviews"), QStringLiteral("https://r.example/a?b=1&c")),
        ReviewLink::create(QStringLiteral("Café \"Blue\""), QStringLiteral("https://c"))};
    // The id stays local and must not appear among the keys sent.
    EXPECT_EQ(links[0].encode().keys(), (QStringList{"label", "url"}));
    // Compared byte for byte: slashes and the ampersand stay as they are, the quotes are escaped,
    // and the accented letter goes out as plain UTF-8.
    EXPECT_EQ(ReviewLink::encodeList(links), QByteArray(R"([{"label":"Reviews","url":"https://r.example/a?b=1&c"},)"
                                                        R"({"label":"Café \"Blue\"","url":"https://c"}])"));
    EXPECT_EQ(ReviewLink::encodeList({}), QByteArray("[]"));
}

TEST(SignInReplies, RequiredFieldsTellResultsFromErrors)
{
    struct Case {
        const char *json;
        std::optional<RequestCodeResult> expected;
    };
    // An error body is told apart by lacking "sent", which makes decoding fail. A "sent" of false
    // is still a proper result. The dev fields may be missing or null, but a numeric devCode
    // spoils the whole reply.
    const Case requestCases[] = {
        {R"({"sent": true})", RequestCodeResult{true, std::nullopt, std::nullopt}},
        {R"({"sent": true, "devCode": "123456", "devDeepLink": null})",
         RequestCodeResult{true, QStringLiteral("123456"), std::nullopt}},
        {R"({"sent": false, "devDeepLink": "cratewise://x"})",
         RequestCodeResult{false, std::nullopt, QStringLiteral("cratewise://x")}},
        {R"({"error": "rate_limited", "message": "Slow down"})", std::nullopt},
        {R"({"sent": "yes"})", std::nullopt},
        {R"({"sent": true, "devCode": 123456})", std::nullopt},
        {"not json", std::nullopt},
    };
    // valueOf gives nullopt for a failed decode, so one comparison covers both the accepted and
    // the refused replies.
    for (const Case &c : requestCases)
        EXPECT_EQ(valueOf(decodeJSON<RequestCodeResult>(QByteArray(c.json))), c.expected) << c.json;

    struct VerifyCase {
        const char *json;
        std::optional<VerifyCodeResult> expected;
    };
    // Both flags are required, so a reply with just one of them is a failure and is not filled in
    // with a default.
    const VerifyCase verifyCases[] = {
        {R"({"ok": true, "needsName": true})", VerifyCodeResult{true, true}},
        {R"({"ok": false, "needsName": false})", VerifyCodeResult{false, false}},
        {R"({"ok": true})", std::nullopt},
        {R"({"needsName": false, "error": "bad code"})", std::nullopt},
    };
    for (const VerifyCase &c : verifyCases)
        EXPECT_EQ(valueOf(decodeJSON<VerifyCodeResult>(QByteArray(c.json))), c.expected) << c.json;
}

TEST(QrModeWire, UsesTheServiceTexts)
{
    EXPECT_EQ(toWireValue(QrMode::perTable), QStringLiteral("per_table"));
    EXPECT_EQ(toWireValue(QrMode::single), QStringLiteral("single"));
    EXPECT_EQ(qrModeFromWire(u"per_table"), QrMode::perTable);
    EXPECT_EQ(qrModeFromWire(u"single"), QrMode::single);
    // The C++ enumerator's spelling is not a wire text and gives no value.
    EXPECT_FALSE(qrModeFromWire(u"perTable"));
}

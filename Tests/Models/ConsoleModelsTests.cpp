/*
 * Decodes a JSON fixture into the console records, encodes them back and compares the results.
 * Tests edit the fixture at a path with `changed`, decode the bytes, then check fields, the error
 * text or a second decoding. Round trips compare payloads rather than bytes, because `encode()`
 * leaves out absent optionals. The later tests put oversized, invisible or direction-changing text
 * into guest fields and check what decoding leaves of it, and that decoding the encoded result
 * alters nothing further. The fixture is constant and each test parses its own copy, so the tests
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "Audio/AudioNaming.h"
#include "Models/ConsoleModels.h"
#include "Models/JsonDecoder.h"
#include "Support/ResultTesting.h"
#include "JsonFixtures.h"

using namespace JsonFixtures;

namespace {

// Tests depend on this text by path and by literal value: `ReadsEveryField` repeats its values,
// and the 64-bit test searches for `"totalVoters":42` and `"guestCount":120`. The queued card has
// an artwork URL and the pending card has none, which covers both forms of that optional.
const char kPayload[] = R"({
  "totalVoters": 42,
  "tablesReporting": 7,
  "tallies": [
    {"genre": "Disco", "count": 12, "tables": ["1", "4"], "untabled": 2},
    {"genre": "House", "count": 9, "tables": [], "untabled": 0}
  ],
  "syncedAt": 1714593600.25,
  "joins": {"joined": 58, "joinedTables": 9, "guestCount": 120, "rate": 0.48},
  "mode": "dancing",
  "autoAdvanceAt": "2025-05-01T21:00:00Z",
  "queue": [
    {"trackKey": "dQw4w9WgXcQ", "title": "Never", "artist": "Rick", "artworkUrl": "https://img/1.jpg",
     "requests": 3, "score": 0.8, "tables": ["2"], "untabled": 1, "state": "approved",
     "pinned": false, "firstRequestedAt": "2025-05-01T19:59:59Z"}
  ],
  "pending": [
    {"trackKey": "https://youtu.be/abc", "title": "Song", "artist": "Band",
     "requests": 1, "score": 0.1, "tables": [], "untabled": 1, "state": "pending",
     "pinned": true, "firstRequestedAt": "2025-05-01T20:00:00.500Z"}
  ]
})";

// Calls `value()` without checking the result, so it suits only tests for which the untouched
// fixture has to decode. Each call parses again, which lets the equality test compare two separate
// decodings.
ConsolePayload decodedFixture()
{
    return decodeJSON<ConsolePayload>(QByteArray(kPayload)).value();
}

} // namespace

TEST(ConsolePayloadDecoding, ReadsEveryField)
{
    const ConsolePayload payload = decodedFixture();
    EXPECT_EQ(payload.totalVoters, 42);
    EXPECT_EQ(payload.tablesReporting, 7);
    // The size checks are ASSERTs because the lines after them index the lists.
    ASSERT_EQ(payload.tallies.size(), 2);
    EXPECT_EQ(payload.tallies[0], (GenreTally{"Disco", 12, {"1", "4"}, 2}));
    EXPECT_DOUBLE_EQ(payload.syncedAt, 1714593600.25);
    // 0.48 has no exact binary form, yet exact equality holds because the JSON text and the C++
    // literal round to the same double.
    EXPECT_EQ(payload.joins, (JoinStats{58, 9, 120, 0.48}));
    EXPECT_EQ(payload.mode, SessionMode::dancing);
    EXPECT_EQ(payload.autoAdvanceAt, QStringLiteral("2025-05-01T21:00:00Z"));
    ASSERT_EQ(payload.queue.size(), 1);
    const QueueCard expected{"dQw4w9WgXcQ",
                             "Never",
                             "Rick",
                             QStringLiteral("https://img/1.jpg"),
                             3,
                             0.8,
                             {"2"},
                             1,
                             QueueCard::State::approved,
                             false,
                             "2025-05-01T19:59:59Z"};
    EXPECT_EQ(payload.queue[0], expected);
    EXPECT_EQ(payload.queue[0].id(), QStringLiteral("dQw4w9WgXcQ"));
    ASSERT_EQ(payload.pending.size(), 1);
    EXPECT_FALSE(payload.pending[0].artworkUrl.has_value());
    EXPECT_TRUE(payload.pending[0].pinned);
}

TEST(ConsolePayloadDecoding, FixtureVariants)
{
    // `path` separates steps with slashes, and a number indexes an array: `queue/0/state` is the
    // state of the first queued card. `removed` takes the member out, whereas `QJsonValue::Null`
    // leaves it present as null.
    struct Case {
        const char *name;
        const char *path;
        std::optional<QJsonValue> value;
        bool decodes;
    };
    // The rows fix how tolerant decoding is. An optional such as `autoAdvanceAt` may be null or
    // missing, but the wrong type still fails, as the number 5 does. Unknown keys are ignored.
    // Counts must be whole, so 1.5 requests fail, while a score may be written as the integer 2.
    // Numbers and booleans are not read from text, and enumeration texts are case-sensitive, so
    // `Pending` is refused.
    const Case cases[] = {
        {"unknown card state", "queue/0/state", QJsonValue("rejected"), false},
        {"unknown state in pending", "pending/0/state", QJsonValue("Pending"), false},
        {"unknown mode", "mode", QJsonValue("party"), false},
        {"legacy dinner mode", "mode", QJsonValue("dinner"), true},
        {"autoAdvanceAt null", "autoAdvanceAt", QJsonValue(QJsonValue::Null), true},
        {"autoAdvanceAt missing", "autoAdvanceAt", removed, true},
        {"artworkUrl null", "queue/0/artworkUrl", QJsonValue(QJsonValue::Null), true},
        {"guestCount null", "joins/guestCount", QJsonValue(QJsonValue::Null), true},
        {"rate missing", "joins/rate", removed, true},
        {"extra key", "hostNotes", QJsonValue("ignored"), true},
        {"extra key in a card", "queue/0/votes", QJsonArray{1, 2}, true},
        {"fractional requests", "pending/0/requests", QJsonValue(1.5), false},
        {"fractional tally count", "tallies/1/count", QJsonValue(0.25), false},
        {"fractional guestCount", "joins/guestCount", QJsonValue(120.5), false},
        {"integral score", "queue/0/score", QJsonValue(2), true},
        {"totalVoters missing", "totalVoters", removed, false},
        {"syncedAt null", "syncedAt", QJsonValue(QJsonValue::Null), false},
        {"joins missing", "joins", removed, false},
        {"joins not an object", "joins", QJsonArray{}, false},
        {"card title missing", "queue/0/title", removed, false},
        {"card firstRequestedAt null", "pending/0/firstRequestedAt", QJsonValue(QJsonValue::Null), false},
        {"pinned as text", "queue/0/pinned", QJsonValue("true"), false},
        {"score as text", "queue/0/score", QJsonValue("0.8"), false},
        {"requests as text", "queue/0/requests", QJsonValue("3"), false},
        {"table number instead of text", "queue/0/tables/0", QJsonValue(2), false},
        {"card not an object", "queue/0", QJsonValue("dQw4w9WgXcQ"), false},
        {"queue missing", "queue", removed, false},
        {"pending null", "pending", QJsonValue(QJsonValue::Null), false},
        {"autoAdvanceAt a number", "autoAdvanceAt", QJsonValue(5), false},
        {"tally untabled missing", "tallies/1/untabled", removed, false},
    };
    const QJsonObject base = parseObject(kPayload);
    for (const Case &c : cases) {
        const auto payload = decodeJSON<ConsolePayload>(changed(base, c.path, c.value));
        const QString error = errorOf(payload);
        EXPECT_EQ(payload.ok(), c.decodes) << c.name << ": " << error.toStdString();
        if (!c.decodes) {
            EXPECT_FALSE(error.isEmpty()) << c.name;
        }
    }
}

TEST(ConsolePayloadDecoding, ErrorNamesTheFailingPath)
{
    // The same place has two spellings: `queue/0/state` for the fixture helper and
    // `queue[0].state` in the decoder's error. Only the prefix is checked, so the wording of the
    // reason may change.
    const QByteArray reply = changed(parseObject(kPayload), "queue/0/state", QJsonValue("rejected"));
    const auto payload = decodeJSON<ConsolePayload>(reply);
    const QString error = errorOf(payload);
    EXPECT_FALSE(payload);
    EXPECT_TRUE(error.startsWith(QStringLiteral("queue[0].state: "))) << error.toStdString();
}

TEST(ConsolePayloadDecoding, Int64BeyondDoublePrecisionStaysExact)
{
    const QJsonObject base = parseObject(kPayload);
    // The large numbers are patched into the serialized text, so the decoder has to parse their
    // digits itself. The search strings match only compact JSON, without a space after the colon;
    // if one missed, the payload would keep 42 or 120 and the checks below would fail.
    QByteArray text = bytes(base);
    text.replace("\"totalVoters\":42", "\"totalVoters\":9007199254740993");
    text.replace("\"guestCount\":120", "\"guestCount\":-9223372036854775808");
    const auto payload = decodeJSON<ConsolePayload>(text);
    ASSERT_TRUE(payload);
    // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold; passing
    // through a double would turn it into 9007199254740992.
    EXPECT_EQ(payload->totalVoters, Q_INT64_C(9007199254740993));
    EXPECT_EQ(payload->joins.guestCount, std::numeric_limits<qint64>::min());

    // Encoding is a second place where digits could be rounded, so the output is searched for them
    // before the round trip is compared.
    const QByteArray encoded = QJsonDocument(payload->encode()).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(encoded.contains("9007199254740993")) << encoded.constData();
    EXPECT_EQ(decodeJSON<ConsolePayload>(encoded), payload);
}

TEST(ConsolePayloadEncoding, RoundTripsToAnEqualPayload)
{
    struct Case {
        const char *name;
        const char *path;
        std::optional<QJsonValue> value;
    };
    // The first row writes 42 over 42 and so covers the unchanged fixture. The others cover absent
    // optionals, an empty list and enumeration values that the fixture does not contain.
    const Case cases[] = {
        {"every field present", "totalVoters", QJsonValue(42)},
        {"no autoAdvanceAt", "autoAdvanceAt", removed},
        {"no artwork", "queue/0/artworkUrl", removed},
        {"no guestCount", "joins/guestCount", QJsonValue(QJsonValue::Null)},
        {"no rate", "joins/rate", removed},
        {"empty lists", "queue", QJsonArray{}},
        {"paused", "mode", QJsonValue("paused")},
        {"played card", "pending/0/state", QJsonValue("played")},
        {"skipped card", "pending/0/state", QJsonValue("skipped")},
    };
    const QJsonObject base = parseObject(kPayload);
    for (const Case &c : cases) {
        const auto payload = decodeJSON<ConsolePayload>(changed(base, c.path, c.value));
        ASSERT_TRUE(payload) << c.name;
        const QByteArray encoded = QJsonDocument(payload->encode()).toJson(QJsonDocument::Compact);
        EXPECT_EQ(decodeJSON<ConsolePayload>(encoded), payload) << c.name;
    }
}

TEST(ConsolePayloadEncoding, LeavesOutAbsentOptionalsAndUnknownKeys)
{
    // The input mixes null optionals, a removed optional and an unknown key, and none of them may
    // appear in the encoding. `joins` is edited as a copy, so it has to be inserted back to take
    // effect.
    QJsonObject source = parseObject(kPayload);
    source.insert(QStringLiteral("autoAdvanceAt"), QJsonValue::Null);
    source.insert(QStringLiteral("hostNotes"), QStringLiteral("extra"));
    QJsonObject joins = source.value(QStringLiteral("joins")).toObject();
    joins.remove(QStringLiteral("rate"));
    joins.insert(QStringLiteral("guestCount"), QJsonValue::Null);
    source.insert(QStringLiteral("joins"), joins);

    const auto payload = decodeJSON<ConsolePayload>(bytes(source));
    ASSERT_TRUE(payload);
    EXPECT_FALSE(payload->autoAdvanceAt);
    EXPECT_FALSE(payload->joins.guestCount);
    EXPECT_FALSE(payload->joins.rate);

    const QJsonObject encoded = payload->encode();
    EXPECT_FALSE(encoded.contains(QStringLiteral("autoAdvanceAt")));
    EXPECT_FALSE(encoded.contains(QStringLiteral("hostNotes")));
    const QJsonObject encodedJoins = encoded.value(QStringLiteral("joins")).toObject();
    // `QJsonObject::keys()` returns sorted keys, so this list is alphabetical whatever order the
    // encoder used.
    EXPECT_EQ(encodedJoins.keys(), (QStringList{"joined", "joinedTables"}));
    const QJsonObject pendingCard = encoded.value(QStringLiteral("pending")).toArray().at(0).toObject();
    EXPECT_FALSE(pendingCard.contains(QStringLiteral("artworkUrl")));

    // Apart from what was dropped, the encoding is the service's object.
    source.remove(QStringLiteral("autoAdvanceAt"));
    source.remove(QStringLiteral("hostNotes"));
    joins.remove(QStringLiteral("guestCount"));
    source.insert(QStringLiteral("joins"), joins);
    // Object comparison ignores key order but not missing or differing members, so this also
    // catches a field that `encode()` forgets.
    EXPECT_EQ(encoded, source);
}

TEST(ConsoleRecordEquality, ComparesEveryField)
{
    const ConsolePayload payload = decodedFixture();
    EXPECT_EQ(payload, decodedFixture());

    ConsolePayload resynced = payload;
    resynced.syncedAt += 1;
    EXPECT_NE(payload, resynced);

    ConsolePayload noAdvance = payload;
    noAdvance.autoAdvanceAt.reset();
    EXPECT_NE(payload, noAdvance);

    ConsolePayload reordered = payload;
    // The same two tallies in another order make a different payload, since lists compare by
    // position.
    reordered.tallies.swapItemsAt(0, 1);
    EXPECT_NE(payload, reordered);

    QueueCard card = payload.queue[0];
    // Equal cards must hash alike, or a hashed container could miss an entry it holds. The second
    // argument is a fresh copy, so the hash cannot depend on the object's address.
    EXPECT_EQ(qHash(card), qHash(QueueCard(card)));
    // NaN is unequal to itself, so the card must differ even from itself. This holds only if the
    // operator compares scores and takes no shortcut for identical addresses.
    card.score = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(card, card);
}

TEST(ConsoleModelsWire, EnumerationTextsRoundTrip)
{
    for (SessionMode mode : allSessionModes)
        EXPECT_EQ(sessionModeFromWire(toWireValue(mode)), mode);
    EXPECT_EQ(toWireValue(SessionMode::dinner), QStringLiteral("dinner"));
    // Matching is case-sensitive, and empty text names no mode; neither falls back to a default.
    EXPECT_FALSE(sessionModeFromWire(u"Dancing"));
    EXPECT_FALSE(sessionModeFromWire(u""));

    using State = QueueCard::State;
    // The states are listed by hand, so a new one must be added here to be covered.
    for (State state : {State::pending, State::approved, State::played, State::skipped})
        EXPECT_EQ(queueCardStateFromWire(toWireValue(state)), state);
    EXPECT_EQ(toWireValue(State::approved), QStringLiteral("approved"));
    EXPECT_FALSE(queueCardStateFromWire(u"rejected"));
}

// What guests type reaches every view through these records: cleaned of
// control and reordering characters and bounded once, here.
TEST(GuestTextDecoding, CardTextsAreCleanedAndBounded)
{
    const QChar rlo(0x202E);
    const QString ellipsis(QChar(0x2026));
    const QString note = QString::fromUtf8("\xF0\x9F\x8E\xB5"); // one character, two UTF-16 units
    struct Case {
        const char *name;
        const char *path;
        QJsonValue value;
        QString expectedTitle;
    };
    // Removed characters leave nothing behind, while line breaks and tabs each become one space,
    // so `\r\n` gives two. The ellipsis of a cut title counts towards the bound: 100,000
    // characters become `kMaxTitle - 1` of them plus the ellipsis. After `kMaxTitle - 2` letters
    // one unit is left for a note that needs two, so the note goes whole and the result is one
    // unit short of the bound. The last row expects an ellipsis and not `xtail`, so a cut among
    // removed characters is still marked.
    const Case cases[] = {
        {"NUL no longer cuts the text", "queue/0/title", QString::fromUtf16(u"Never\0Gonna", 11),
         QStringLiteral("NeverGonna")},
        {"an override cannot reverse what follows", "queue/0/title",
         QStringLiteral("invoice") + rlo + QStringLiteral("gnp.exe"), QStringLiteral("invoicegnp.exe")},
        {"isolates, embeddings and marks go", "queue/0/title", QStringLiteral("a\u2066b\u202Bc\u200Fd\u061Ce\u2069"),
         QStringLiteral("abcde")},
        {"line breaks and tabs read as spaces", "queue/0/title", QStringLiteral("two\nlines\r\nand\ta tab"),
         QStringLiteral("two lines  and a tab")},
        {"markup stays literal text", "queue/0/title", QStringLiteral("<b>Bold</b> &amp; <i>co</i>"),
         QStringLiteral("<b>Bold</b> &amp; <i>co</i>")},
        {"a real title is kept whole", "queue/0/title", QString(GuestText::kMaxTitle, u'x'),
         QString(GuestText::kMaxTitle, u'x')},
        {"100 KB are cut to the bound", "queue/0/title", QString(100'000, u'x'),
         QString(GuestText::kMaxTitle - 1, u'x') + ellipsis},
        {"a cut never splits a pair", "queue/0/title", QString(GuestText::kMaxTitle - 2, u'x') + note.repeated(5),
         QString(GuestText::kMaxTitle - 2, u'x') + ellipsis},
        {"hidden characters do not hide a cut", "queue/0/title",
         QString(u'x') + QString(100'000, QChar(0x200E)) + QStringLiteral("tail"), QStringLiteral("x") + ellipsis},
    };
    const QJsonObject base = parseObject(kPayload);
    for (const Case &c : cases) {
        const auto payload = decodeJSON<ConsolePayload>(changed(base, c.path, c.value));
        ASSERT_TRUE(payload) << c.name;
        EXPECT_EQ(payload->queue[0].title, c.expectedTitle) << c.name;
        // Cleaning again changes nothing: encoded and decoded, the payload is equal.
        const QByteArray encoded = QJsonDocument(payload->encode()).toJson(QJsonDocument::Compact);
        EXPECT_EQ(decodeJSON<ConsolePayload>(encoded), payload) << c.name;
    }
}

// Titles that draw nothing, or that would look like another title only by
// characters that draw nothing: what every row, tray row and notification of
// the request shows. Emoji keep what makes them draw.
TEST(GuestTextDecoding, InvisibleCharactersGoAndBlankTitlesReadUntitled)
{
    const QString flood(50, QChar(0xFE0F));
    struct Case {
        const char *name;
        QString title;
        QString shown;
    };
    // A character that draws as a gap, such as U+2009 or U+2800, becomes a plain space and is
    // trimmed at the ends, while zero-width ones vanish. Selectors and joiners stay where they
    // affect the drawing: U+200D is kept between two emoji or after a virama, but dropped between
    // `a` and `b`. Tags stay in the row where they follow the flag U+1F3F4 and run to the end tag
    // U+E007F. Annotation marks go but the text between them stays, giving `Songnote`. A title
    // with nothing left becomes `kUntitled`.
    const Case cases[] = {
        {"empty", QString(), GuestText::kUntitled},
        {"only spaces", QStringLiteral("   "), GuestText::kUntitled},
        {"only other spaces", QStringLiteral("\u00A0\u3000\u2003"), GuestText::kUntitled},
        {"only controls", QStringLiteral("\u0001\u0007\u001B\u007F\u009B"), GuestText::kUntitled},
        {"only line breaks and tabs", QStringLiteral("\n\t\r\u2028"), GuestText::kUntitled},
        {"only zero width characters", QStringLiteral("\u200B\u2060\uFEFF\u200C\u200D"), GuestText::kUntitled},
        {"only tags", QStringLiteral("\U000E0001\U000E0041\U000E007F"), GuestText::kUntitled},
        {"only variation selectors", QStringLiteral("\uFE0F\uFE0E\U000E0100"), GuestText::kUntitled},
        {"only fillers", QStringLiteral("\u3164\uFFA0\u115F"), GuestText::kUntitled},
        {"only braille blanks", QStringLiteral("\u2800\u2800\u2800"), GuestText::kUntitled},
        {"a lone private-use character", QStringLiteral("\uE000"), GuestText::kUntitled},
        {"private-use characters of the last planes", QStringLiteral("\U000F0000 \U0010FFFD"), GuestText::kUntitled},
        {"trailing no-break spaces", QStringLiteral("Song\u00A0\u00A0"), QStringLiteral("Song")},
        {"a leading ideographic space", QStringLiteral("\u3000Song"), QStringLiteral("Song")},
        {"spaces at both ends", QStringLiteral(" \tSong\n "), QStringLiteral("Song")},
        {"a thin space in place of a space", QStringLiteral("My\u2009Song"), QStringLiteral("My Song")},
        {"a braille blank in place of a space", QStringLiteral("My\u2800Song"), QStringLiteral("My Song")},
        {"a private-use character beside a title", QStringLiteral("Song\uF8FF"), QStringLiteral("Song")},
        {"a joiner after an accent", QStringLiteral("Cafe\u0301\u200Dine"), QStringLiteral("Cafe\u0301ine")},
        {"a joiner after a selected letter", QStringLiteral("a\uFE0F\u200Db"), QStringLiteral("a\uFE0Fb")},
        {"zero width space and word joiner", QStringLiteral("S\u200Bo\u2060ng"), QStringLiteral("Song")},
        {"a language tag", QStringLiteral("\U000E0001\U000E0065\U000E006ESong"), QStringLiteral("Song")},
        {"deprecated format characters", QStringLiteral("\u206ADisco\u206F"), QStringLiteral("Disco")},
        {"interlinear annotation", QStringLiteral("\uFFF9Song\uFFFAnote\uFFFB"), QStringLiteral("Songnote")},
        {"mongolian vowel separator", QStringLiteral("Hit\u180E"), QStringLiteral("Hit")},
        {"soft hyphen", QStringLiteral("Dis\u00ADco"), QStringLiteral("Disco")},
        {"a flood of selectors is one", QStringLiteral("\u2764") + flood, QStringLiteral("\u2764\uFE0F")},
        {"a selector with nothing to select", QStringLiteral("\uFE0FSong \uFE0F"), QStringLiteral("Song")},
        {"a joiner between letters", QStringLiteral("a\u200Db"), QStringLiteral("ab")},
        {"a joiner that joins nothing", QStringLiteral("\U0001F468\u200D \u200D!"), QStringLiteral("\U0001F468 !")},
        {"a run of joiners is one", QStringLiteral("\U0001F468\u200D\u200D\u200D\U0001F469"),
         QStringLiteral("\U0001F468\u200D\U0001F469")},
        {"a family stays joined", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
         QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")},
        {"a rainbow flag keeps its selector and joiner", QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308"),
         QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308")},
        {"a skin tone and a joiner", QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F4BB"),
         QStringLiteral("\U0001F469\U0001F3FD\u200D\U0001F4BB")},
        {"a keycap", QStringLiteral("1\uFE0F\u20E3 Hit"), QStringLiteral("1\uFE0F\u20E3 Hit")},
        {"a subdivision flag keeps its tags",
         QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"),
         QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F")},
        {"tags that end no flag", QStringLiteral("\U0001F3F4\U000E0067\U000E0062 Anthem"),
         QStringLiteral("\U0001F3F4 Anthem")},
        {"a virama joined to the next letter", QStringLiteral("\u0DC1\u0DCA\u200D\u0DBB\u0DD3"),
         QStringLiteral("\u0DC1\u0DCA\u200D\u0DBB\u0DD3")},
        {"a non-joiner between letters", QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645"),
         QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645")},
        {"a placeholder-like title is kept", QStringLiteral("Untitled #3"), QStringLiteral("Untitled #3")},
    };
    const QJsonObject base = parseObject(kPayload);
    for (const Case &c : cases) {
        const auto payload = decodeJSON<ConsolePayload>(changed(base, "queue/0/title", c.title));
        ASSERT_TRUE(payload) << c.name;
        EXPECT_EQ(payload->queue[0].title, c.shown) << c.name;
        // The placeholder is put in by decoding, so it is stored in the record and encoded with
        // it; the second decoding has to leave it as it is.
        const QByteArray encoded = QJsonDocument(payload->encode()).toJson(QJsonDocument::Compact);
        EXPECT_EQ(decodeJSON<ConsolePayload>(encoded), payload) << c.name;
    }
}

TEST(GuestTextDecoding, EveryGuestFieldIsBounded)
{
    const QString huge(100'000, u'y');
    // The key holds an override and a tab that cleaning would alter, followed by a thousand more
    // characters, so cleaning or cutting it would show.
    const QString oddKey = QStringLiteral("key\u202Ewith\tcontrols ") + QString(1000, u'k');
    const QString image = QStringLiteral("https://img.example/cover.jpg?q=");
    // Exactly at the limit, as the padding fills only what the prefix leaves. The queued card gets
    // one character more and the pending card gets this URL, which tests both sides of the bound.
    const QString longestArtworkUrl = image + QString(QueueCard::kMaxArtworkUrlLength - image.size(), u'a');
    QJsonObject source = parseObject(kPayload);
    // Each name ends in an override, so finding `Table 0` below shows that names are cleaned as
    // well as limited in number.
    QJsonArray manyTables;
    for (int i = 0; i < 5000; ++i)
        manyTables.append(QStringLiteral("Table %1\u202E").arg(i));
    QByteArray json = changed(source, "queue/0/title", huge);
    json = changed(parseObject(json), "queue/0/artist", huge);
    json = changed(parseObject(json), "queue/0/tables", manyTables);
    json = changed(parseObject(json), "queue/0/trackKey", oddKey);
    json = changed(parseObject(json), "queue/0/artworkUrl", longestArtworkUrl + u'a');
    json = changed(parseObject(json), "pending/0/artworkUrl", longestArtworkUrl);
    json = changed(parseObject(json), "tallies/0/genre", huge);
    json = changed(parseObject(json), "tallies/0/tables", manyTables);

    const auto payload = decodeJSON<ConsolePayload>(json);
    ASSERT_TRUE(payload);
    const QueueCard &card = payload->queue[0];
    EXPECT_EQ(card.title.size(), GuestText::kMaxTitle);
    EXPECT_EQ(card.artist.size(), GuestText::kMaxTitle);
    ASSERT_EQ(card.tables.size(), GuestText::kMaxTables);
    EXPECT_EQ(card.tables.first(), QStringLiteral("Table 0"));
    EXPECT_EQ(card.trackKey, oddKey) << "a key as long as a link is never rewritten";
    // A URL that is one character too long is dropped rather than cut, since a cut URL would point
    // elsewhere. The card itself still decodes.
    EXPECT_EQ(card.artworkUrl, std::nullopt) << "an address longer than any link is no artwork";
    EXPECT_EQ(payload->pending[0].artworkUrl, longestArtworkUrl);
    EXPECT_EQ(payload->tallies[0].genre.size(), GuestText::kMaxName);
    EXPECT_EQ(payload->tallies[0].tables.size(), GuestText::kMaxTables);
    const QByteArray encoded = QJsonDocument(payload->encode()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(decodeJSON<ConsolePayload>(encoded), payload);
}

// A key longer than any link is kept only to be posted back: the app knows the
// request by a short key made from all of it, which names no video and which
// no other key shares, so no map, count or notification holds megabytes.
TEST(QueueCardDecoding, AKeyLongerThanAnyLinkIsKnownByAShortStandIn)
{
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ&pad=");
    const QString longest = link + QString(QueueCard::kMaxTrackKeyLength - link.size(), u'p');
    const QString tooLong = longest + u'p';
    const QString otherTooLong = longest + u'q';
    const QString megabytes = link + QString(3'000'000, u'p');
    // Returns the card by value, so it outlives the temporary payload it was decoded into.
    const auto cardWithKey = [](const QString &key) {
        return decodeJSON<ConsolePayload>(changed(parseObject(kPayload), "queue/0/trackKey", key)).value().queue[0];
    };

    const QueueCard kept = cardWithKey(longest);
    EXPECT_EQ(kept.trackKey, longest);
    EXPECT_EQ(kept.serviceKey(), longest);
    EXPECT_EQ(AudioNaming::stableVideoID(kept.trackKey), QStringLiteral("dQw4w9WgXcQ"));

    // A short key spelled like another's stand-in is not that request.
    const QString spelledLikeAStandIn = cardWithKey(tooLong).trackKey;
    QSet<QString> standIns;
    for (const QString &key : {tooLong, otherTooLong, megabytes, spelledLikeAStandIn}) {
        const QueueCard card = cardWithKey(key);
        EXPECT_LE(card.trackKey.size(), 100);
        EXPECT_EQ(card.serviceKey(), key) << "what the service knows the request by is posted back";
        EXPECT_EQ(AudioNaming::stableVideoID(card.trackKey), std::nullopt);
        EXPECT_EQ(card, cardWithKey(key)) << "the same key stands for the same request in every state";
        // Encoded whole, it decodes to the same card.
        const DecodeResult<QueueCard> again = decodeJSON<QueueCard>(QJsonDocument(card.encode()).toJson());
        ASSERT_TRUE(again);
        EXPECT_EQ(again.value(), card);
        EXPECT_EQ(again->serviceKey(), key);
        standIns.insert(card.trackKey);
    }
    EXPECT_EQ(standIns.size(), 4);
    EXPECT_FALSE(standIns.contains(cardWithKey(longest).trackKey));
}

/*
 * Checks a reader that trims a JSON reply before it is decoded: it drops white space, cuts long
 * texts, leaves out what cannot be kept whole and refuses malformed input. A reader is fed through
 * `take` while its status is `reading`, and `finish` then gives the kept bytes or an error; the
 * static `read` does both for a complete reply. The first three tests go through `readBoth`, which
 * requires the same kept bytes however the reply is split. The last test ties the reader to the
 * decoder: a trimmed reply must decode to the same records as the whole one.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Models/ConsoleModels.h"
#include "Models/ConsoleStateReader.h"
#include "Models/JsonDecoder.h"
#include "JsonFixtures.h"

using namespace JsonFixtures;

namespace {

using Status = ConsoleStateReader::Status;

// `kept` and `error` come from reading the reply in one piece, `status` from reading it byte by
// byte. `kept` has no value when the reply is refused.
struct Read {
    std::optional<QByteArray> kept;
    Status status = Status::reading; // where the reading stopped; reading: it ended
    QString error;
};

// `reply` read as one piece, and again a byte at a time: a piece may end
// anywhere, inside a character or an escape.
Read readBoth(const QByteArray &reply, ConsoleStateReader::Limits limits, QString *splitDifference)
{
    Read whole;
    whole.kept = ConsoleStateReader::read(reply, &whole.error, limits);
    ConsoleStateReader bytewise(limits);
    for (qsizetype i = 0; i < reply.size() && bytewise.status() == Status::reading; ++i)
        bytewise.take(QByteArrayView(reply).sliced(i, 1));
    // Taken before `finish`, so it tells whether a byte was refused or the bytes just ran out:
    // `[1}` gives `malformed`, while `[1` is still `reading`.
    whole.status = bytewise.status();
    QString error;
    const std::optional<QByteArray> kept = bytewise.finish(&error);
    // Written only on a difference, so callers pass an empty string and check that it stayed
    // empty. The error of the second reading is not compared.
    if (kept != whole.kept)
        *splitDifference = QStringLiteral("byte by byte: ") + QString::fromUtf8(kept.value_or("none"));
    return whole;
}

ConsoleStateReader::Limits textLimit(qsizetype bytes)
{
    ConsoleStateReader::Limits limits;
    limits.textBytes = bytes;
    return limits;
}

QByteArray repeated(const char *text, qsizetype times)
{
    return QByteArray(text).repeated(times);
}

// A request with `key`, and more when given.
QByteArray request(const QByteArray &key, const QByteArray &more = {})
{
    // `key` and `more` go in verbatim, so they must already be escaped for JSON, and `more` has to
    // begin with its own comma.
    return R"({"trackKey":")" + key + R"(","title":"t")" + more + "}";
}

// Ten characters over `kMaxTrackKeyLength`, because the prefix is ten characters long.
const QByteArray kLongKey = "https://x/" + QByteArray(QueueCard::kMaxTrackKeyLength, 'p');

} // namespace

// Texts are cut at a character, whatever it is written as, and the reply
// otherwise passes as it came, less its white space. 8 bytes of text are kept here.
TEST(ConsoleStateReading, CutsTextsAtWholeCharacters)
{
    struct Case {
        const char *what;
        QByteArray reply;
        QByteArray kept;
    };
    const Case cases[] = {
        {"white space goes, the rest stays", R"( { "a" : [ 1 , -2.5e3 , true , false , null , "x" , { } , [ ] ] } )",
         R"({"a":[1,-2.5e3,true,false,null,"x",{},[]]})"},
        {"a text at the limit", R"(["12345678"])", R"(["12345678"])"},
        {"one byte past it", R"(["123456789"])", R"(["12345678"])"},
        {"a long text among others", R"(["123456789abc","b",7])", R"(["12345678","b",7])"},
        {"an escape that would pass the limit goes whole", R"(["1234567\n"])", R"(["1234567"])"},
        {"a quote escaped at the limit", R"(["123456\""])", R"(["123456\""])"},
        {"a unicode escape that would pass it", R"(["123\u00e9xyz"])", R"(["123"])"},
        {"a unicode escape at it", R"(["12\u00e9xyz"])", R"(["12\u00e9"])"},
        {"half a surrogate pair is no character", R"(["1\ud83d\ude00"])", R"(["1"])"},
        {"a pair that does not fit goes whole", R"(["\ud83d\ude00"])", R"([""])"},
        {"a two-byte character at the limit", "[\"123456\xc3\xa9\"]", "[\"123456\xc3\xa9\"]"},
        {"a two-byte character past it", "[\"1234567\xc3\xa9\"]", "[\"1234567\"]"},
        {"a three-byte character past it", "[\"123456\xe2\x80\xa6\"]", "[\"123456\"]"},
        {"a four-byte character past it", "[\"12345\xf0\x9f\x98\x80\"]", "[\"12345\"]"},
        {"a key is cut too", R"({"123456789":1})", R"({"12345678":1})"},
        {"a byte order mark goes", "\xef\xbb\xbf[1]", "[1]"},
        {"control characters pass as they came", "[\"a\x01\"]", "[\"a\x01\"]"},
        {"an unknown escape passes as it came", R"(["\x"])", R"(["\x"])"},
        {"so does an escaped byte of no character", "[\"\\\xf7\"]", "[\"\\\xf7\"]"},
    };
    for (const Case &c : cases) {
        QString split;
        const Read read = readBoth(c.reply, textLimit(8), &split);
        ASSERT_TRUE(read.kept) << c.what << ": " << read.error.toStdString();
        EXPECT_EQ(*read.kept, c.kept) << c.what;
        EXPECT_TRUE(split.isEmpty()) << c.what << ": " << split.toStdString();
    }

    // The pair that fits a longer limit is kept.
    EXPECT_EQ(ConsoleStateReader::read(R"(["1\ud83d\ude00"])", nullptr, textLimit(13)), R"(["1\ud83d\ude00"])");
}

// What the decoder would refuse is refused, in the text that is cut away too,
// with a reason and never a crash.
TEST(ConsoleStateReading, RefusesMalformedRepliesWithAReason)
{
    struct Case {
        const char *what;
        QByteArray reply;
        Status status;
    };
    // Two sides of one boundary: 1,024 nested arrays are kept, while the `too deep` row has 1,025.
    const QByteArray deepest = QByteArray(1024, '[') + QByteArray(1024, ']');
    // `reading` marks replies that merely end too early; in the others some byte already breaks
    // the document. Rows with `123456789` place the bad bytes after the eight that are kept, so
    // the reader must go on checking text that it throws away.
    const Case cases[] = {
        {"nothing", "", Status::reading},
        {"only white space", "  \n", Status::reading},
        {"a number alone", "3", Status::malformed},
        {"a text alone", R"("s")", Status::malformed},
        {"a comma before the end", "[1,]", Status::malformed},
        {"a comma before an object's end", R"({"a":1,})", Status::malformed},
        {"something after the document", "[1] x", Status::malformed},
        {"a misspelt literal", "[tru]", Status::malformed},
        {"a missing colon", R"({"a" 1})", Status::malformed},
        {"a key that is no text", "{1:2}", Status::malformed},
        {"two values without a comma", "[1 2]", Status::malformed},
        {"a mismatched close", "[1}", Status::malformed},
        {"an unterminated array", "[1", Status::reading},
        {"an unterminated text", R"(["abc)", Status::reading},
        {"an escape cut short", R"(["\u12"])", Status::malformed},
        {"an escape with no hex", R"(["\uZZZZ"])", Status::malformed},
        {"an escaped lead byte leaves the rest of its character stray", "[\"\\\xc3\xa9\"]", Status::malformed},
        {"a stray continuation byte", "[\"\x80\"]", Status::malformed},
        {"an overlong encoding", "[\"\xc0\x80\"]", Status::malformed},
        {"an encoded surrogate", "[\"\xed\xa0\x80\"]", Status::malformed},
        {"past the last code point", "[\"\xf4\x90\x80\x80\"]", Status::malformed},
        {"a lead byte without its end", "[\"\xe2\x80\"]", Status::malformed},
        {"bad UTF-8 in the text cut away", "[\"123456789\xff\"]", Status::malformed},
        {"a bad escape in the text cut away", R"(["123456789\u12G4"])", Status::malformed},
        {"too deep", QByteArray(1025, '[') + QByteArray(1025, ']'), Status::malformed},
        {"half a byte order mark", "\xef\xbb[1]", Status::malformed},
    };
    for (const Case &c : cases) {
        QString split;
        const Read read = readBoth(c.reply, textLimit(8), &split);
        // The message is evaluated only when the expectation fails, which means that `kept` holds
        // a value and can be dereferenced.
        EXPECT_FALSE(read.kept) << c.what << ": " << read.kept->toStdString();
        EXPECT_EQ(read.status, c.status) << c.what;
        EXPECT_TRUE(read.error.startsWith(QStringLiteral("invalid JSON at offset "))) << c.what;
        EXPECT_TRUE(split.isEmpty()) << c.what << ": " << split.toStdString();
        // The decoder refuses each of them as well.
        EXPECT_FALSE(JsonDecoding::parseDocument(c.reply)) << c.what;
    }
    EXPECT_EQ(ConsoleStateReader::read(deepest, nullptr, textLimit(8)), deepest) << "as deep as the decoder reads";
}

// A request whose identity can't be kept whole goes whole; an artwork URL
// longer than any goes alone; a list of tables keeps the names read.
TEST(ConsoleStateReading, DropsWhatCannotBeKeptWhole)
{
    ConsoleStateReader::Limits oneLongKey;
    // Room for one `kLongKey` with ten bytes to spare. A second long key in the same reply does
    // not fit, and neither does a single key of twice the length.
    oneLongKey.longKeysBytes = kLongKey.size() + 10;
    const QByteArray longestArtwork(QueueCard::kMaxArtworkUrlLength, 'a');
    const QByteArray escapedArtwork = repeated("\\u0061", QueueCard::kMaxArtworkUrlLength + 1);
    // Ends in a comma so that a row can append an element; where the list should stop here,
    // `chopped(1)` removes it.
    const QByteArray names = repeated(R"("n",)", GuestText::kMaxTables);
    struct Case {
        const char *what;
        QByteArray reply;
        QByteArray kept;
    };
    // Dropping a request must leave valid JSON, so a comma goes with it, whether it stood first,
    // in the middle or last. In the `last in its list` row the key follows the title, so part of
    // the request has been read before it turns out that all of it must go. Outside a request,
    // `trackKey` is cut like other text. An overlong artwork URL becomes `null`, which the decoder
    // takes as no artwork.
    const Case cases[] = {
        {"a long key within what is left is kept", R"({"queue":[)" + request("a") + "," + request(kLongKey) + "]}",
         R"({"queue":[)" + request("a") + "," + request(kLongKey) + "]}"},
        {"a second long key is dropped, first in its list",
         R"({"queue":[)" + request(kLongKey) + R"(],"pending":[)" + request(kLongKey + "2") + "," + request("b") + "]}",
         R"({"queue":[)" + request(kLongKey) + R"(],"pending":[)" + request("b") + "]}"},
        {"in the middle of its list, with what follows its key",
         R"({"pending":[)" + request("a") + "," + request(kLongKey + kLongKey, R"(,"tables":["x"],"n":{"m":[1]})") + ","
             + request("c") + "]}",
         R"({"pending":[)" + request("a") + "," + request("c") + "]}"},
        {"last in its list",
         R"({"pending":[)" + request("a") + "," + R"({"title":"t","trackKey":")" + kLongKey + kLongKey + R"("}]})",
         R"({"pending":[)" + request("a") + "]}"},
        {"a long key outside a request is a text", R"({"trackKey":")" + kLongKey + kLongKey + R"("})",
         R"({"trackKey":")" + (kLongKey + kLongKey).left(ConsoleStateReader::kMaxTextBytes) + R"("})"},
        {"the longest artwork URL is kept",
         R"({"queue":[)" + request("a", R"(,"artworkUrl":")" + longestArtwork + '"') + "]}",
         R"({"queue":[)" + request("a", R"(,"artworkUrl":")" + longestArtwork + '"') + "]}"},
        {"a longer one is none",
         R"({"queue":[)" + request("a", R"(,"artworkUrl":")" + longestArtwork + R"(a","x":1)") + "]}",
         R"({"queue":[)" + request("a", R"(,"artworkUrl":null,"x":1)") + "]}"},
        {"its characters count, not its bytes",
         R"({"queue":[)" + request("a", R"(,"artworkUrl":")" + escapedArtwork + '"') + "]}",
         R"({"queue":[)" + request("a", R"(,"artworkUrl":null)") + "]}"},
        {"names past the last one read go", R"({"tallies":[{"tables":[)" + names + R"("past","more"]}]})",
         R"({"tallies":[{"tables":[)" + names.chopped(1) + "]}]}"},
        {"anything else past them stays for the decoder to refuse",
         R"({"tallies":[{"tables":[)" + names + R"("past",5]}]})", R"({"tallies":[{"tables":[)" + names + "5]}]}"},
    };
    for (const Case &c : cases) {
        QString split;
        const Read read = readBoth(c.reply, oneLongKey, &split);
        ASSERT_TRUE(read.kept) << c.what << ": " << read.error.toStdString();
        // Compared with `==` inside `EXPECT_TRUE` so that a failure prints at most 300 bytes of a
        // very long reply.
        EXPECT_TRUE(*read.kept == c.kept) << c.what << ": " << read.kept->left(300).toStdString();
        EXPECT_TRUE(split.isEmpty()) << c.what;
    }
}

TEST(ConsoleStateReading, KeepsNoMoreThanItsBound)
{
    ConsoleStateReader::Limits limits = textLimit(16);
    limits.keptBytes = 64;
    ConsoleStateReader reader(limits);
    EXPECT_EQ(reader.take(R"({"queue":[)"), Status::reading);
    Status status = Status::reading;
    // Ten requests of 28 bytes, each with a comma, would bring the ten opening bytes to 300, so
    // the bound of 64 is passed well before the loop runs out.
    for (int i = 0; i < 10 && status == Status::reading; ++i)
        status = reader.take(request(QByteArray::number(i)) + ",");
    EXPECT_EQ(status, Status::tooLarge);
    QString error;
    EXPECT_FALSE(reader.finish(&error));
    EXPECT_FALSE(error.isEmpty());
    // What is cut away is read, not kept.
    EXPECT_TRUE(ConsoleStateReader::read(R"(["x)" + QByteArray(1000, 'y') + R"("])", nullptr, limits));
}

// Read through the reader, a state of oversized guest texts decodes to the same
// records: no text is cut short of what is shown of it.
TEST(ConsoleStateReading, ACutStateDecodesAsTheWholeOne)
{
    const QJsonObject base = QJsonDocument::fromJson(R"({
        "totalVoters": 3, "tablesReporting": 1, "syncedAt": 5, "mode": "dancing",
        "joins": {"joined": 1, "joinedTables": 1},
        "tallies": [{"genre": "Disco", "count": 1, "tables": ["1"], "untabled": 0}],
        "queue": [{"trackKey": "k1", "title": "One", "artist": "A", "requests": 1, "score": 0, "tables": [],
                   "untabled": 0, "state": "approved", "pinned": false, "firstRequestedAt": "2025-05-01T20:00:00Z"}],
        "pending": [{"trackKey": "k2", "title": "Two", "artist": "B", "requests": 1, "score": 0, "tables": ["2"],
                     "untabled": 0, "state": "pending", "pinned": false, "firstRequestedAt": "2025-05-01T20:00:01Z"}]
    })")
                                 .object();
    // Twice as many names as are kept, so the reader has to shorten the list before the decoder
    // sees it.
    QJsonArray manyTables;
    for (int i = 0; i < 2 * GuestText::kMaxTables; ++i)
        manyTables.append(QStringLiteral("Table %1").arg(i));
    struct Case {
        const char *what;
        const char *path;
        QJsonValue value;
    };
    // The reader counts bytes as written, while the decoder bounds the cleaned text, so the values
    // are long in different ways. In the control character row, JSON needs a six-byte escape for
    // each U+0001, so 18,000 bytes pass before the first letter; a cut there must not change the
    // resulting title.
    const Case cases[] = {
        {"a long title", "queue/0/title", QString(100'000, u'y')},
        {"a long title of three-byte characters", "queue/0/title", QString(100'000, QChar(0x6F22))},
        {"a long title of emoji", "queue/0/title", QString::fromUtf8(repeated("\xf0\x9f\x8e\xb5", 50'000))},
        {"a long title of control characters and then words", "queue/0/title",
         QString(3'000, QChar(0x01)) + QString(100'000, u'w')},
        {"a long title of invisible characters", "queue/0/title", QString(100'000, QChar(0x200B))},
        {"a long artist", "pending/0/artist", QString(50'000, u'z')},
        {"a long genre", "tallies/0/genre", QString(50'000, u'g')},
        {"many tables", "pending/0/tables", manyTables},
        {"a long table name", "queue/0/tables", QJsonArray{QString(50'000, u'n')}},
        {"a long artwork URL", "queue/0/artworkUrl", QString(50'000, u'a')},
        {"a long key", "queue/0/trackKey", QString::fromLatin1(kLongKey)},
    };
    for (const Case &c : cases) {
        const QByteArray reply = changed(base, c.path, c.value);
        QString error;
        // Default limits, because the agreement with the decoder is expected of those and not of
        // the tiny limits used above.
        const std::optional<QByteArray> kept = ConsoleStateReader::read(reply, &error, {});
        ASSERT_TRUE(kept) << c.what << ": " << error.toStdString();
        const DecodeResult<ConsolePayload> whole = decodeJSON<ConsolePayload>(reply);
        ASSERT_TRUE(whole) << c.what;
        EXPECT_EQ(decodeJSON<ConsolePayload>(*kept), whole) << c.what;
    }

    // Escapes are decoded as the decoder decodes them: a title cut in a run of
    // them still shows as the whole one.
    QByteArray escaped = changed(base, "queue/0/title", QStringLiteral("@"));
    // The escapes are written into the serialized text, because setting them as a value would
    // leave their spelling to Qt's writer. Each repetition is an accented letter, a surrogate pair
    // and a line break in 20 bytes, which makes 400,000 bytes in all.
    escaped.replace(R"("title":"@")", R"("title":")" + repeated(R"(\u00e9\ud83c\udfb5\n)", 20'000) + '"');
    const DecodeResult<ConsolePayload> whole = decodeJSON<ConsolePayload>(escaped);
    ASSERT_TRUE(whole);
    EXPECT_EQ(decodeJSON<ConsolePayload>(ConsoleStateReader::read(escaped, nullptr, {}).value()), whole);
}

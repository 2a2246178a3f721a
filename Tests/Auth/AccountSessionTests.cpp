/*
 * Checks how AccountSession normalises its key and seed, which stored records it decodes, and that
 * encoding and decoding undo each other for normalised sessions. Most tests run tables of inputs
 * through make or decode and compare the result with the expected fields. The tests share no state
 * beyond a fixed UUID and two small helpers. The included PrintTo makes a failed comparison of
 * sessions show their JSON.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include "Models/AccountSession.h"
#include "AccountSessionPrinter.h"

namespace {

// Keeps absent apart from blank: a null pointer gives no value, while u"" gives a value that is an
// empty string. The normalising rows rely on this difference.
std::optional<QString> opt(const char16_t *text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf16(text);
}

QByteArray jsonOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// In lower case and 36 characters long; the photo name cases derive bad names from it by raising
// its case or dropping its last digit.
const char kUuid[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

} // namespace

// Key and seed come out with one shape whether they are built directly or read back
// from a stored record.
TEST(AccountSessionNormalising, KeyAndSeedFollowTheirRules)
{
    struct Case {
        const char *what;
        const char *baseURL;
        // UTF-16 text, because some rows hold accented letters and Unicode spaces that plain
        // Latin-1 literals would not carry.
        const char16_t *displayName;
        const char16_t *accountKey; // nullptr: absent
        const char16_t *avatarSeed;
        const char16_t *expectedKey;
        const char16_t *expectedSeed;
    };
    // A given key or seed is trimmed and lower-cased. A missing or blank key takes the trimmed
    // seed with its case kept, so "A|character|3" stays as the key while the seed becomes
    // "a|character|3". Whatever is still missing is built from host and display name, joined by
    // "|" and not lower-cased; the seed does this even when a key was given.
    const Case cases[] = {
        {"key trimmed and lower-cased", "https://api.cratewise.app", u"Nova", u"  DJ.Nova@Example.COM \n", u"Seed|X",
         u"dj.nova@example.com", u"seed|x"},
        {"Unicode white space and line breaks trimmed", "https://api.cratewise.app", u"Nova",
         u"\u2028\u0085\u00a0Ab@C.de\u3000\t", u"\u2029s\u1680", u"ab@c.de", u"s"},
        {"non-ASCII capitals lower-cased", "https://api.cratewise.app", u"Nova", u"\u00c9LODIE@X.FR", nullptr,
         u"\u00e9lodie@x.fr", u"api.cratewise.app|Nova"},
        {"key taken from seed keeps its case", "https://api.cratewise.app", u"Nova", nullptr, u"A|character|3",
         u"A|character|3", u"a|character|3"},
        {"blank key counts as absent", "https://api.cratewise.app", u"Nova", u" \n ", u" A|character|3 ",
         u"A|character|3", u"a|character|3"},
        {"host fallback: key keeps the untrimmed name, seed the trimmed one", "https://api.cratewise.app", u"Nova ",
         nullptr, nullptr, u"api.cratewise.app|Nova ", u"api.cratewise.app|Nova"},
        {"host fallback is not lower-cased", "https://api.cratewise.app", u" DJ Nova", u"", u"  ",
         u"api.cratewise.app| DJ Nova", u"api.cratewise.app|DJ Nova"},
        {"no host: the whole URL stands in", "file:///tmp/x", u"Nova", nullptr, nullptr, u"file:///tmp/x|Nova",
         u"file:///tmp/x|Nova"},
        {"empty display name", "http://localhost:8080", u"", nullptr, nullptr, u"localhost|", u"localhost|"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QUrl base(QString::fromLatin1(c.baseURL));
        const QString name = QString::fromUtf16(c.displayName);

        const AccountSession made = AccountSession::make(base, name, opt(c.accountKey), opt(c.avatarSeed));
        EXPECT_EQ(made.accountKey, QString::fromUtf16(c.expectedKey));
        EXPECT_EQ(made.avatarSeed, QString::fromUtf16(c.expectedSeed));
        EXPECT_EQ(made.baseURL, base);
        // The name is kept as given, trailing space included; trimming happens only inside the
        // seed built from it.
        EXPECT_EQ(made.displayName, name);

        QJsonObject stored{{"baseURL", QString::fromLatin1(c.baseURL)}, {"displayName", name}};
        // An absent value leaves the member out altogether; a member that is present but null has
        // its own test below.
        if (c.accountKey)
            stored.insert("accountKey", QString::fromUtf16(c.accountKey));
        if (c.avatarSeed)
            stored.insert("avatarSeed", QString::fromUtf16(c.avatarSeed));
        const DecodeResult<AccountSession> decoded = AccountSession::decode(jsonOf(stored));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded.value(), made);
    }
}

TEST(AccountSessionNormalising, PhotoNameIsKeptAsGiven)
{
    // Building a session directly applies no rule to the photo name. The rule belongs to decoding,
    // where a name with such a path is dropped.
    const AccountSession session = AccountSession::make(QUrl("https://api.cratewise.app"), "Nova", "a@b.c", {},
                                                        QStringLiteral("../elsewhere.jpg"));
    EXPECT_EQ(session.avatarPhotoFilename, QStringLiteral("../elsewhere.jpg"));
}

TEST(AccountSessionCoding, RoundTripsAllFields)
{
    // The rows cover quotes, non-ASCII letters and a trailing space in the name, a session without
    // key or seed, and a URL with an escaped query and a fragment. A key or seed added here must
    // already be trimmed and in lower case: a built one such as "api.cratewise.app|Nova" is
    // written out, read back as a given key, and returns lower-cased and so unequal.
    const AccountSession sessions[] = {
        AccountSession::make(QUrl("https://api.cratewise.app"), QString::fromUtf16(u"Zo\u00eb \"Z\" \u2603 "),
                             "zoe@example.com", "zoe@example.com|character|7",
                             QStringLiteral("profile-%1.png").arg(kUuid)),
        AccountSession::make(QUrl("http://[::1]:8080"), "", {}, {}),
        AccountSession::make(QUrl("http://localhost:8080/base?x=a%20b#f"), "Nova", "n@x.io", "n@x.io|character|0"),
    };
    // Every field already in its normal form, as sessions from sign-in are.
    for (const AccountSession &session : sessions) {
        SCOPED_TRACE(session.encode().toStdString());
        EXPECT_EQ(AccountSession::decode(session.encode()), session);
    }
}

TEST(AccountSessionCoding, NullPhotoReadsAbsentAndIsNotWritten)
{
    // A null key or seed counts as absent, just like a missing member, so both are built from host
    // and name.
    const QByteArray stored = R"({"baseURL":"https://api.cratewise.app","displayName":"Nova",)"
                              R"("accountKey":null,"avatarSeed":null,"avatarPhotoFilename":null})";
    const DecodeResult<AccountSession> session = AccountSession::decode(stored);
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session->avatarPhotoFilename, std::nullopt);

    // Parsed as plain JSON, because decoding again would normalise the members and hide what was
    // really written.
    const QJsonObject written = QJsonDocument::fromJson(session->encode()).object();
    EXPECT_FALSE(written.contains("avatarPhotoFilename"));
    EXPECT_EQ(written.value("baseURL").toString(), "https://api.cratewise.app");
    // The built key is stored as an ordinary member, not left out for the next reading to work
    // out.
    EXPECT_EQ(written.value("accountKey").toString(), "api.cratewise.app|Nova");
    // The stored form is a single line.
    EXPECT_FALSE(session->encode().contains('\n'));
}

TEST(AccountSessionCoding, RecordsThatDoNotDecode)
{
    struct Case {
        const char *what;
        QByteArray json;
        bool decodes;
    };
    // The base URL must be a valid, non-empty URL and the display name a string, which may be
    // empty. The other members may be missing, but a value of the wrong type in one of them
    // rejects the whole record.
    const Case cases[] = {
        {"minimal record", R"({"baseURL":"https://a.example","displayName":""})", true},
        {"unknown members ignored", R"({"baseURL":"https://a.example","displayName":"N","extra":[1]})", true},
        {"not JSON", "{not json", false},
        {"empty", "", false},
        {"an array", R"([{"baseURL":"https://a.example","displayName":"N"}])", false},
        {"missing baseURL", R"({"displayName":"N"})", false},
        {"missing displayName", R"({"baseURL":"https://a.example"})", false},
        {"null displayName", R"({"baseURL":"https://a.example","displayName":null})", false},
        {"baseURL not a string", R"({"baseURL":42,"displayName":"N"})", false},
        {"baseURL empty", R"({"baseURL":"","displayName":"N"})", false},
        {"baseURL invalid", R"({"baseURL":"http://exa mple.com","displayName":"N"})", false},
        {"accountKey of the wrong type", R"({"baseURL":"https://a.example","displayName":"N","accountKey":7})", false},
        {"avatarSeed of the wrong type", R"({"baseURL":"https://a.example","displayName":"N","avatarSeed":{}})", false},
        {"photo of the wrong type", R"({"baseURL":"https://a.example","displayName":"N","avatarPhotoFilename":true})",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AccountSession::decode(c.json).ok(), c.decodes);
    }
}

// Only our own bare photo names survive reading a stored record.
TEST(AccountSessionCoding, PhotoNameRule)
{
    const QString uuid = QString::fromLatin1(kUuid);
    struct Case {
        QString name;
        bool accepted;
    };
    // An accepted name is "profile-", the lower-case UUID and ".jpg" or ".png", with nothing
    // before or after. The row ending in a line break matters because a pattern closed with "$"
    // can match just before a final line break.
    const Case cases[] = {
        {"profile-" + uuid + ".jpg", true},
        {"profile-" + uuid + ".png", true},
        {"profile-" + uuid.toUpper() + ".jpg", false},
        {"profile-" + uuid + ".jpeg", false},
        {"profile-" + uuid + ".JPG", false},
        {"profile-" + uuid + ".jpg\n", false},
        {" profile-" + uuid + ".jpg", false},
        {"profile-" + uuid + ".jpg.png", false},
        {"profile-" + uuid.left(35) + ".jpg", false},
        {"../profile-" + uuid + ".jpg", false},
        {"photos/profile-" + uuid + ".jpg", false},
        {"/tmp/profile-" + uuid + ".jpg", false},
        {"..", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QJsonObject stored{
            {"baseURL", "https://api.cratewise.app"}, {"displayName", "Nova"}, {"avatarPhotoFilename", c.name}};
        const DecodeResult<AccountSession> session = AccountSession::decode(jsonOf(stored));
        // A refused name does not fail the record: the session still decodes and only its photo is
        // absent, unlike a photo member of the wrong type.
        ASSERT_TRUE(session.ok());
        EXPECT_EQ(session->avatarPhotoFilename.has_value(), c.accepted);
        if (c.accepted) {
            // An accepted name also has to come back unchanged.
            EXPECT_EQ(session->avatarPhotoFilename, c.name);
        }
    }
}

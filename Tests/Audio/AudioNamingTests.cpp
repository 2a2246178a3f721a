#include <gtest/gtest.h>

#include <optional>

#include "Audio/AudioNaming.h"

namespace {

std::optional<QString> id(const char *text)
{
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(text);
}

} // namespace

TEST(VideoIDRules, TrackKeysYieldTheirVideoID)
{
    struct Case {
        const char *key;
        const char *expected;  // nullptr: no ID
    };
    const Case cases[] = {
        {"Ab3_x-9QrZk", "Ab3_x-9QrZk"},
        {" Ab3_x-9QrZk\n", "Ab3_x-9QrZk"},
        {"https://youtu.be/Ab3_x-9QrZk/extra?t=5", "Ab3_x-9QrZk"},
        {"https://youtu.be/Ab3_x-9QrZ?v=Ab3_x-9QrZk", nullptr},  // the short link's path decides alone
        {"https://YOUTUBE.com/watch?v=Ab3_x-9QrZk&list=x", "Ab3_x-9QrZk"},
        {"https://www.youtube.com/watch?list=x&v=Ab3_x-9QrZk", "Ab3_x-9QrZk"},
        {"https://www.youtube.com/shorts/Ab3_x-9QrZk?v=bad", "Ab3_x-9QrZk"},
        {"https://www.youtube.com/Shorts/Ab3_x-9QrZk", nullptr},
        {"https://www.youtube.com/live/Ab3_x-9QrZk/extra", "Ab3_x-9QrZk"},
        {"https://www.youtube.com/embed/Ab3_x-9QrZk", "Ab3_x-9QrZk"},
        {"https://www.youtube.com/embed/Ab3_x-9Qr", nullptr},
        {"https://www.youtube.com/watch", nullptr},
        {"https://music.youtube.com/watch?v=Ab3_x-9QrZk", "Ab3_x-9QrZk"},
        {"https://notyoutube.com/watch?v=Ab3_x-9QrZk", nullptr},
        {"https://example.com/watch?v=Ab3_x-9QrZk", nullptr},
        {"https://youtu.be/", nullptr},
        {"ÄbcdéfghijK", "ÄbcdéfghijK"},   // non-ASCII letters are fine
        {"Ab3_x-9QrZ", nullptr},          // 10 characters
        {"Ab3_x-9QrZkk", nullptr},        // 12 characters
        {"Ab3_x 9QrZk", nullptr},
        {"Ab3_x.9QrZk", nullptr},
        {"Ab3_x/9QrZk", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AudioNaming::stableVideoID(QString::fromUtf8(c.key)), id(c.expected)) << c.key;
}

TEST(VideoIDRules, ValidIDIsNotTrimmedAndCountsCharacters)
{
    EXPECT_EQ(AudioNaming::validVideoID(QStringLiteral(" Ab3_x-9QrZ")), std::nullopt);
    // "é" written as "e" plus a combining accent is one character of two scalars.
    EXPECT_EQ(AudioNaming::validVideoID(QString::fromUtf8("e\u0301bcdefghijk")), QString::fromUtf8("e\u0301bcdefghijk"));

    // Eleven letters with n combining accents each (2 bytes apiece) name a
    // folder of 11 * (1 + 2n) bytes, which must fit 255.
    auto marked = [](int marks) {
        QString id;
        for (int i = 0; i < 11; ++i)
            id += u'a' + QString(marks, QChar(0x0301));
        return id;
    };
    EXPECT_EQ(AudioNaming::validVideoID(marked(11)), marked(11)) << "253 bytes";
    EXPECT_EQ(AudioNaming::validVideoID(marked(12)), std::nullopt) << "275 bytes";
    EXPECT_EQ(AudioNaming::stableVideoID(QStringLiteral("https://youtu.be/") + marked(12)), std::nullopt);
}

TEST(FileNameRules, SafeComponentReplacesEveryOtherScalar)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"a.b/c", "a_b_c"},
        {"", ""},
        {"Ab3_x-9QrZk", "Ab3_x-9QrZk"},
        {"..", "__"},
        {"a b\tc", "a_b_c"},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "__"},  // one character, two scalars
    };
    for (const Case &c : cases)
        EXPECT_EQ(AudioNaming::safeComponent(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(FileNameRules, SafeDisplayFilenameCleansTitles)
{
    struct Case {
        QString title;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("Night/Day: Slow  Dance"), QStringLiteral("Night - Day - Slow Dance")},
        {QStringLiteral("a//b"), QStringLiteral("a - b")},
        {QStringLiteral("two\twords"), QStringLiteral("two - words")},
        {QStringLiteral("/:\\?%*|\"<>"), QString()},
        {QStringLiteral("  spaced   out  "), QStringLiteral("spaced out")},
        {QStringLiteral(".hidden track"), QStringLiteral("hidden track")},
        {QStringLiteral(".. / ..leading"), QStringLiteral("- ..leading")},
        {QStringLiteral("..."), QString()},
        {QStringLiteral("Dé\u200Bjà"), QStringLiteral("Dé - jà")},  // a format character separates
        {QString(300, u'a'), QString(180, u'a')},
        // 100 two-byte letters fit 180 characters but not 248 bytes: 124 do.
        {QString(200, u'é'), QString(124, u'é')},
        // A four-byte character is never cut in half: 62 of them are 248 bytes.
        {QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(100), QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(62)},
    };
    for (const Case &c : cases) {
        const QString name = AudioNaming::safeDisplayFilename(c.title);
        EXPECT_EQ(name, c.expected) << qPrintable(c.title);
        EXPECT_LE((name + QStringLiteral(" 99.mp3")).toUtf8().size(), 255) << qPrintable(c.title);
    }
}

TEST(FileNameRules, WatchURLCarriesTheIDUnchanged)
{
    EXPECT_EQ(AudioNaming::watchURL(QStringLiteral("Ab3_x-9QrZk")),
              QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk"));
}

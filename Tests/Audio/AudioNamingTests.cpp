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
        const char *expected; // nullptr: no ID
    };
    const Case cases[] = {
        {"Ab3_x-9QrZk", "Ab3_x-9QrZk"},
        {" Ab3_x-9QrZk\n", "Ab3_x-9QrZk"},
        {"https://youtu.be/Ab3_x-9QrZk?t=5", "Ab3_x-9QrZk"},
        {"https://youtu.be/Ab3_x-9QrZk/extra?t=5", nullptr},
        {"https://youtu.be/Ab3_x-9QrZ?v=Ab3_x-9QrZk", nullptr}, // the short link's path decides alone
        {"https://YOUTUBE.com/watch?v=Ab3_x-9QrZk&list=x", "Ab3_x-9QrZk"},
        {"https://www.youtube.com/watch?list=x&v=Ab3_x-9QrZk", "Ab3_x-9QrZk"},
        {"https://www.youtube.com/shorts/Ab3_x-9QrZk?v=bad", "Ab3_x-9QrZk"},
        {"https://www.youtube.com/Shorts/Ab3_x-9QrZk", nullptr},
        {"https://www.youtube.com/live/Ab3_x-9QrZk", "Ab3_x-9QrZk"},
        {"https://www.youtube.com/live/Ab3_x-9QrZk/extra", nullptr},
        {"https://www.youtube.com/embed/Ab3_x-9QrZk", "Ab3_x-9QrZk"},
        {"https://www.youtube.com/embed/Ab3_x-9Qr", nullptr},
        {"https://www.youtube.com/watch", nullptr},
        {"https://www.youtube.com/watch/?v=Ab3_x-9QrZk", "Ab3_x-9QrZk"},
        {"https://www.youtube.com/results?v=Ab3_x-9QrZk", nullptr}, // "v" names a video on the watch page only
        {"ftp://www.youtube.com/watch?v=Ab3_x-9QrZk", nullptr},
        {"ytdl://www.youtube.com/watch?v=Ab3_x-9QrZk", nullptr},
        {"https://user@www.youtube.com/watch?v=Ab3_x-9QrZk", nullptr},
        {"https://music.youtube.com/watch?v=Ab3_x-9QrZk", "Ab3_x-9QrZk"},
        {"https://notyoutube.com/watch?v=Ab3_x-9QrZk", nullptr},
        {"https://example.com/watch?v=Ab3_x-9QrZk", nullptr},
        {"https://youtu.be/", nullptr},
        {"ÄbcdéfghijK", nullptr},      // IDs are ASCII only
        {"\uFF21b3_x-9QrZk", nullptr}, // a fullwidth "A" looks like one
        {"\uFF21\uFF42\uFF13\uFF3F\uFF58\uFF0D\uFF19\uFF31\uFF52\uFF3A\uFF4B", nullptr}, // all fullwidth
        {"https://youtu.be/\uFF21b3_x-9QrZk", nullptr},
        {"https://www.youtube.com/watch?v=Ab3_x-9Qr\uFF3Ak", nullptr},
        {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660\u0661", nullptr}, // Arabic-Indic digits
        {"Ab3_x-9QrZ", nullptr},                                                         // 10 characters
        {"Ab3_x-9QrZkk", nullptr},                                                       // 12 characters
        {"Ab3_x 9QrZk", nullptr},
        {"Ab3_x.9QrZk", nullptr},
        {"Ab3_x/9QrZk", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AudioNaming::stableVideoID(QString::fromUtf8(c.key)), id(c.expected)) << c.key;
}

TEST(VideoIDRules, ValidIDIsNotTrimmedAndIsElevenASCIICharacters)
{
    struct Case {
        QString text;
        bool valid;
    };
    const Case cases[] = {
        {QStringLiteral("Ab3_x-9QrZk"), true},
        {QStringLiteral("___________"), true},
        {QStringLiteral(" Ab3_x-9QrZ"), false},
        {QStringLiteral("Ab3_x-9QrZ\n"), false},
        // "é" written as "e" plus a combining accent: a mark is no ID character.
        {QStringLiteral("e\u0301bcdefghij"), false},
        {QStringLiteral("\uFF41bcdefghijk"), false}, // fullwidth "a"
        {QStringLiteral("\u0430bcdefghijk"), false}, // Cyrillic "а"
        {QStringLiteral("Ab3_x-9QrZ\u00B2"), false}, // superscript two
        {QStringLiteral("Ab3_x-9Qr\u0000k"), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AudioNaming::validVideoID(c.text), c.valid ? std::optional(c.text) : std::nullopt)
            << qPrintable(c.text);
    }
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
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "__"}, // one character, two scalars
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
        {QStringLiteral("Dé\u200Bjà"), QStringLiteral("Dé - jà")}, // a format character separates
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

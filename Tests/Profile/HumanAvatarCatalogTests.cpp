/*
 * Pins down how a seed is built from a key, an index and an edition, and how it is read back as an
 * index, an edition and an image name. Reading trims and lower-cases the text, takes off a
 * trailing DJ suffix and uses the number after the last "|character|" if it lies between 0 and 15.
 * Otherwise the first byte of the text's SHA-256 digest, modulo 5, decides. The tests are tables
 * of such seeds and share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QCryptographicHash>
#include <QString>

#include "Profile/AvatarEdition.h"
#include "Profile/HumanAvatarCatalog.h"

namespace {

// UTF-16 literals let the tables spell unusual spaces and letters as escapes. The text is read up
// to its terminating zero.
QString text(const char16_t *utf16)
{
    return QString::fromUtf16(utf16);
}

// The first byte of the text's SHA-256 digest, modulo 5.
int digestIndex(const QString &normalised)
{
    // The digest is taken over UTF-8 bytes. Callers have to pass text that is already trimmed,
    // lower-cased and free of the DJ suffix, as nothing is normalised here.
    const QByteArray digest = QCryptographicHash::hash(normalised.toUtf8(), QCryptographicHash::Sha256);
    // char may be signed, so the cast matters: 0xba is 186 and gives 1, but read as -70 it would
    // give 0.
    return quint8(digest.at(0)) % 5;
}

} // namespace

TEST(AvatarSeed, IsKeyCharacterIndexAndDJSuffix)
{
    EXPECT_EQ(HumanAvatarCatalog::seed(QStringLiteral("k"), 7, AvatarEdition::original),
              QStringLiteral("k|character|7"));
    EXPECT_EQ(HumanAvatarCatalog::seed(QStringLiteral("k"), 7, AvatarEdition::dj),
              QStringLiteral("k|character|7|edition|dj"));
    // A null key counts as empty, so the seed simply begins with the separator.
    EXPECT_EQ(HumanAvatarCatalog::seed(QString(), 7, AvatarEdition::original), QStringLiteral("|character|7"));
    // The key is used as given and the index is not clamped.
    EXPECT_EQ(HumanAvatarCatalog::seed(QStringLiteral(" A@B "), -2, AvatarEdition::original),
              QStringLiteral(" A@B |character|-2"));
}

// A round trip over both editions and the full index range. It guards the agreement between
// building and reading: a change to the separator or suffix on one side shows up here.
TEST(AvatarSeed, EveryCatalogueSeedMapsBackToItsIndexAndEdition)
{
    for (AvatarEdition edition : AvatarEditions::allCases) {
        for (int index = 0; index < HumanAvatarCatalog::kPortraitCount; ++index) {
            const QString seed = HumanAvatarCatalog::seed(QStringLiteral("dj@example.com"), index, edition);
            EXPECT_EQ(HumanAvatarCatalog::index(seed), index) << seed.toStdString();
            EXPECT_EQ(HumanAvatarCatalog::edition(seed), edition) << seed.toStdString();
        }
    }
}

TEST(AvatarSeedIndex, FollowsTheNumberAfterTheLastSeparatorOrTheDigest)
{
    // Digest fallbacks: SHA-256("abc") starts 0xba (186 % 5 = 1), SHA-256("") 0xe3 (227 % 5 = 2).
    struct Case {
        const char16_t *seed;
        int index;
    };
    // Signs and leading zeros are accepted as long as the value fits, so a long run of zeros
    // before 15 still gives 15. If the separator occurs twice, the last one counts, even when the
    // first is followed by a valid number.
    const Case cases[] = {
        {u"k|character|7", 7},
        {u" \n K|CHARACTER|7|Edition|DJ \t", 7},
        {u"k|character|0", 0},
        {u"k|character|15", 15},
        {u"k|character|+3", 3},
        {u"k|character|-0", 0},
        {u"k|character|007", 7},
        {u"k|character|00000000000000000000015", 15},
        {u"a|character|2|character|9", 9},
        {u"k|character|9|edition|dj", 9},
        // Trimming happens before the number is read, so outer white space is fine.
        {u"k|character|3 ", 3},
        // No valid number: the digest of the normalised text decides.
        {u"abc", 1},
        {u"ABC ", 1},
        {u"\u00a0abc\u2028", 1},
        {u"abc|edition|dj", 1},
        {u"ABC|EDITION|DJ\n", 1},
        {u"", 2},
        {u"   ", 2},
        {u"|edition|dj", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(text(c.seed).toStdString());
        EXPECT_EQ(HumanAvatarCatalog::index(text(c.seed)), c.index);
    }
}

TEST(AvatarSeedIndex, MalformedNumbersTakeTheDigestOfTheNormalisedText)
{
    // Each seed maps through the digest of its trimmed, lower-cased text without the DJ suffix.
    struct Case {
        const char16_t *seed;
        const char16_t *normalised;
    };
    // The first two rows lie one step outside the range 0 to 15. White space inside the text is
    // not trimmed, so " 3" is no number, and neither are digits from other scripts. The twenty
    // nines are too large, unlike the zero-padded 15 in the table above.
    const Case cases[] = {
        {u"k|character|16", u"k|character|16"},
        {u"k|character|-1", u"k|character|-1"},
        {u"k|character|", u"k|character|"},
        {u"k|character| 3", u"k|character| 3"},
        {u"k|character|3 4", u"k|character|3 4"},
        {u"k|character|+", u"k|character|+"},
        {u"k|character|+-3", u"k|character|+-3"},
        {u"k|character|3a", u"k|character|3a"},
        {u"k|character|\u0663", u"k|character|\u0663"}, // Arabic-Indic three: not ASCII
        {u"k|character|\uff13", u"k|character|\uff13"}, // full-width three
        {u"k|character|99999999999999999999", u"k|character|99999999999999999999"},
        {u"|character|", u"|character|"},
        {u"3", u"3"},
        // Split left to right: the second "|character|" overlaps the first and does not count.
        {u"x|character|character|5", u"x|character|character|5"},
        {u"K|Character|16|EDITION|DJ ", u"k|character|16"},
        // Trimming applies to the whole seed, before the suffix comes off.
        {u"k|character|3 |edition|dj", u"k|character|3 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(text(c.seed).toStdString());
        const int index = HumanAvatarCatalog::index(text(c.seed));
        EXPECT_GE(index, 0);
        // The fallback is a remainder of 5, so a malformed seed can reach just the first five
        // portraits.
        EXPECT_LE(index, 4);
        // The expected value is worked out from the normalised column, so a wrong trimming or
        // suffix step tends to show up as a different index.
        EXPECT_EQ(index, digestIndex(text(c.normalised)));
    }
    // The fallback differs between texts, so it really reads the text.
    EXPECT_NE(HumanAvatarCatalog::index(QStringLiteral("abc")), HumanAvatarCatalog::index(QString()));
}

TEST(AvatarSeedIndex, NormalisesWithUnicodeTrimmingAndFullLowerCasing)
{
    // Full lower-casing turns U+0130 into "i" + U+0307, and U+00C9 into U+00E9.
    EXPECT_EQ(HumanAvatarCatalog::index(text(u"\u0130STANBUL")), HumanAvatarCatalog::index(text(u"i\u0307stanbul")));
    // The em space in front and the next-line character U+0085 behind are both trimmed, which
    // takes more than stripping ASCII white space.
    EXPECT_EQ(HumanAvatarCatalog::index(text(u"\u2003\u00c9LODIE@X.FR\u0085")),
              HumanAvatarCatalog::index(text(u"\u00e9lodie@x.fr")));
    // The ideographic space and the paragraph separator have to go first. Otherwise the suffix
    // would not stand at the end, "12|edition|dj" would be left as the number, and the digest
    // would decide.
    EXPECT_EQ(HumanAvatarCatalog::index(text(u"\u3000\u00c9|CHARACTER|12|EDITION|DJ\u2029")), 12);
}

TEST(AvatarSeedEdition, OnlyATrailingDJSuffixNamesTheDJEdition)
{
    struct Case {
        const char16_t *seed;
        bool dj;
    };
    // The suffix counts at the very end of the trimmed text and nowhere else: in the middle, or
    // followed by a dot, it means nothing. It works without a character number too, as
    // "abc|edition|dj" shows.
    const Case cases[] = {
        {u"k|character|3|edition|dj", true},
        {u"  K|CHARACTER|3|EDITION|DJ\n", true},
        {u"abc|edition|dj", true},
        {u"k|character|3", false},
        {u"k|edition|dj|character|3", false},
        {u"k|character|3|edition|original", false},
        {u"k|character|3|edition|dj.", false},
        {u"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(text(c.seed).toStdString());
        EXPECT_EQ(HumanAvatarCatalog::isDJEditionSeed(text(c.seed)), c.dj);
        EXPECT_EQ(HumanAvatarCatalog::edition(text(c.seed)), c.dj ? AvatarEdition::dj : AvatarEdition::original);
    }
}

TEST(AvatarAssetName, CountsFromOneAndPassedEditionWins)
{
    struct Case {
        const char16_t *seed;
        std::optional<AvatarEdition> edition;
        const char *name;
    };
    // Image numbers are the index plus one: index 15 gives 16, "abc" has digest index 1 and gives
    // 2, and the empty seed has 2 and gives 3. With no edition passed, the suffix of the seed
    // picks the prefix.
    const Case cases[] = {
        {u"k|character|0", std::nullopt, "HumanAvatar-1"},
        {u"k|character|15|edition|dj", std::nullopt, "DJAvatar-16"},
        {u"k|character|15|edition|dj", AvatarEdition::original, "HumanAvatar-16"},
        {u"k|character|4", AvatarEdition::dj, "DJAvatar-5"},
        {u"abc", AvatarEdition::dj, "DJAvatar-2"},
        {u"abc", std::nullopt, "HumanAvatar-2"},
        {u"", std::nullopt, "HumanAvatar-3"},
        {u" K|Character|9|Edition|DJ ", std::nullopt, "DJAvatar-10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(text(c.seed).toStdString());
        EXPECT_EQ(HumanAvatarCatalog::assetName(text(c.seed), c.edition), QString::fromLatin1(c.name));
    }
}

TEST(AvatarCatalogue, HasSixteenCaptionsInIndexOrder)
{
    // The position of a caption is its portrait index, so the first one belongs to the image
    // numbered 1. Reordering the list would put captions under the wrong portraits.
    const QStringList expected{
        text(u"Sikh \u00b7 turban"),       QStringLiteral("Natural curls"),      QStringLiteral("Side sweep"),
        QStringLiteral("Soft waves"),      QStringLiteral("Textured crop"),      QStringLiteral("Rose hijab"),
        QStringLiteral("Curly crop"),      QStringLiteral("Medium locs"),        QStringLiteral("Braided bun"),
        QStringLiteral("Round glasses"),   QStringLiteral("Long straight hair"), QStringLiteral("Wavy crop"),
        QStringLiteral("Classic bob"),     QStringLiteral("Silver pixie"),       QStringLiteral("Side braid"),
        QStringLiteral("Curls & glasses"),
    };
    EXPECT_EQ(HumanAvatarCatalog::names(), expected);
    EXPECT_EQ(HumanAvatarCatalog::names().size(), HumanAvatarCatalog::kPortraitCount);
}

TEST(AvatarEditionValues, RawValuesInDeclarationOrder)
{
    // An assertion rather than an expectation, because the lines below index into the list.
    ASSERT_EQ(AvatarEditions::allCases.size(), 2u);
    EXPECT_EQ(AvatarEditions::allCases[0], AvatarEdition::dj);
    EXPECT_EQ(AvatarEditions::allCases[1], AvatarEdition::original);
    EXPECT_EQ(AvatarEditions::rawValue(AvatarEdition::dj), QStringLiteral("dj"));
    EXPECT_EQ(AvatarEditions::rawValue(AvatarEdition::original), QStringLiteral("original"));
    EXPECT_EQ(AvatarEditions::fromRawValue(u"dj"), AvatarEdition::dj);
    EXPECT_EQ(AvatarEditions::fromRawValue(u"original"), AvatarEdition::original);
    // Raw values are matched with their exact case, unlike seeds, which are lower-cased before
    // they are read. Unknown text gives no edition instead of a default.
    EXPECT_EQ(AvatarEditions::fromRawValue(u"DJ"), std::nullopt);
}

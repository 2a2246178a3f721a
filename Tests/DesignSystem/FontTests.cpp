/*
 * Checks that the font helpers give faces that really exist on the machine and keep the requested
 * size and weight. The tests ask Qt what it resolved or measured, so they depend on the installed
 * font packages.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include "DesignSystem/CWFont.h"

using CWFont::Design;

TEST(Fonts, EachDesignIsAnInstalledFaceAtPixelSizes)
{
    struct Case {
        Design design;
        const char *expectedFamily; // from the font packages the setup installs
    };
    const Case cases[] = {
        {Design::standard, "Noto Sans"},
        {Design::serif, "Noto Serif"},
        {Design::rounded, "Comfortaa"},
        {Design::monospaced, "Noto Sans Mono"},
    };
    const QStringList installed = QFontDatabase::families();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expectedFamily);
        EXPECT_EQ(CWFont::family(c.design), QString::fromLatin1(c.expectedFamily));
        const QFont font = CWFont::font(17, QFont::DemiBold, c.design);
        EXPECT_EQ(font.pixelSize(), 17);
        EXPECT_EQ(font.weight(), QFont::DemiBold);
        // QFont only repeats what was asked for, while QFontInfo reports the face Qt matched. A
        // missing font would show up here as a substitute family.
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), CWFont::family(c.design));
        EXPECT_EQ(info.pixelSize(), 17);
    }
    const QFontMetricsF mono(CWFont::font(13, QFont::Normal, Design::monospaced));
    // A narrow and a wide letter have equal advances only in a fixed-width face.
    EXPECT_DOUBLE_EQ(mono.horizontalAdvance(QLatin1Char('i')), mono.horizontalAdvance(QLatin1Char('W')));
}

TEST(Fonts, TrackingIsAbsoluteLetterSpacing)
{
    // Tracking must leave the rest of the font alone, so the pixel size is checked as well.
    const QFont font = CWFont::tracked(CWFont::font(17, QFont::DemiBold), -0.35);
    EXPECT_EQ(font.letterSpacingType(), QFont::AbsoluteSpacing);
    // Qt keeps letter spacing in 1/64 pixel steps.
    EXPECT_NEAR(font.letterSpacing(), -0.35, 1.0 / 64);
    EXPECT_EQ(font.pixelSize(), 17);
}

// Fonts whose digits already share one width keep their family, and others get a different one.
TEST(Fonts, MonospacedDigitsComeFromAFaceWithTabularDigits)
{
    struct Case {
        const char *what;
        QFont font;
        bool keepsFamily;
    };
    const Case cases[] = {
        {"system font: digits already tabular", CWFont::font(13, QFont::DemiBold), true},
        {"serif", CWFont::font(17, QFont::DemiBold, Design::serif), true},
        {"rounded: proportional digits, replaced", CWFont::font(32, QFont::Bold, Design::rounded), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QFont digits = CWFont::withMonospacedDigits(c.font);
        EXPECT_TRUE(CWFont::hasTabularDigits(digits));
        // Comparing two booleans checks both directions: the rounded font passes only if its
        // family did change. The family chosen is printed on failure.
        EXPECT_EQ(digits.family() == c.font.family(), c.keepsFamily) << digits.family().toStdString();
        EXPECT_EQ(digits.pixelSize(), c.font.pixelSize());
        EXPECT_EQ(digits.weight(), c.font.weight());
    }
}

/*
 * Checks the palette at two levels. The first test resolves colours directly for a given
 * appearance and compares them with a table of hex values; the second sets an appearance on a
 * window and asks what the widgets inside it would draw. Nothing is set on the child widgets
 * themselves, so their answers have to come from the window.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "DesignSystem/Colors.h"

using CWColor::Name;

TEST(Palette, EveryColourHasItsDarkAndLightValue)
{
    struct Case {
        Name name;
        QRgb dark;
        QRgb light;
    };
    const Case cases[] = {
        {Name::base, 0x151513, 0xF6F2EB},        {Name::sunken, 0x11110F, 0xECE6DC},
        {Name::raised, 0x1E1D1A, 0xFFFCF7},      {Name::lifted, 0x2B2924, 0xE2D9CB},
        {Name::ink, 0xF4EFE6, 0x211E1A},         {Name::muted, 0xAAA298, 0x625A51},
        {Name::faint, 0x938B80, 0x6E655C},       {Name::marigold, 0xE8B84B, 0xA96F0D},
        {Name::marigoldDim, 0xA77918, 0xC9942B}, {Name::marigoldWash, 0x342A14, 0xF3E2BB},
        {Name::rose, 0xB996BC, 0x875E86},        {Name::line, 0x38342E, 0xD5CCBF},
        {Name::lineSoft, 0x292722, 0xE8E0D5},    {Name::sidebar, 0x1A1916, 0xEEE8DE},
        {Name::inspector, 0x181714, 0xF1EBE2},   {Name::selected, 0x302C25, 0xDED4C5},
        {Name::positive, 0x67C894, 0x2F875B},    {Name::destructive, 0xFF453A, 0xD70015},
    };
    // Ties the table to the size of the palette: a colour that raises the count without getting a
    // row here fails the test.
    ASSERT_EQ(std::size(cases), size_t(CWColor::kCount));
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.name));
        const QColor dark = CWColor::resolve(c.name, Appearance::dark);
        const QColor light = CWColor::resolve(c.name, Appearance::light);
        // QColor::rgb() carries alpha in its top byte, so an opaque base comes back as 0xFF151513;
        // the mask leaves 0x151513 to compare.
        EXPECT_EQ(dark.rgb() & 0xFFFFFF, c.dark);
        EXPECT_EQ(light.rgb() & 0xFFFFFF, c.light);
        // Opaque: translucency comes only from where a colour is drawn.
        EXPECT_EQ(dark.alpha(), 255);
        EXPECT_EQ(light.alpha(), 255);
        EXPECT_EQ(dark.spec(), QColor::Rgb);
    }
}

TEST(Palette, WindowAppearanceDecidesWhatChildrenDraw)
{
    QWidget window;
    auto *child = new QWidget(&window);
    auto *grandchild = new QWidget(child);

    // Unset windows draw dark, as the main and browser windows do.
    EXPECT_EQ(CWColor::appearanceOf(grandchild), Appearance::dark);
    EXPECT_EQ(CWColor::of(Name::base, grandchild), QColor(0x151513));
    EXPECT_EQ(CWColor::of(Name::ink, grandchild), QColor(0xF4EFE6));

    // The children already exist here, so the change has to reach widgets two levels down, both
    // through appearanceOf and through the QPalette that stock Qt drawing reads.
    CWColor::setWindowAppearance(&window, Appearance::light);
    EXPECT_EQ(CWColor::appearanceOf(grandchild), Appearance::light);
    EXPECT_EQ(CWColor::of(Name::base, grandchild), QColor(0xF6F2EB));
    EXPECT_EQ(CWColor::of(Name::ink, grandchild), QColor(0x211E1A));
    EXPECT_EQ(grandchild->palette().color(QPalette::Window), QColor(0xF6F2EB));

    CWColor::setWindowAppearance(&window, Appearance::dark);
    EXPECT_EQ(CWColor::of(Name::base, child), QColor(0x151513));
    EXPECT_EQ(child->palette().color(QPalette::Text), QColor(0xF4EFE6));

    // A widget without a window falls back to dark.
    EXPECT_EQ(CWColor::appearanceOf(nullptr), Appearance::dark);
}

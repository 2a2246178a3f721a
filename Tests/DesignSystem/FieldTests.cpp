/*
 * Checks the text field through its inner line edit, its signals and its painted outline. Layout
 * and text handling are tested by calling setters and sending keys, then reading the properties
 * back. The outline test needs an active window with two fields, so that focus can move between
 * them, and it samples pixels only once focusProgress has reached an end.
 */
#include <gtest/gtest.h>

#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWField.h"
#include "ImageChecks.h"

using CWColor::Name;

// Tries both sides of the height at which the padding changes.
TEST(TextField, SidePaddingFollowsMinimumHeight)
{
    struct Case {
        qreal minHeight;
        int padding;
    };
    // A height of exactly 34 still gets 10 pixels, and 34.5 already gets 13, so the limit belongs
    // to the narrow padding.
    const Case cases[] = {{34, 10}, {34.5, 13}, {44, 13}, {20, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minHeight);
        EXPECT_EQ(CWField::horizontalPadding(c.minHeight), c.padding);
        CWField field(QStringLiteral("Event name"), false, c.minHeight);
        const QMargins margins = field.layout()->contentsMargins();
        EXPECT_EQ(margins.left(), c.padding);
        EXPECT_EQ(margins.right(), c.padding);
        // Never shorter than the minimum height; one 13-pixel line fits inside.
        EXPECT_GE(field.minimumHeight(), c.minHeight);
        // Widget heights are whole numbers, so a minimum of 34.5 has to come out as at least 35.
        EXPECT_GE(field.sizeHint().height(), c.minHeight);
        EXPECT_EQ(field.lineEdit()->font().pixelSize(), 13);
    }
    CWField field(QStringLiteral("Email"), false, 34);
    // Crossing the limit after construction must update the margins too, here from 10 to 13.
    field.setMinHeight(44);
    EXPECT_EQ(field.layout()->contentsMargins().left(), 13);
}

TEST(TextField, EveryEditReachesTheCallerAsTyped)
{
    CWField field(QStringLiteral("<b>you@example.com</b>"), false, 44);
    // The placeholder is shown verbatim.
    EXPECT_EQ(field.lineEdit()->placeholderText(), QStringLiteral("<b>you@example.com</b>"));
    QSignalSpy changes(&field, &CWField::textChanged);
    QSignalSpy returns(&field, &CWField::returnPressed);
    field.show();
    QTest::keyClicks(field.lineEdit(), QStringLiteral("a&b "));
    // Each key reports once, carrying the whole text so far and not just the new character. The
    // trailing space must survive, so nothing may trim the text.
    ASSERT_EQ(changes.count(), 4);
    EXPECT_EQ(changes.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(changes.last().at(0).toString(), QStringLiteral("a&b "));
    EXPECT_EQ(field.text(), QStringLiteral("a&b "));
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(returns.count(), 1);

    // Setting what it already holds reports nothing.
    changes.clear();
    field.setText(QStringLiteral("a&b "));
    EXPECT_EQ(changes.count(), 0);
}

TEST(TextField, SecureFieldMasksAndSwitchingKeepsTheText)
{
    CWField field(QStringLiteral("Code"), true, 44);
    field.setText(QStringLiteral("123456"));
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
    // displayText is what the line edit shows, so it holds mask characters while text() still
    // holds the digits.
    EXPECT_NE(field.lineEdit()->displayText(), QStringLiteral("123456"));
    field.setSecure(false);
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field.text(), QStringLiteral("123456"));
    EXPECT_EQ(field.lineEdit()->displayText(), QStringLiteral("123456"));
}

TEST(TextField, OutlineBrightensWhileFocused)
{
    QWidget window;
    window.setPalette(CWColor::qtPalette(Appearance::dark));
    auto *layout = new QVBoxLayout(&window);
    auto *field = new CWField(QStringLiteral("Email"), false, 44);
    auto *other = new CWField(QStringLiteral("Other"), false, 34);
    layout->addWidget(field);
    layout->addWidget(other);
    window.resize(300, 120);
    window.show();
    window.activateWindow();
    // Keyboard focus only takes effect in the active window, so the focus changes below depend on
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    // Activating the window may focus the first field, so focus is moved away to get a resting
    // state to measure.
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->focusProgress() == 0; }, 10000));

    const QColor sunken = CWColor::resolve(Name::sunken, Appearance::dark);
    const QColor line = CWColor::resolve(Name::line, Appearance::dark);
    const QColor ink = CWColor::resolve(Name::ink, Appearance::dark);
    // One point is the middle of the top row, on the outline. The other is 4 pixels from the right
    // edge, inside the 13-pixel padding, where no text is drawn.
    const QPoint edge(field->width() / 2, 0);
    const QPoint inside(field->width() - 4, field->height() / 2);

    const QImage rest = field->grab().toImage();
    EXPECT_TRUE(colorNear(rest, inside, sunken));
    // The 1-pixel outline is centred on the panel's edge, so it covers the edge row.
    EXPECT_TRUE(colorNear(rest, edge, line));

    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->focusProgress() == 1; }, 10000));
    const QImage focused = field->grab().toImage();
    // Ink at 72 % over the edge row, where half the panel shows over the window.
    const QColor base = CWColor::resolve(Name::base, Appearance::dark);
    // Mixes from the bottom up. With channel values of 10 for base, 20 for sunken and 240 for ink,
    // the edge would be 15 and then 240 * 0.72 + 15 * 0.28 = 177. Each step rounds, hence a
    // tolerance of 4 instead of the default 3.
    EXPECT_TRUE(colorNear(focused, edge, composite(ink, 0.72, composite(sunken, 0.5, base)), 4));
    EXPECT_TRUE(colorNear(focused, inside, sunken));

    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->focusProgress() == 0; }, 10000));
}

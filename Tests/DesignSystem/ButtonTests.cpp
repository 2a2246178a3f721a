/*
 * Checks buttons at two levels. The ButtonStyles tests build a ButtonState by hand and compare the
 * ButtonLook that buttonLook returns for it, so no widget is involved. The widget tests create
 * real buttons, drive them with events and setters, and read back their paint state, size, shadow
 * effect or signals. Both levels meet in buttonLook: a widget's paintState is passed to it to
 * learn what the button would draw. Animated values are awaited with settles before their end
 * values are checked.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include "DesignSystem/ButtonStyles.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDismissButton.h"

using CWColor::Name;

// Readable failures for looks (found by argument-dependent lookup).
static void PrintTo(const ButtonLook &look, std::ostream *os)
{
    // Colours print as their number in the Name enum, or "none" for an empty optional, so a
    // failure has to be read against the order of that enum.
    auto name = [](std::optional<Name> n) { return n ? std::to_string(int(*n)) : std::string("none"); };
    *os << "{label " << int(look.labelColor) << " @" << look.labelOpacity << ", fill " << name(look.fill) << " @"
        << look.fillOpacity << ", stroke " << name(look.stroke) << " " << look.strokeWidth << ", scale " << look.scale
        << (look.scaleIncludesShape ? " (shape too)" : "") << ", offset " << look.offsetY << ", opacity "
        << look.opacity;
    // Printed as opacity/blur radius/vertical offset and left out when there is no shadow. A
    // sign-in button at rest ends in ", shadow 0.12/8/4}".
    if (look.shadow)
        *os << ", shadow " << look.shadow->opacity << "/" << look.shadow->blurRadius << "/" << look.shadow->offsetY;
    *os << "}";
}

namespace {

// Puts a widget into or out of hover without moving the real pointer. sendEvent delivers before it
// returns, so callers can check the result on their next line.
void hover(QWidget *widget, bool inside)
{
    if (inside) {
        // The three points are the local, window and global positions. The event can live on the
        // stack because sendEvent, unlike postEvent, does not take ownership.
        QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(widget, &event);
    }
}

// Runs the event loop until the condition holds, or returns false after 10 seconds. A passing test
// waits only as long as the animation takes. Callers wrap it in ASSERT_TRUE so that a timeout ends
// the test before the end values are read.
bool settles(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 10000);
}

} // namespace

// Runs a table of styles and states through buttonLook. The whole look is compared, so a row also
// fails on a field it does not list if that field has left its default.
TEST(ButtonStyles, EachStateHasItsColoursScaleAndShadow)
{
    // The values are opacity, blur radius and vertical offset.
    // SignInShadowGrowsOnHoverOnlyWhileEnabled expects the same numbers on a real widget, so both
    // tests have to change together.
    const ButtonShadow small{0.12, 8, 4};
    const ButtonShadow raised{0.22, 14, 7};
    // The three flags stand in the order ButtonState::settled takes them: "primary pressed" is
    // true, false, true for enabled, not hovered, pressed. The looks use designated initializers,
    // which must follow the declaration order of ButtonLook's fields.
    struct Case {
        const char *what;
        ButtonStyle style;
        bool enabled, hovered, pressed;
        ButtonLook look;
    };
    // Unlisted fields keep their defaults: ink label, opaque, no fill or stroke, no scale.
    const Case cases[] = {
        {"primary at rest", ButtonStyle::primary, true, false, false, {.labelColor = Name::base, .fill = Name::ink}},
        {"primary ignores hover",
         ButtonStyle::primary,
         true,
         true,
         false,
         {.labelColor = Name::base, .fill = Name::ink}},
        {"primary pressed",
         ButtonStyle::primary,
         true,
         false,
         true,
         {.labelColor = Name::base, .fill = Name::ink, .fillOpacity = 0.85, .scale = 0.985}},
        {"primary disabled: label fades, fill stays",
         ButtonStyle::primary,
         false,
         false,
         false,
         {.labelColor = Name::base, .labelOpacity = 0.45, .fill = Name::ink}},

        {"secondary at rest", ButtonStyle::secondary, true, false, false, {.stroke = Name::line, .strokeWidth = 1}},
        {"secondary hovered",
         ButtonStyle::secondary,
         true,
         true,
         false,
         {.fill = Name::raised, .stroke = Name::lifted, .strokeWidth = 1}},
        {"secondary pressed",
         ButtonStyle::secondary,
         true,
         true,
         true,
         {.fill = Name::raised, .stroke = Name::lifted, .strokeWidth = 1, .scale = 0.985}},
        {"secondary disabled",
         ButtonStyle::secondary,
         false,
         false,
         false,
         {.labelOpacity = 0.45, .stroke = Name::line, .strokeWidth = 1}},

        {"outline at rest", ButtonStyle::outline, true, false, false, {.stroke = Name::ink, .strokeWidth = 1.5}},
        {"outline hovered inverts",
         ButtonStyle::outline,
         true,
         true,
         false,
         {.labelColor = Name::base, .fill = Name::ink, .stroke = Name::ink, .strokeWidth = 1.5}},
        {"outline pressed moves down",
         ButtonStyle::outline,
         true,
         true,
         true,
         {.labelColor = Name::base,
          .fill = Name::ink,
          .stroke = Name::ink,
          .strokeWidth = 1.5,
          .scale = 0.985,
          .offsetY = 1}},
        {"outline disabled",
         ButtonStyle::outline,
         false,
         false,
         false,
         {.labelOpacity = 0.45, .stroke = Name::ink, .strokeWidth = 1.5}},

        {"icon at rest", ButtonStyle::icon, true, false, false, {.scaleIncludesShape = true}},
        {"icon hovered", ButtonStyle::icon, true, true, false, {.fill = Name::lifted, .scaleIncludesShape = true}},
        {"icon pressed without hover keeps the fill",
         ButtonStyle::icon,
         true,
         false,
         true,
         {.fill = Name::lifted, .scale = 0.96, .scaleIncludesShape = true}},
        {"icon disabled looks the same", ButtonStyle::icon, false, false, false, {.scaleIncludesShape = true}},

        {"sign-in at rest",
         ButtonStyle::authPrimary,
         true,
         false,
         false,
         {.labelColor = Name::base, .fill = Name::ink, .scaleIncludesShape = true, .shadow = small}},
        {"sign-in hovered raises its shadow",
         ButtonStyle::authPrimary,
         true,
         true,
         false,
         {.labelColor = Name::base, .fill = Name::ink, .scaleIncludesShape = true, .shadow = raised}},
        {"sign-in pressed",
         ButtonStyle::authPrimary,
         true,
         true,
         true,
         {.labelColor = Name::base,
          .fill = Name::ink,
          .fillOpacity = 0.86,
          .scale = 0.988,
          .scaleIncludesShape = true,
          .shadow = raised}},
        {"sign-in disabled and hovered keeps the small shadow",
         ButtonStyle::authPrimary,
         false,
         true,
         false,
         {.labelColor = Name::base, .fill = Name::ink, .scaleIncludesShape = true, .opacity = 0.44, .shadow = small}},
    };
    for (const Case &c : cases) {
        // Adds the row's description to a failure, since every row shares the one expectation
        // below.
        SCOPED_TRACE(c.what);
        // A settled state stands for finished animations, so pressed rows expect end values such
        // as a scale of 0.985. Values along the way are covered by the next test.
        EXPECT_EQ(buttonLook(c.style, ButtonState::settled(c.enabled, c.hovered, c.pressed)), c.look);
    }
}

// Separates what follows the pressed flag, which jumps, from what follows pressProgress, which
// moves gradually.
TEST(ButtonStyles, PressAnimatesOnlyWhatTheStyleAnimates)
{
    // Half-way through a press: the label's scale is between its ends, while the
    // primary fill and the outline's offset have already changed.
    ButtonState state = ButtonState::settled(true, false, true);
    // Only the progress is moved back; pressed stays true. The primary fill is therefore already
    // at 0.85 while its scale is still on the way from 1 to 0.985.
    state.pressProgress = 0.5;
    const ButtonLook primary = buttonLook(ButtonStyle::primary, state);
    EXPECT_DOUBLE_EQ(primary.fillOpacity, 0.85);
    // Only the bounds are checked. A linear animation would give 0.9925 here, but an eased one may
    // give another value between the ends.
    EXPECT_GT(primary.scale, 0.985);
    EXPECT_LT(primary.scale, 1);
    EXPECT_DOUBLE_EQ(buttonLook(ButtonStyle::outline, state).offsetY, 1);
    // The icon's fill fades in with the press when the pointer is not over it.
    EXPECT_DOUBLE_EQ(buttonLook(ButtonStyle::icon, state).fillOpacity, 0.5);
    // The sign-in button's fill darkens with the press animation.
    const ButtonLook auth = buttonLook(ButtonStyle::authPrimary, state);
    // As with the scale, any value strictly between the resting 1 and the pressed 0.86 will do.
    EXPECT_GT(auth.fillOpacity, 0.86);
    EXPECT_LT(auth.fillOpacity, 1);
}

// Compares size hints with sizes worked out from the same font, so the expected widths follow the
// fonts of the machine instead of being fixed numbers.
TEST(ButtonWidgets, SizesFollowTheirStyle)
{
    struct Case {
        ButtonStyle style;
        QString text;
        int fontPixels;
        int minHeight;
        int padding;
    };
    const Case cases[] = {
        {ButtonStyle::primary, QStringLiteral("Create event"), 13, 32, 13},
        {ButtonStyle::secondary, QStringLiteral("Refresh"), 13, 32, 13},
        {ButtonStyle::outline, QStringLiteral("End event"), 13, 32, 13},
        {ButtonStyle::authPrimary, QStringLiteral("Send code"), 14, 44, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        CWButton button(c.style, c.text);
        const QFontMetricsF metrics(CWFont::font(c.fontPixels, QFont::DemiBold));
        // The text width is rounded up so the last glyph is not cut off. A text measuring 76.3
        // pixels counts as 77, and with 13 pixels of padding on each side the button is 103 wide.
        const int textWidth = int(std::ceil(metrics.horizontalAdvance(c.text)));
        EXPECT_EQ(button.sizeHint(), QSize(textWidth + 2 * c.padding, c.minHeight));
        // A fixed vertical policy keeps a layout from stretching the button beyond its style's
        // height.
        EXPECT_EQ(button.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }
    CWButton auth(ButtonStyle::authPrimary, QStringLiteral("Continue"));
    // The sign-in style takes the spare width its layout offers, so its size hint is only a
    // starting point.
    EXPECT_EQ(auth.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    // Icon buttons are exactly 30 × 30, whatever they hold.
    CWButton icon(ButtonStyle::icon, QString(), QStringLiteral("qrcode"));
    EXPECT_EQ(icon.sizeHint(), QSize(30, 30));
    // Equal minimum and maximum sizes pin the button, so neither a layout nor resize() can change
    // it.
    EXPECT_EQ(icon.minimumSize(), QSize(30, 30));
    EXPECT_EQ(icon.maximumSize(), QSize(30, 30));

    // A symbol widens the label by its size and the gap to the text.
    CWButton plain(ButtonStyle::primary, QStringLiteral("Download audio"));
    CWButton withSymbol(ButtonStyle::primary, QStringLiteral("Download audio"), QStringLiteral("arrow.down"));
    // The symbol takes 13 pixels and the gap 5, so the button grows by 18. Its height stays at the
    // style's minimum.
    EXPECT_EQ(withSymbol.sizeHint().width(), plain.sizeHint().width() + 13 + 5);
    EXPECT_EQ(withSymbol.sizeHint().height(), 32);
}

// Follows one press and release on a shown widget, checking that the flag changes at once and the
// progress later.
TEST(ButtonWidgets, PressScalesOverTheAnimationAndReleaseReturns)
{
    CWButton button(ButtonStyle::primary, QStringLiteral("Save"));
    button.resize(button.sizeHint());
    button.show();
    // setDown changes the pressed state without a mouse event, so no click is involved. repaint()
    // then paints immediately instead of queueing, so the button has been drawn in its new state
    // before paintState is read.
    button.setDown(true);
    button.repaint();
    // The fill reacts at once; the scale follows the animation to its end.
    EXPECT_TRUE(button.paintState().pressed);
    EXPECT_DOUBLE_EQ(buttonLook(ButtonStyle::primary, button.paintState()).fillOpacity, 0.85);
    // An exact comparison works because the animation has to finish on 1 itself, not merely close
    // to it.
    ASSERT_TRUE(settles([&] { return button.paintState().pressProgress == 1; }));
    EXPECT_DOUBLE_EQ(buttonLook(ButtonStyle::primary, button.paintState()).scale, 0.985);

    button.setDown(false);
    button.repaint();
    EXPECT_FALSE(button.paintState().pressed);
    // The release has to run all the way back to exactly 0, or the button would stay slightly
    // shrunk.
    ASSERT_TRUE(settles([&] { return button.paintState().pressProgress == 0; }));
}

// Covers entering, leaving and being hidden, each checked without waiting.
TEST(ButtonWidgets, HoverFollowsThePointerAndEndsWhenHidden)
{
    CWButton button(ButtonStyle::secondary, QStringLiteral("Refresh"));
    button.show();
    hover(&button, true);
    EXPECT_TRUE(button.isHovered());
    // Secondary hover changes are immediate.
    EXPECT_EQ(buttonLook(ButtonStyle::secondary, button.paintState()).fill, Name::raised);
    hover(&button, false);
    EXPECT_FALSE(button.isHovered());
    // The pointer is put back over the button first, so that hiding alone, with no leave event
    // sent from here, has to end the hover. Otherwise the button could still look hovered when
    // shown again.
    hover(&button, true);
    button.hide();
    EXPECT_FALSE(button.isHovered());
}

// Reads the live shadow effect in three situations: at rest, hovered, and disabled while still
// hovered.
TEST(ButtonWidgets, SignInShadowGrowsOnHoverOnlyWhileEnabled)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *button = new CWButton(ButtonStyle::authPrimary, QStringLiteral("Continue"));
    // The layout gives the button to the window, which deletes it at the end of the test, so no
    // delete is needed here.
    layout->addWidget(button);
    window.show();
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(button->graphicsEffect());
    // Ends the test here if the effect is missing or of another type, as the lines below
    // dereference it.
    ASSERT_NE(shadow, nullptr);
    EXPECT_DOUBLE_EQ(shadow->blurRadius(), 8);
    EXPECT_EQ(shadow->offset(), QPointF(0, 4));

    hover(button, true);
    // Only the blur radius is awaited. The offset and colour are read straight after it, so all
    // three have to arrive at their ends together.
    ASSERT_TRUE(settles([&] { return shadow->blurRadius() == 14; }));
    EXPECT_EQ(shadow->offset(), QPointF(0, 7));
    // The tolerance is a little more than one 8-bit alpha step, 1/255 or about 0.004.
    EXPECT_NEAR(shadow->color().alphaF(), 0.22, 0.005);
    // Masks out the alpha byte, leaving red, green and blue, which must all be 0 for black.
    EXPECT_EQ(shadow->color().rgb() & 0xFFFFFF, 0u);

    // No leave event is sent, so disabling has to override the hover. The values are read without
    // waiting, so the drop from 14 back to 8 must be immediate.
    button->setEnabled(false);
    EXPECT_DOUBLE_EQ(shadow->blurRadius(), 8);
    EXPECT_EQ(shadow->offset(), QPointF(0, 4));
    EXPECT_NEAR(shadow->color().alphaF(), 0.12, 0.005);
}

// Exercises the button inside a parent window, because Escape is sent to the window and not to the
// button itself.
TEST(DismissButton, EscapeOrClickRunsItsActionAndItIsLabelledClose)
{
    QWidget sheet;
    auto *layout = new QHBoxLayout(&sheet);
    auto *dismiss = new CWDismissButton;
    layout->addWidget(dismiss);
    QSignalSpy clicked(dismiss, &QAbstractButton::clicked);
    sheet.show();
    sheet.activateWindow();
    // Qt matches window shortcuts only in the active window, so a key sent earlier could be
    // missed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet, 10000));

    EXPECT_EQ(dismiss->symbol(), QStringLiteral("xmark"));
    EXPECT_EQ(dismiss->buttonStyle(), ButtonStyle::icon);
    EXPECT_EQ(dismiss->size(), QSize(30, 30));
    EXPECT_EQ(dismiss->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(dismiss->accessibleName(), QStringLiteral("Close"));

    // A shortcut clicks the button visibly: pressed first, clicked a moment later.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 10000));
    // Escape with a modifier is a different key.
    QTest::keyClick(&sheet, Qt::Key_Escape, Qt::ShiftModifier);
    // A click from a shortcut arrives with a delay, so checking at once would prove nothing. The
    // pause gives an unwanted click time to show up.
    QTest::qWait(300);
    EXPECT_EQ(clicked.count(), 1);
    // The mouse click sends press and release directly, so the count can be checked without
    // waiting.
    QTest::mouseClick(dismiss, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 2);
}

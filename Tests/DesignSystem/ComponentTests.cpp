/*
 * Checks the small display components by their geometry, their properties and the pixels they
 * draw. Where a layout cannot be read from outside, a test renders variants of a widget at one
 * size and compares the images, so the columns that differ show where an added part sits. The
 * brand mark test goes further and reads the screen, since it is about when the window is updated.
 * Expected widths are computed from the fonts CWFont returns, and expected colours from the dark
 * appearance.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QLabel>
#include <QLayout>
#include <QTextDocument>
#include <QVBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWBrandLockup.h"
#include "DesignSystem/Components/CWBrandMark.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWEmptyState.h"
#include "DesignSystem/Components/CWSectionTitle.h"
#include "DesignSystem/Components/CWStatusLabel.h"
#include "DesignSystem/PlainText.h"
#include "ImageChecks.h"

using CWColor::Name;

namespace {

// Columns of `image` holding a pixel close to `color`.
QList<int> columnsWith(const QImage &image, const QColor &color)
{
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            // Red, green and blue must each differ by less than 12, so 11 still matches and 12
            // does not. This lets slightly blended text pixels count. Alpha is ignored.
            if (std::abs(pixel.red() - color.red()) < 12 && std::abs(pixel.green() - color.green()) < 12
                && std::abs(pixel.blue() - color.blue()) < 12) {
                columns.append(x);
                // One matching pixel is enough, so a column is listed once and the list stays in
                // ascending order.
                break;
            }
        }
    }
    return columns;
}

// Lists, in ascending order, the columns where the images differ in at least one pixel, so first()
// and last() are the left and right ends of the change. Only the area common to both images is
// compared.
QList<int> changedColumns(const QImage &before, const QImage &after)
{
    QList<int> columns;
    for (int x = 0; x < std::min(before.width(), after.width()); ++x) {
        for (int y = 0; y < std::min(before.height(), after.height()); ++y) {
            if (before.pixel(x, y) != after.pixel(x, y)) {
                columns.append(x);
                break;
            }
        }
    }
    return columns;
}

// Draws a widget at a given size without showing it. The palette and filled background are the
// same for every caller, so two results differ only by what the widgets draw. The image is in
// device pixels, so its columns match widget coordinates at a device pixel ratio of 1.
QImage render(QWidget *widget, QSize size)
{
    widget->setPalette(CWColor::qtPalette(Appearance::dark));
    widget->setAutoFillBackground(true);
    widget->resize(size);
    return widget->grab().toImage();
}

} // namespace

// Checks the count's text first, then locates count and detail by comparing each variant with a
// bare title.
TEST(SectionTitle, CountIsPlainDigitsBesideTheTitleAndDetailSitsAtTheEnd)
{
    struct Case {
        std::optional<qint64> count;
        const char *shown;
    };
    // Zero is a count and shows "0", while no count shows nothing. The large value makes sure no
    // digit grouping is added.
    const Case cases[] = {{0, "0"}, {7, "7"}, {1234567, "1234567"}, {std::nullopt, ""}};
    for (const Case &c : cases)
        EXPECT_EQ(CWSectionTitle(QStringLiteral("Live"), c.count).countText(), QString::fromLatin1(c.shown));

    // Where the count and the detail draw: the columns that change when each is added.
    const int width = 420;
    CWSectionTitle bare(QStringLiteral("Recent"));
    CWSectionTitle counted(QStringLiteral("Recent"), 12);
    CWSectionTitle detailed(QStringLiteral("Recent"), std::nullopt, QStringLiteral("Last 30 days"));
    // All three variants are drawn at the bare title's height, so the title falls in the same
    // place and cancels out in the comparison.
    const int height = bare.sizeHint().height();
    const QImage plain = render(&bare, QSize(width, height));
    const QList<int> count = changedColumns(plain, render(&counted, QSize(width, height)));
    const QList<int> detail = changedColumns(plain, render(&detailed, QSize(width, height)));
    const QFontMetricsF titleMetrics(CWFont::font(17, QFont::DemiBold));
    const qreal titleWidth = titleMetrics.horizontalAdvance(QStringLiteral("Recent"));
    // Calling first() or last() on an empty list is not allowed, so the test stops here if nothing
    // changed.
    ASSERT_FALSE(count.isEmpty());
    ASSERT_FALSE(detail.isEmpty());
    // The count follows the title 8 pixels on; the detail ends at the trailing edge.
    EXPECT_NEAR(count.first(), titleWidth + 8, 2);
    EXPECT_GE(detail.last(), width - 8);
    const qreal detailWidth = QFontMetricsF(CWFont::font(11)).horizontalAdvance(QStringLiteral("Last 30 days"));
    EXPECT_NEAR(detail.first(), width - detailWidth, 3);
    // The count is drawn in the accent colour.
    const QImage withCount = render(&counted, QSize(width, height));
    // The colour is resolved for the dark appearance because render() sets that palette.
    EXPECT_FALSE(columnsWith(withCount, CWColor::resolve(Name::marigold, Appearance::dark)).isEmpty());
}

// Checks the size hint and the height limits without showing the label.
TEST(StatusLabel, IsA24PixelCapsuleAsWideAsItsContent)
{
    CWStatusLabel label(QStringLiteral("Live"), QStringLiteral("waveform"), true);
    const qreal text = QFontMetricsF(CWFont::font(11, QFont::DemiBold)).horizontalAdvance(QStringLiteral("Live"));
    // The fixed parts add up to 33 pixels. With a text 20.4 pixels wide the sum is 53.4, which
    // rounds up to 54.
    EXPECT_EQ(label.sizeHint(), QSize(int(std::ceil(9 + 11 + 4 + text + 9)), 24));
    EXPECT_EQ(label.height(), 24);
    EXPECT_EQ(label.minimumHeight(), 24);
    EXPECT_EQ(label.maximumHeight(), 24);
}

// Finds the labels by searching the widget's children, as the test reaches them without an
// accessor. Title and message both contain tags, which must stay visible as typed.
TEST(EmptyState, TextsArePlainAndTheMessageWrapsWithin360)
{
    const QString message = QStringLiteral(
        "You will get a guest code, printable table cards, and a live console. <b>Markup</b> stays as typed, "
        "and a long message wraps onto as many lines as it needs.");
    CWEmptyState state(QStringLiteral("music.note.house"), QStringLiteral("Create <i>your</i> first event"), message);
    state.resize(900, 600);
    state.show();
    const QList<QLabel *> labels = state.findChildren<QLabel *>();
    QLabel *messageLabel = nullptr;
    for (QLabel *label : labels) {
        // Matching on the full string also proves that the message was stored unchanged.
        if (label->text() == message)
            messageLabel = label;
        // Labels without text are skipped, since the text format does not matter for them.
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    ASSERT_NE(messageLabel, nullptr);
    // The state is 900 pixels wide, so the message could be much wider if nothing limited it.
    EXPECT_LE(messageLabel->width(), 360);
    EXPECT_TRUE(messageLabel->wordWrap());
    EXPECT_TRUE(messageLabel->alignment() & Qt::AlignHCenter);
    // Centred in all the space it is given.
    const QPoint centre = messageLabel->mapTo(&state, messageLabel->rect().center());
    // Half of 900 is 450. The tolerance absorbs the rounding of integer centres.
    EXPECT_NEAR(centre.x(), 450, 2);
    EXPECT_EQ(state.layout()->contentsMargins(), QMargins(32, 32, 32, 32));
    EXPECT_EQ(state.layout()->spacing(), 10);
}

TEST(Divider, IsOneSoftLineAsWideAsItsContainer)
{
    QWidget container;
    auto *layout = new QVBoxLayout(&container);
    // Without margins the divider can reach both edges of the container, which the geometry check
    // below relies on.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *divider = new CWDivider;
    layout->addWidget(divider);
    // The stretch takes the other 39 pixels of height, which keeps the divider at the top.
    layout->addStretch();
    container.resize(240, 40);
    container.show();
    EXPECT_EQ(divider->geometry(), QRect(0, 0, 240, 1));
    const QImage image = divider->grab().toImage();
    EXPECT_EQ(image.pixelColor(120, 0).rgb(), CWColor::resolve(Name::lineSoft, Appearance::dark).rgb());
}

TEST(BrandLockup, ReadsAsCratewiseWithTightenedName)
{
    CWBrandLockup lockup(22);
    EXPECT_EQ(lockup.accessibleName(), QStringLiteral("Cratewise"));
    EXPECT_EQ(lockup.layout()->spacing(), 9);
    const QLabel *name = lockup.findChild<QLabel *>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Cratewise"));
    EXPECT_EQ(name->font().pixelSize(), 17);
    // The spacing is stored in 1/64 pixel steps: -0.35 becomes -22/64, or -0.34375, which is
    // within the tolerance of one step.
    EXPECT_NEAR(name->font().letterSpacing(), -0.35, 1.0 / 64);
    EXPECT_EQ(name->font().letterSpacingType(), QFont::AbsoluteSpacing);
}

// A mark inside a bar inside a window, as in the app's toolbars: what the window
// shows follows the application's icon as it changes, without anything else
// being redrawn. The window's pixels are what the platform was last handed.
TEST(BrandMark, TheWindowShowsTheApplicationsIconAsItChanges)
{
    QApplication::setWindowIcon(QIcon());
    QWidget window;
    auto *bar = new QWidget(&window);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 10, 10, 10);
    auto *mark = new CWBrandMark(40, bar);
    row->addWidget(mark);
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    const qreal ratio = window.devicePixelRatio();
    // Reads from the screen because grabbing the widget would itself draw it and so hide a missing
    // update. Points are scaled by the device pixel ratio, as the captured image is in device
    // pixels.
    const auto shownAt = [&](QPoint at) {
        return window.screen()->grabWindow(window.winId()).toImage().pixelColor(at * ratio);
    };
    const auto shown = [&] { return shownAt(mark->mapTo(&window, mark->rect().center())); };
    // Painted once, with the stand-in tile.
    const QColor background = window.palette().color(QPalette::Window);
    // The point (2, 2) lies within the bar's 10-pixel margin, clear of the mark, so it turns to
    // the background colour once the window has been drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownAt(QPoint(2, 2)).rgb() == background.rgb(); }, 10000));
    ASSERT_NE(shown().rgb(), background.rgb());

    for (const QColor color : {QColor(Qt::red), QColor(Qt::blue)}) {
        SCOPED_TRACE(describe(color));
        QPixmap icon(64, 64);
        icon.fill(color);
        QApplication::setWindowIcon(QIcon(icon));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown().rgb() == color.rgb(); }, 10000))
            << "shows " << describe(shown());
    }
    QApplication::setWindowIcon(QIcon());
}

TEST(PlainText, ToolTipsShowOutsideTextLiterally)
{
    const QString outside = QStringLiteral("<img src=x> & \"quotes\"\nsecond line");
    const QString tip = CWText::toolTip(outside);
    // Marked as rich text so the escapes are decoded, never the markup obeyed.
    EXPECT_TRUE(Qt::mightBeRichText(tip));
    QTextDocument document;
    document.setHtml(tip);
    // Decoding the tip the way a rich text view does must give back every character, including the
    // quotes and the line break.
    EXPECT_EQ(document.toPlainText(), outside);
    // An empty input must stay empty, because Qt shows no tooltip for an empty string, whereas
    // wrapping it in markup would give an empty box.
    EXPECT_TRUE(CWText::toolTip(QString()).isEmpty());

    QLabel label;
    CWText::setPlainText(&label, outside);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), outside);
}

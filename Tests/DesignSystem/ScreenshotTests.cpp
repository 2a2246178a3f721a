/*
 * Each test builds a sheet for the appearance it is given, lays components out on it, shows it,
 * waits where a state fades in, and then grabs it once; that image is both written to disk and
 * sampled. Sample points go through at(), which maps a point in a component to sheet coordinates,
 * and expected colours come from c(), which resolves palette names for the same appearance. States
 * must be set and settled before the grab, because later changes do not reach the image.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/AudioReactiveParticleField.h"
#include "DesignSystem/Components/CWArtwork.h"
#include "DesignSystem/Components/CWBrandLockup.h"
#include "DesignSystem/Components/CWBrandMark.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDismissButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWEmptyState.h"
#include "DesignSystem/Components/CWField.h"
#include "DesignSystem/Components/CWSectionTitle.h"
#include "DesignSystem/Components/CWStatusLabel.h"
#include "ImageChecks.h"

// Renders every component in its states, in both appearances, into PNG files
// under <build>/screenshots/design/ for people to look at, and checks sizes
// and colours at a few points of each.

using CWColor::Name;

namespace {

QString screenshotPath(const QString &name)
{
    // The build folder, or the one the test binary sits in (<build>/tests).
    const QByteArray build = qgetenv("CRATEWISE_BUILD_DIR");
    // applicationDirPath() needs the application object, so this must not run during static
    // initialisation.
    const QString root = build.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..")
                                         : QString::fromLocal8Bit(build);
    // cleanPath folds the ".." away. mkpath creates missing parents and also succeeds when the
    // folder is already there, so the tests can run in any order.
    const QString folder = QDir::cleanPath(root + QStringLiteral("/screenshots/design"));
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

// The result ends up in file names as well as test names, so it has to differ between appearances;
// otherwise one run would overwrite the other's pictures.
const char *suffix(Appearance appearance)
{
    return appearance == Appearance::dark ? "dark" : "light";
}

// A window-like sheet in one appearance.
std::unique_ptr<QWidget> sheet(Appearance appearance)
{
    auto widget = std::make_unique<QWidget>();
    CWColor::setWindowAppearance(widget.get(), appearance);
    widget->setAutoFillBackground(true);
    return widget;
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(CWFont::font(11));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Delivers an enter event straight to the widget; sendEvent returns once it has been handled. This
// lets several widgets be hovered at the same time, which a real pointer could not do.
void hover(QWidget *widget)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(widget, &event);
}

QImage save(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    EXPECT_TRUE(image.save(screenshotPath(name)));
    return image;
}

// A point `dx` in from the left edge of `child`, at its vertical centre, in sheet coordinates.
QPoint at(QWidget *child, QWidget *root, int dx, int dy = -1)
{
    // A negative dy, the default, means the vertical centre: y = 16 in a control 32 high. Zero is
    // a real coordinate, the top pixel row, and the border checks rely on that.
    return child->mapTo(root, QPoint(dx, dy < 0 ? child->height() / 2 : dy));
}

class Screenshots : public ::testing::TestWithParam<Appearance> {
protected:
    QColor c(Name name) const { return CWColor::resolve(name, GetParam()); }
};

} // namespace

TEST_P(Screenshots, ButtonsInEveryState)
{
    const Appearance appearance = GetParam();
    auto root = sheet(appearance);
    auto *grid = new QGridLayout(root.get());
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(20);
    const QStringList states = {QStringLiteral("rest"), QStringLiteral("hover"), QStringLiteral("pressed"),
                                QStringLiteral("disabled"), QStringLiteral("disabled + hover")};
    for (int column = 0; column < states.size(); ++column)
        grid->addWidget(caption(states[column]), 0, column + 1);

    struct Row {
        const char *name;
        ButtonStyle style;
        QString text;
        QString symbol;
    };
    const Row rows[] = {
        {"Primary", ButtonStyle::primary, QStringLiteral("Create event"), QString()},
        {"Secondary", ButtonStyle::secondary, QStringLiteral("Refresh"), QStringLiteral("arrow.clockwise")},
        {"Outline", ButtonStyle::outline, QStringLiteral("End event"), QString()},
        {"Icon", ButtonStyle::icon, QString(), QStringLiteral("qrcode")},
        {"Sign-in primary", ButtonStyle::authPrimary, QStringLiteral("Send sign-in code"), QString()},
    };
    // Indexed as [style][state], without the caption row and column of the grid, hence the + 1
    // when placing. States 0 to 4 are rest, hover, pressed, disabled, and disabled with hover.
    CWButton *buttons[5][5] = {};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(caption(QString::fromLatin1(rows[row].name)), row + 1, 0);
        for (int column = 0; column < 5; ++column) {
            auto *button = new CWButton(rows[row].style, rows[row].text, rows[row].symbol);
            if (rows[row].style == ButtonStyle::authPrimary)
                button->setMinimumWidth(200);
            // An aligned item keeps its own size instead of filling the cell, which the height and
            // size checks below depend on.
            grid->addWidget(button, row + 1, column + 1, Qt::AlignLeft | Qt::AlignVCenter);
            buttons[row][column] = button;
        }
    }
    root->show();
    for (int row = 0; row < 5; ++row) {
        hover(buttons[row][1]);
        // setDown() holds the pressed look without a click, and repaint() draws at once rather
        // than waiting for the event loop.
        buttons[row][2]->setDown(true);
        buttons[row][2]->repaint();
        buttons[row][3]->setEnabled(false);
        buttons[row][4]->setEnabled(false);
        hover(buttons[row][4]);
    }
    // Hover and press fade in, so a grab taken too early would catch blended colours. The wait
    // runs the event loop until all five rows report 1 for both, and gives up after three seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto &row : buttons) {
                if (row[2]->paintState().pressProgress < 1 || row[1]->paintState().hoverProgress < 1)
                    return false;
            }
            return true;
        },
        3000));
    const QImage image = save(root.get(), QStringLiteral("buttons-%1.png").arg(QLatin1String(suffix(appearance))));
    QWidget *r = root.get();

    const QColor base = c(Name::base);
    // Primary: ink fill; 85 % while pressed; a disabled one keeps its opaque fill.
    EXPECT_EQ(buttons[0][0]->height(), 32);
    // Five pixels in from the left is past the border and short of the label, so the sample reads
    // plain fill.
    EXPECT_TRUE(colorNear(image, at(buttons[0][0], r, 5), c(Name::ink)));
    // The pressed fill is 85 % ink over base: in dark, red comes to 0.85 × 244 + 0.15 × 21, about
    // 211.
    EXPECT_TRUE(colorNear(image, at(buttons[0][2], r, 5), composite(c(Name::ink), 0.85, base)));
    EXPECT_TRUE(colorNear(image, at(buttons[0][3], r, 5), c(Name::ink)));
    // Secondary: clear inside a line hairline, raised inside lifted when hovered.
    EXPECT_TRUE(colorNear(image, at(buttons[1][0], r, 5), base));
    // Half the width along the top row hits the border well away from the corners.
    EXPECT_TRUE(colorNear(image, at(buttons[1][0], r, buttons[1][0]->width() / 2, 0), c(Name::line)));
    EXPECT_TRUE(colorNear(image, at(buttons[1][1], r, 5), c(Name::raised)));
    EXPECT_TRUE(colorNear(image, at(buttons[1][1], r, buttons[1][1]->width() / 2, 0), c(Name::lifted)));
    // Outline: 1.5-pixel ink stroke; hover fills it with ink.
    EXPECT_TRUE(colorNear(image, at(buttons[2][0], r, 5), base));
    EXPECT_TRUE(colorNear(image, at(buttons[2][0], r, buttons[2][0]->width() / 2, 0), c(Name::ink)));
    EXPECT_TRUE(colorNear(image, at(buttons[2][1], r, 5), c(Name::ink)));
    // Icon: exactly 30 × 30; lifted when hovered or pressed.
    EXPECT_EQ(buttons[3][0]->size(), QSize(30, 30));
    EXPECT_TRUE(colorNear(image, at(buttons[3][0], r, 4), base));
    EXPECT_TRUE(colorNear(image, at(buttons[3][1], r, 4), c(Name::lifted)));
    EXPECT_TRUE(colorNear(image, at(buttons[3][2], r, 4), c(Name::lifted), 6));
    // Sign-in: at least 44 high, ink fill.
    EXPECT_EQ(buttons[4][0]->height(), 44);
    EXPECT_TRUE(colorNear(image, at(buttons[4][0], r, 8), c(Name::ink)));
}

TEST_P(Screenshots, FieldsAtRestFocusedAndSecure)
{
    const Appearance appearance = GetParam();
    auto root = sheet(appearance);
    auto *column = new QVBoxLayout(root.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto *email = new CWField(QStringLiteral("you@example.com"), false, 44);
    auto *code = new CWField(QStringLiteral("6-digit code"), true, 44);
    code->setText(QStringLiteral("123456"));
    auto *name = new CWField(QStringLiteral("Event name"), false, 34);
    name->setText(QStringLiteral("Friday <b>Late</b> Set & Co"));
    auto *focused = new CWField(QStringLiteral("Expected guests"), false, 34);
    for (QWidget *field : {static_cast<QWidget *>(email), static_cast<QWidget *>(code), static_cast<QWidget *>(name),
                           static_cast<QWidget *>(focused)})
        column->addWidget(field);
    root->resize(360, 220);
    root->show();
    // Qt gives keyboard focus to a widget in the active window, so activation has to be confirmed
    // before setFocus() can start the focus animation.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), 10000));
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused->focusProgress() == 1; }, 10000));
    const QImage image = save(root.get(), QStringLiteral("fields-%1.png").arg(QLatin1String(suffix(appearance))));
    QWidget *r = root.get();

    EXPECT_EQ(email->height(), 44);
    EXPECT_EQ(name->height(), 34);
    EXPECT_TRUE(colorNear(image, at(email, r, email->width() - 4), c(Name::sunken)));
    EXPECT_TRUE(colorNear(image, at(email, r, email->width() / 2, 0), c(Name::line)));
    // The focus border is translucent, so the expected colour is built in two layers: half sunken
    // over base, then 72 % ink on top. In dark, red goes to (17 + 21) / 2 = 19, then to 0.72 × 244
    // + 0.28 × 19, about 181.
    EXPECT_TRUE(colorNear(image, at(focused, r, focused->width() / 2, 0),
                          composite(c(Name::ink), 0.72, composite(c(Name::sunken), 0.5, c(Name::base))), 4));
}

TEST_P(Screenshots, SharedComponents)
{
    const Appearance appearance = GetParam();
    auto root = sheet(appearance);
    auto *column = new QVBoxLayout(root.get());
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->addWidget(new CWBrandLockup(22));
    header->addStretch();
    auto *mark = new CWBrandMark(44);
    header->addWidget(mark);
    auto *dismiss = new CWDismissButton;
    header->addWidget(dismiss);
    // Widgets put in the header have no parent until this call: joining a layout that belongs to
    // the sheet hands them over to it.
    column->addLayout(header);

    // The three titles cover a count, a count of zero, and no count at all, the last still with a
    // detail text.
    column->addWidget(new CWSectionTitle(QStringLiteral("Live now"), 2, QStringLiteral("Updated just now")));
    column->addWidget(new CWSectionTitle(QStringLiteral("Recent"), 0));
    column->addWidget(new CWSectionTitle(QStringLiteral("Summary"), std::nullopt, QStringLiteral("detail only")));
    auto *divider = new CWDivider;
    column->addWidget(divider);

    auto *labels = new QHBoxLayout;
    auto *plain = new CWStatusLabel(QStringLiteral("Synced 21:04"), QStringLiteral("checkmark"), false);
    auto *prominent = new CWStatusLabel(QStringLiteral("Signal lost"), QStringLiteral("wifi.slash"), true);
    labels->addWidget(plain);
    labels->addWidget(prominent);
    labels->addStretch();
    auto *artwork = new CWArtwork(std::nullopt, 56, 8);
    labels->addWidget(artwork);
    column->addLayout(labels);

    auto *empty = new CWEmptyState(QStringLiteral("music.note.house"), QStringLiteral("Create your first event"),
                                   QStringLiteral("You will get a guest code, printable table cards, and a live "
                                                  "console that follows the room's requests as they arrive."));
    empty->setMinimumHeight(240);
    column->addWidget(empty);
    root->resize(520, 560);
    root->show();
    const QImage image = save(root.get(), QStringLiteral("components-%1.png").arg(QLatin1String(suffix(appearance))));
    QWidget *r = root.get();

    EXPECT_EQ(mark->size(), QSize(44, 44));
    EXPECT_EQ(dismiss->size(), QSize(30, 30));
    EXPECT_EQ(divider->height(), 1);
    EXPECT_TRUE(colorNear(image, at(divider, r, divider->width() / 2, 0), c(Name::lineSoft)));
    EXPECT_EQ(plain->height(), 24);
    EXPECT_EQ(prominent->height(), 24);
    EXPECT_TRUE(colorNear(image, at(plain, r, 5), c(Name::raised)));
    EXPECT_TRUE(colorNear(image, at(prominent, r, 5), c(Name::marigoldWash)));
    EXPECT_TRUE(colorNear(image, at(plain, r, plain->width() / 2, 0), c(Name::line)));
    EXPECT_EQ(artwork->size(), QSize(56, 56));
    EXPECT_TRUE(colorNear(image, at(artwork, r, 6), c(Name::raised)));
    EXPECT_TRUE(colorNear(image, at(artwork, r, 28, 0), c(Name::line)));
    // The placeholder's note is drawn in the faint colour at its centre region.
    bool faintFound = false;
    // No exact shape is assumed for the note: one pixel close to faint is enough, anywhere in the
    // 17 × 17 square from 20 to 36 around the centre at 28. Both loops stop at the first hit.
    for (int y = 20; y < 37 && !faintFound; ++y) {
        for (int x = 20; x < 37 && !faintFound; ++x)
            faintFound = colorNear(image, at(artwork, r, x, y), c(Name::faint), 2);
    }
    EXPECT_TRUE(faintFound);
}

TEST_P(Screenshots, RibbonIdleAndPlaying)
{
    const Appearance appearance = GetParam();
    auto root = sheet(appearance);
    auto *column = new QVBoxLayout(root.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    RibbonInputs idle;
    idle.verticalPosition = 0.5;
    RibbonInputs playing = idle;
    playing.isPlaying = true;
    // Two sine waves of different lengths give uneven but repeatable levels. The sum dips slightly
    // below zero in places, and such values count as 0 when the levels are smoothed.
    for (int i = 0; i < 56; ++i)
        playing.levels.append(0.35 + 0.3 * std::sin(i * 0.45) + 0.25 * std::sin(i * 0.13));
    // Reduced motion: frames drawn at elapsed 0, so the picture is the same each run.
    auto *still = new AudioReactiveParticleField(idle, true);
    auto *loud = new AudioReactiveParticleField(playing, true);
    column->addWidget(still);
    column->addWidget(loud);
    // With no margins or spacing the two ribbons split the 760 pixels evenly, 380 each.
    root->resize(1180, 760);
    root->show();
    const QImage image = save(root.get(), QStringLiteral("ribbon-%1.png").arg(QLatin1String(suffix(appearance))));
    QWidget *r = root.get();

    EXPECT_EQ(loud->size(), QSize(1180, 380));
    // The band is 2 × (12 + 20.9) high around the centre line; above it, only background.
    EXPECT_TRUE(colorNear(image, at(loud, r, 590, 10), c(Name::base), 0));
    // The centre line is at 190, so the band starts near y = 157, well below the sampled rows. A
    // tolerance of 0 asks for the exact background.
    EXPECT_TRUE(colorNear(image, at(still, r, 590, 40), c(Name::base), 0));
    const QRect band = loud->bandRect();
    // The geometry gives 2 × 32.9 = 65.8 for the band; the rectangle is expected to be five pixels
    // taller, with one pixel of slack for whole-number edges.
    EXPECT_NEAR(band.height(), 2 * (12 + 0.055 * 380) + 1 + 4, 1);
    // Playing: the middle of the ribbon is tinted by its marigold body and edges.
    int tinted = 0;
    // QRect::bottom() is the last row inside the rectangle, hence <=. The rows are in the ribbon's
    // own coordinates, and at() moves them down past the idle ribbon above.
    for (int y = band.top(); y <= band.bottom(); ++y) {
        if (image.pixelColor(at(loud, r, 590, y)) != c(Name::base))
            ++tinted;
    }
    EXPECT_GT(tinted, 10);
}

INSTANTIATE_TEST_SUITE_P(Appearances, Screenshots, ::testing::Values(Appearance::dark, Appearance::light),
                         [](const ::testing::TestParamInfo<Appearance> &info) {
                             // gtest accepts letters, digits and underscores here and needs a
                             // distinct name per value; the result reads like
                             // Appearances/Screenshots.ButtonsInEveryState/dark.
                             return std::string(suffix(info.param));
                         });

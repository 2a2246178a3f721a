/*
 * Covers the audio ribbon from its arithmetic up to the live widget. The geometry tests call the
 * functions directly: the view size gives a band, the width a sample count, and the levels with an
 * elapsed time give the edges and dots of a frame. The timeline test fixes the frame rates and the
 * conditions for ticking. The widget tests then look for the same rules in a real window, where
 * activation arrives through the event loop and has to be waited for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <QTest>
#include <QVBoxLayout>

#include "DesignSystem/Components/AudioReactiveParticleField.h"
#include "DesignSystem/RibbonGeometry.h"

namespace {

RibbonInputs playing(QList<double> levels)
{
    RibbonInputs inputs;
    inputs.isPlaying = true;
    inputs.levels = std::move(levels);
    return inputs;
}

} // namespace

TEST(RibbonGeometry, BandFollowsTheViewHeight)
{
    struct Case {
        qreal height;
        qreal verticalPosition;
        qreal maximumWidth;
        qreal bandHeight;
        qreal minY;
        bool drawable;
    };
    // The maximum width is 5.5 % of the view height, capped at 42, and the band adds 12 above and
    // below: height 400 gives 22, then 2 × (12 + 22) = 68, with its top at 400 × 0.5 − 34 = 166.
    // Height 1000 would give 55 and is cut to 42. At height 1 the numbers are still worked out,
    // but the band is not drawable.
    const Case cases[] = {
        {400, 0.5, 22, 68, 200 - 34, true},          {1000, 0.5, 42, 108, 500 - 54, true},
        {760, 0.25, 41.8, 107.6, 190 - 53.8, true},  {2000, 1, 42, 108, 2000 - 54, true},
        {1, 0.5, 0.055, 24.11, 0.5 - 12.055, false}, {1.5, 0.5, 0.0825, 24.165, 0.75 - 12.0825, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        const RibbonBand band = RibbonBand::forSize(QSizeF(800, c.height), c.verticalPosition);
        EXPECT_NEAR(band.maximumWidth, c.maximumWidth, 1e-9);
        EXPECT_NEAR(band.centerY, 12 + c.maximumWidth, 1e-9);
        EXPECT_NEAR(band.height, c.bandHeight, 1e-9);
        EXPECT_NEAR(band.minY, c.minY, 1e-9);
        EXPECT_EQ(band.isDrawable, c.drawable);
    }
}

TEST(RibbonGeometry, SampleCountIsOnePerTwelvePixelsWithinBounds)
{
    struct Case {
        qreal width;
        int samples;
    };
    // The width is divided by 12, rounded down and held between 56 and 112: 683 / 12 = 56.9 gives
    // 56, 684 gives exactly 57, and 600 / 12 = 50 is raised to 56.
    const Case cases[] = {{600, 56}, {1000, 83}, {2000, 112}, {0, 56}, {683, 56}, {684, 57}, {1343, 111}, {1e6, 112}};
    for (const Case &c : cases)
        EXPECT_EQ(Ribbon::sampleCount(c.width), c.samples) << c.width;
    const RibbonBand band = RibbonBand::forSize(QSizeF(1000, 400), 0.5);
    EXPECT_EQ(Ribbon::frame(1000, band, RibbonInputs(), 0).centre.size(), 83);
}

TEST(RibbonGeometry, DotsAlternateEdgesWithAnAccentEveryTwelfthSample)
{
    const RibbonBand band = RibbonBand::forSize(QSizeF(600, 400), 0.5);
    for (const RibbonInputs &inputs : {RibbonInputs(), playing({0.2, 0.9, 0.5})}) {
        const RibbonFrame frame = Ribbon::frame(600, band, inputs, 3.7);
        ASSERT_EQ(frame.centre.size(), 56);
        ASSERT_EQ(frame.dots.size(), 14);
        int accents = 0;
        for (int d = 0; d < frame.dots.size(); ++d) {
            // Dots sit on every fourth sample, so 56 samples give 14 dots.
            const int i = d * 4;
            const RibbonDot &dot = frame.dots[d];
            SCOPED_TRACE(i);
            EXPECT_EQ(dot.center, d % 2 == 0 ? frame.upper[i] : frame.lower[i]);
            EXPECT_EQ(dot.isAccent, i % 12 == 0);
            accents += dot.isAccent ? 1 : 0;
            // The 56 samples have 55 gaps between them, so i / 55 runs from 0 towards 1 along the
            // ribbon. The level adds to a floor of 0.65: a full level gives a radius of 1.5 when
            // playing and 1.0 when idle.
            const double level = Ribbon::smoothedLevel(inputs.levels, inputs.isPlaying, i / 55.0, 3.7);
            EXPECT_NEAR(dot.radius, level * (inputs.isPlaying ? 0.85 : 0.35) + 0.65, 1e-9);
        }
        EXPECT_EQ(accents, 5); // i = 0, 12, 24, 36, 48
    }
    // The widest ribbon carries the most dots a frame may have.
    EXPECT_EQ(Ribbon::frame(2000, band, RibbonInputs(), 0).dots.size(), 28);
}

TEST(RibbonGeometry, EndsKeepOnlyTheBaseThickness)
{
    const RibbonBand band = RibbonBand::forSize(QSizeF(1000, 1000), 0.5);
    struct Case {
        const char *what;
        RibbonInputs inputs;
        double halfThickness;
    };
    // The level adds nothing at the first and last samples, so even full levels leave just the
    // base on either side of the centre line: 2.4 when playing, 1.8 when idle.
    const Case cases[] = {
        {"playing", playing({1, 1, 1}), 2.4},
        {"idle", RibbonInputs(), 1.8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RibbonFrame frame = Ribbon::frame(1000, band, c.inputs, 12.5);
        for (int i : {0, int(frame.centre.size()) - 1}) {
            EXPECT_NEAR(frame.centre[i].y() - frame.upper[i].y(), c.halfThickness, 1e-6);
            EXPECT_NEAR(frame.lower[i].y() - frame.centre[i].y(), c.halfThickness, 1e-6);
        }
        EXPECT_DOUBLE_EQ(frame.centre.first().x(), 0);
        EXPECT_DOUBLE_EQ(frame.centre.last().x(), 1000);
    }
    // Full levels at the middle reach the maximum width on top of the base.
    const RibbonFrame loud = Ribbon::frame(1000, band, playing({1}), 0);
    // A width of 1000 gives 83 samples, so index 41 lies at t = 41 / 82 = 0.5.
    const qsizetype middle = loud.centre.size() / 2;
    EXPECT_NEAR(loud.centre[middle].y() - loud.upper[middle].y(), 42 + 2.4, 0.1);
}

TEST(RibbonGeometry, LevelsAreSmoothedOverSevenNeighbours)
{
    constexpr double pi = std::numbers::pi;
    struct Case {
        const char *what;
        QList<double> levels;
        bool isPlaying;
        double t;
        double elapsed;
        double expected;
    };
    // The centre index is t × (count − 1), rounded; the weights around it are 1, 2, 3, 4, 3, 2, 1
    // out of 16, and indexes past the ends are clamped. For {0, 1} at t = 0.5 the centre is index
    // 1, and the clamped neighbours to its right also read 1: 4 + 3 + 2 + 1 = 10. At t = 0.49 the
    // centre is index 0, and just its right side reads 1: 3 + 2 + 1 = 6.
    const Case cases[] = {
        {"single level drives the whole width", {0.5}, true, 0.9, 0, 0.5},
        {"values above 1 count as 1", {3.0}, true, 0.2, 0, 1},
        {"negative values count as 0", {-2.0}, true, 0.2, 0, 0},
        {"centre weighted 4 of 16", {0, 0, 0, 1, 0, 0, 0}, true, 0.5, 0, 4.0 / 16},
        {"neighbour weighted 3 of 16", {0, 0, 1, 0, 0, 0, 0}, true, 0.5, 0, 3.0 / 16},
        {"edge indices clamp", {1, 0, 0, 0, 0, 0, 0}, true, 0, 0, 10.0 / 16},
        {"half rounds away from zero", {0, 1}, true, 0.5, 0, 10.0 / 16},
        {"below half rounds down", {0, 1}, true, 0.49, 0, 6.0 / 16},
        {"idle ignores levels", {1, 1}, false, 0.25, 2, 0.045 + 0.018 * std::sin(0.22 * 2 + 3.2 * pi * 0.25)},
        {"playing without levels breathes like idle",
         {},
         true,
         0.7,
         5,
         0.045 + 0.018 * std::sin(0.22 * 5 + 3.2 * pi * 0.7)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(Ribbon::smoothedLevel(c.levels, c.isPlaying, c.t, c.elapsed), c.expected, 1e-12);
    }
}

TEST(RibbonGeometry, SmoothPathRunsThroughMidpointsToTheLastPoint)
{
    EXPECT_TRUE(Ribbon::smoothPath({}).isEmpty());
    const QPainterPath single = Ribbon::smoothPath({QPointF(3, 4)});
    // A lone point leaves a bare move. QPainterPath::isEmpty() is true for that as well, so the
    // element count is what tells it from a path with no elements.
    EXPECT_EQ(single.elementCount(), 1);

    const QList<QPointF> points = {{0, 0}, {10, 10}, {20, 0}};
    const QPainterPath path = Ribbon::smoothPath(points);
    // move, two quadratic segments (stored as cubics: three elements each), line.
    ASSERT_EQ(path.elementCount(), 8);
    // Elements 3 and 6 are where the two curves end: (5, 5) is halfway between the first two
    // points, (15, 5) halfway between the last two.
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(5, 5));
    EXPECT_EQ(QPointF(path.elementAt(6)), QPointF(15, 5));
    EXPECT_TRUE(path.elementAt(7).isLineTo());
    EXPECT_EQ(QPointF(path.elementAt(7)), QPointF(20, 0));
}

TEST(RibbonGeometry, NothingIsDrawnOnATinySurface)
{
    // Both limits are exclusive: a height or a width of exactly 1 yields an empty frame, while a
    // width of 1.5 yields a drawn one.
    const RibbonBand flat = RibbonBand::forSize(QSizeF(800, 1), 0.5);
    EXPECT_TRUE(Ribbon::frame(800, flat, RibbonInputs(), 0).isEmpty());
    const RibbonBand band = RibbonBand::forSize(QSizeF(800, 400), 0.5);
    EXPECT_TRUE(Ribbon::frame(1, band, RibbonInputs(), 0).isEmpty());
    EXPECT_FALSE(Ribbon::frame(1.5, band, RibbonInputs(), 0).isEmpty());
}

TEST(RibbonTimeline, RatesAndWhenFramesTick)
{
    // At most 30 frames a second while playing, 8 when idle.
    EXPECT_GE(Ribbon::frameInterval(true).count() * 30, 1000);
    // Together the two bounds admit a single whole number of milliseconds: 33 × 30 = 990 is too
    // short and 35 × 29 = 1015 too long, which leaves 34.
    EXPECT_LT(Ribbon::frameInterval(true).count() * 29, 1000);
    EXPECT_EQ(Ribbon::frameInterval(false).count(), 125);

    struct Case {
        bool reduced, active, playing, animatesWhenIdle, runs;
    };
    // Ticking needs an active window and motion that is not reduced, plus either playback or
    // permission to animate when idle.
    const Case cases[] = {
        {false, true, false, true, true},  {false, true, true, false, true}, {false, true, false, false, false},
        {false, false, true, true, false}, {true, true, true, true, false},  {true, true, false, true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Ribbon::runsTimeline(c.reduced, c.active, c.playing, c.animatesWhenIdle), c.runs)
            << c.reduced << c.active << c.playing << c.animatesWhenIdle;
    }
}

TEST(RibbonWidget, TicksOnlyInTheActiveWindowAtTheRateOfItsState)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *ribbon = new AudioReactiveParticleField;
    layout->addWidget(ribbon);
    window.resize(600, 400);
    EXPECT_FALSE(ribbon->isAnimating());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ribbon->isAnimating(); }, 10000));
    EXPECT_EQ(ribbon->frameIntervalMs(), 125);

    ribbon->setPlaying(true);
    EXPECT_EQ(ribbon->frameIntervalMs(), 34);
    const double before = ribbon->frameElapsed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ribbon->frameElapsed() > before; }, 10000));

    // Playback has to stop first, since a playing ribbon keeps ticking whatever the idle setting
    // says.
    ribbon->setPlaying(false);
    ribbon->setAnimatesWhenIdle(false);
    EXPECT_FALSE(ribbon->isAnimating());
    ribbon->setAnimatesWhenIdle(true);
    EXPECT_TRUE(ribbon->isAnimating());

    // Another window taking activation freezes the ribbon on its last frame.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ribbon->isAnimating(); }, 10000));
    const double frozen = ribbon->frameElapsed();
    // The ribbon is idle here, with an interval of 125 ms, so 300 ms leaves room for two ticks
    // that would move the elapsed time if it were still running.
    QTest::qWait(300);
    EXPECT_EQ(ribbon->frameElapsed(), frozen);

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ribbon->isAnimating(); }, 10000));
    // The clock kept running from creation: the ribbon moves on, it does not restart.
    EXPECT_GT(ribbon->frameElapsed(), frozen);
}

TEST(RibbonWidget, ReducedMotionDrawsOneStillFrameThatFollowsItsInputs)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    RibbonInputs inputs;
    inputs.verticalPosition = 0.5;
    auto *ribbon = new AudioReactiveParticleField(inputs, true);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ribbon);
    window.resize(600, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    EXPECT_FALSE(ribbon->isAnimating());
    EXPECT_EQ(ribbon->frameElapsed(), 0);

    // grab() paints the widget on demand, so changed inputs show up in the next image without a
    // tick of the timeline.
    const QImage idle = ribbon->grab().toImage();
    ribbon->setPlaying(true);
    ribbon->setLevels({1, 1, 1});
    EXPECT_FALSE(ribbon->isAnimating());
    const QImage loud = ribbon->grab().toImage();
    EXPECT_NE(idle, loud);
    // Still frames repeat exactly.
    EXPECT_EQ(ribbon->grab().toImage(), loud);

    ribbon->setReducedMotion(false);
    EXPECT_TRUE(ribbon->isAnimating());
    ribbon->setReducedMotion(true);
    EXPECT_FALSE(ribbon->isAnimating());
    EXPECT_EQ(ribbon->frameElapsed(), 0);
}

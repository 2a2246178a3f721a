#include <gtest/gtest.h>

#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>

#include "Models/AccountSession.h"
#include "DesignSystem/Colors.h"
#include "Profile/ProfilePhotoCropView.h"
#include "ImageFixtures.h"
#include "ViewTestSupport.h"

using namespace ImageFixtures;

namespace {

// A crop sheet on a 1000 by 500 four-colour photo with a 280 viewport, recording
// its callbacks.
struct Sheet {
    explicit Sheet(QImage image = fourColour())
        : view(
            image, [this] { ++cancels; }, [this](const QString &name) { completed.push_back(name); }, 280)
    {
        CWColor::setWindowAppearance(&view, Appearance::dark);
    }

    QWidget *viewport() const { return view.cropViewport(); }
    QPoint centre() const { return viewport()->rect().center(); }

    // A drag with the mouse from the viewport's centre by `by`, in steps.
    void drag(QPoint by, bool release = true)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, centre());
        QTest::mouseMove(viewport(), centre() + by / 2);
        QTest::mouseMove(viewport(), centre() + by);
        if (release)
            QTest::mouseRelease(viewport(), Qt::LeftButton, {}, centre() + by);
    }

    QAbstractButton *button(const QString &text) const
    {
        for (QAbstractButton *candidate : view.findChildren<QAbstractButton *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

    int cancels = 0;
    std::vector<QString> completed;
    ProfilePhotoCropView view;
};

void expectPointNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6);
}

} // namespace

TEST(PhotoCropLimits, KeepThePhotoOverTheWholeViewport)
{
    struct Case {
        const char *what;
        QSizeF image;
        double zoom;
        QPointF offset;
        QPointF expected;
    };
    const Case cases[] = {
        {"landscape at zoom 1 moves sideways only", {1000, 500}, 1, {500, 90}, {140, 0}},
        {"landscape at zoom 1, the other way", {1000, 500}, 1, {-500, -90}, {-140, 0}},
        {"landscape at zoom 2", {1000, 500}, 2, {1000, 1000}, {420, 140}},
        {"portrait at zoom 1 moves up and down only", {500, 1000}, 1, {90, -500}, {0, -140}},
        {"square at zoom 1 does not move", {600, 600}, 1, {50, -50}, {0, 0}},
        {"square after zooming moves", {600, 600}, 2, {50, -50}, {50, -50}},
        {"within the limits nothing changes", {1000, 500}, 2, {70, -30}, {70, -30}},
        {"zoom below 1 counts as 1", {1000, 500}, 0.5, {500, 0}, {140, 0}},
        {"an empty image cannot move", {0, 0}, 1, {10, 10}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expectPointNear(ProfilePhotoCropView::constrained(c.offset, c.zoom, c.image, 280), c.expected);
    }
    // A landscape photo moves by at most V·(W/H − 1)/2.
    expectPointNear(ProfilePhotoCropView::constrained({1e6, 0}, 1, {900, 300}, 280), {280.0 * (3 - 1) / 2, 0});
}

TEST(PhotoCropDrag, FollowsThePointerAndStopsAtTheEdge)
{
    Sheet sheet;
    sheet.view.show();

    sheet.drag(QPoint(60, 0), false);
    expectPointNear(sheet.view.displayedOffset(), {60, 0});
    QTest::mouseMove(sheet.viewport(), sheet.centre() + QPoint(400, 50));
    expectPointNear(sheet.view.displayedOffset(), {140, 0});
    expectPointNear(sheet.view.offset(), {0, 0});
    QTest::mouseRelease(sheet.viewport(), Qt::LeftButton, {}, sheet.centre() + QPoint(400, 50));
    // On release the committed offset is the limit, and the drag is over.
    expectPointNear(sheet.view.offset(), {140, 0});
    expectPointNear(sheet.view.dragTranslation(), {0, 0});

    // A later drag starts from there.
    sheet.drag(QPoint(-100, 0));
    expectPointNear(sheet.view.offset(), {40, 0});
}

TEST(PhotoCropDrag, APressWithoutMovementOrOutsideTheCircleChangesNothing)
{
    Sheet sheet;
    sheet.view.show();
    sheet.view.setZoom(2);
    sheet.drag(QPoint(30, 20));
    const QPointF before = sheet.view.offset();

    QTest::mouseClick(sheet.viewport(), Qt::LeftButton, {}, sheet.centre());
    expectPointNear(sheet.view.offset(), before);

    // From a corner of the viewport square, outside the circle.
    QTest::mousePress(sheet.viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseMove(sheet.viewport(), QPoint(120, 90));
    QTest::mouseRelease(sheet.viewport(), Qt::LeftButton, {}, QPoint(120, 90));
    expectPointNear(sheet.view.offset(), before);
    expectPointNear(sheet.view.displayedOffset(), before);
}

TEST(PhotoCropZoom, ZoomingOutPullsTheOffsetBackIn)
{
    Sheet sheet;
    sheet.view.show();
    auto *slider = sheet.view.findChild<QSlider *>();
    ASSERT_TRUE(slider);

    slider->setValue(slider->maximum() / 2); // zoom 2
    EXPECT_DOUBLE_EQ(sheet.view.zoom(), 2);
    sheet.drag(QPoint(600, 0));
    expectPointNear(sheet.view.offset(), {420, 0});

    slider->setValue(slider->minimum()); // back to zoom 1
    EXPECT_DOUBLE_EQ(sheet.view.zoom(), 1);
    expectPointNear(sheet.view.offset(), {140, 0});

    sheet.view.setZoom(7);
    EXPECT_DOUBLE_EQ(sheet.view.zoom(), 3);
    EXPECT_EQ(slider->value(), slider->maximum());
}

TEST(PhotoCropReset, ReturnsToZoomOneCentred)
{
    Sheet sheet;
    sheet.view.show();
    sheet.view.setZoom(2.5);
    sheet.drag(QPoint(-80, 60));
    ASSERT_NE(sheet.view.offset(), QPointF());

    sheet.view.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.view.zoom() == 1 && sheet.view.offset() == QPointF(); }, 10000));
}

TEST(PhotoCropSave, StoresWhatTheCircleShowsAndReportsItOnce)
{
    Sheet sheet;
    sheet.view.show();
    sheet.view.setZoom(2);
    sheet.drag(QPoint(0, 500)); // dragged fully down: the top half comes into view

    // Colours inside the circle, sampled before saving.
    const QImage shown = sheet.viewport()->grab().toImage();
    const QColor shownLeft = shown.pixelColor(shown.width() / 4, shown.height() / 2);
    const QColor shownRight = shown.pixelColor(shown.width() * 3 / 4, shown.height() / 2);
    EXPECT_TRUE(near(shownLeft, kTopLeft));
    EXPECT_TRUE(near(shownRight, kTopRight));

    QAbstractButton *save = sheet.button(QStringLiteral("Use photo"));
    ASSERT_TRUE(save);
    save->click();
    ASSERT_EQ(sheet.completed.size(), 1u);
    EXPECT_TRUE(AccountSession::isAcceptedPhotoFilename(sheet.completed.front()));
    EXPECT_TRUE(sheet.view.isSaving());
    EXPECT_EQ(save->text(), QStringLiteral("Saving…"));
    EXPECT_FALSE(save->isEnabled());

    const QImage stored(QDir(ViewTestSupport::photoFolder()).filePath(sheet.completed.front()));
    ASSERT_EQ(stored.size(), QSize(512, 512));
    EXPECT_TRUE(near(stored.pixelColor(128, 256), shownLeft));
    EXPECT_TRUE(near(stored.pixelColor(384, 256), shownRight));
    EXPECT_TRUE(near(stored.pixelColor(128, 480), kTopLeft));

    // A second save does nothing.
    sheet.view.save();
    EXPECT_EQ(sheet.completed.size(), 1u);
    EXPECT_EQ(QDir(ViewTestSupport::photoFolder()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(sheet.cancels, 0);
}

TEST(PhotoCropSave, AFailureIsShownAndTheSheetCanTryAgain)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(writeFile(data + QStringLiteral("/Cratewise"), "in the way"));

    Sheet sheet;
    sheet.view.show();
    sheet.view.save();
    EXPECT_TRUE(sheet.completed.empty());
    EXPECT_FALSE(sheet.view.isSaving());
    ASSERT_TRUE(sheet.view.errorMessage());
    EXPECT_FALSE(sheet.view.errorMessage()->isEmpty());
    QAbstractButton *save = sheet.button(QStringLiteral("Use photo"));
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->isEnabled());

    // The way cleared, the next save succeeds and clears the message.
    ASSERT_TRUE(QFile::remove(data + QStringLiteral("/Cratewise")));
    save->click();
    EXPECT_EQ(sheet.completed.size(), 1u);
    EXPECT_FALSE(sheet.view.errorMessage());
}

TEST(PhotoCropCancel, CancelCloseAndEscapeReportCancel)
{
    Sheet sheet;
    sheet.view.show();
    QApplication::setActiveWindow(&sheet.view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet.view, 10000));

    sheet.button(QStringLiteral("Cancel"))->click();
    EXPECT_EQ(sheet.cancels, 1);
    // Escape clicks the close button, which shows its press for a moment first.
    QTest::keyClick(&sheet.view, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.cancels == 2; }, 10000));
    EXPECT_TRUE(sheet.completed.empty());
    EXPECT_TRUE(QDir(ViewTestSupport::photoFolder()).entryList(QDir::Files).isEmpty());
}

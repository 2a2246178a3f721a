/*
 * Builds each view from fixed seeds, sets its appearance, shows it, brings it into the wanted
 * state through its own calls and then grabs it, in that order. In the editor and crop tests the
 * checks cover sizes and the state behind a picture, while the orb test also samples drawn pixels.
 * The photo test first saves a real photo, and the crop test ends by blocking the folder that
 * saving needs, so that step has to stay behind whatever needs a working save.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QEnterEvent>
#include <QStandardPaths>
#include <QPainter>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "DesignSystem/Colors.h"
#include "Profile/AvatarPhotoStore.h"
#include "Profile/HumanAvatarCatalog.h"
#include "Profile/ProfileAvatarEditorView.h"
#include "Profile/ProfileOrbButton.h"
#include "Profile/ProfilePhotoCropView.h"
#include "ImageFixtures.h"
#include "ViewTestSupport.h"

// Renders the avatar views into PNG files under <build>/screenshots/avatars/ for
// people to look at, and checks the sizes the sheets are drawn at.

using ViewTestSupport::screenshotPath;

namespace {

const QString kAccount = QStringLiteral("dj@example.com");

// A landscape "photo": a sky, a sun and a horizon, so framing is easy to judge.
QImage landscape()
{
    // A new QImage holds undefined pixels, so the two fills have to cover it completely: 520 rows
    // of sky and 280 of ground make up the 800.
    QImage image(1200, 800, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 520);
    sky.setColorAt(0, QColor(40, 70, 140));
    sky.setColorAt(1, QColor(240, 160, 90));
    painter.fillRect(0, 0, 1200, 520, sky);
    painter.fillRect(0, 520, 1200, 280, QColor(40, 90, 60));
    painter.setBrush(QColor(250, 220, 120));
    // The default pen would draw a dark outline around the sun.
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(760, 380), 110, 110);
    return image;
}

} // namespace

TEST(AvatarScreenshots, PictureEditorWithBothGrids)
{
    ProfileAvatarEditorView editor(kAccount, HumanAvatarCatalog::seed(kAccount, 5, AvatarEdition::dj), std::nullopt, {},
                                   {});
    CWColor::setWindowAppearance(&editor, Appearance::dark);
    editor.show();
    const QImage sheet = editor.grab().toImage();
    // A grab is in device pixels, so the logical size has to be scaled: at a ratio of 2 the sheet
    // is 1120 by 1320.
    EXPECT_EQ(sheet.size(), QSize(560, 660) * sheet.devicePixelRatio());
    ASSERT_TRUE(sheet.save(screenshotPath(QStringLiteral("picture-editor.png"))));

    // The whole scrolled content: both grids, the photo row and the notes.
    QWidget *grids = editor.gridContent();
    // Grabbing the inner widget gets round the clipping of the scroll area. expandedTo() takes the
    // larger value for each dimension: a hint of 500x900 and a size of 520x600 give 520x900.
    const QImage content = grids->grab(QRect(QPoint(0, 0), grids->sizeHint().expandedTo(grids->size()))).toImage();
    ASSERT_TRUE(content.save(screenshotPath(QStringLiteral("picture-editor-grids.png"))));

    // The editor stays open while its appearance changes, so the picture also shows whether a
    // visible window takes up the new colours.
    CWColor::setWindowAppearance(&editor, Appearance::light);
    ASSERT_TRUE(editor.grab().toImage().save(screenshotPath(QStringLiteral("picture-editor-light.png"))));
}

TEST(AvatarScreenshots, PictureEditorInPhotoModeWithAMessage)
{
    // The editor is given the name of a photo that really exists, so it opens in photo mode.
    // value() may be read only after the check that the save worked.
    const AvatarPhotoStore::Result<QString> photo = AvatarPhotoStore::saveCroppedImage(landscape(), 1.4, {40, 20}, 280);
    ASSERT_TRUE(photo.ok());
    ProfileAvatarEditorView editor(kAccount, HumanAvatarCatalog::seed(kAccount, 12, AvatarEdition::original),
                                   photo.value(), {}, {});
    CWColor::setWindowAppearance(&editor, Appearance::dark);
    editor.show();
    // The spy has to be connected before the import starts. A signal sent during importPhoto() is
    // then already counted, whereas wait() alone would sit out its ten seconds for a second one.
    QSignalSpy finished(&editor, &ProfileAvatarEditorView::photoImportFinished);
    const QString unreadable = QDir::temp().filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(ImageFixtures::writeFile(unreadable, "not a picture"));
    editor.avatarChoice()->importPhoto(unreadable);
    // The read may be done before importPhoto() returns.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    // Let the layouts take the message in before drawing.
    QCoreApplication::processEvents();
    QWidget *grids = editor.gridContent();
    const QImage content = grids->grab(QRect(QPoint(0, 0), grids->sizeHint().expandedTo(grids->size()))).toImage();
    ASSERT_TRUE(editor.grab().toImage().save(screenshotPath(QStringLiteral("picture-editor-photo.png"))));
    ASSERT_TRUE(content.save(screenshotPath(QStringLiteral("picture-editor-photo-grids.png"))));
}

TEST(AvatarScreenshots, CropSheet)
{
    ProfilePhotoCropView crop(landscape(), {}, {}, 280);
    CWColor::setWindowAppearance(&crop, Appearance::dark);
    crop.show();
    crop.setZoom(1.6);
    // The drag is played through calls instead of mouse events. The release repeats the offset of
    // the last move, as when the button is let go without moving further.
    crop.updateDrag(QPointF(90, -40));
    crop.endDrag(QPointF(90, -40));
    const QImage sheet = crop.grab().toImage();
    EXPECT_EQ(sheet.size(), QSize(480, 500) * sheet.devicePixelRatio());
    ASSERT_TRUE(sheet.save(screenshotPath(QStringLiteral("crop-sheet.png"))));

    // With a failed save's message under the zoom row.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(QDir().mkpath(data));
    // A plain file takes the name that the save needs for a folder, so the folder cannot be made
    // and the save fails. The parent folder may not exist yet, hence the mkpath() before it.
    ASSERT_TRUE(ImageFixtures::writeFile(data + QStringLiteral("/Cratewise"), "in the way"));
    crop.save();
    QCoreApplication::processEvents();
    ASSERT_TRUE(crop.errorMessage());
    ASSERT_TRUE(crop.grab().toImage().save(screenshotPath(QStringLiteral("crop-sheet-error.png"))));
}

TEST(AvatarScreenshots, ProfileOrbButtons)
{
    QWidget panel;
    CWColor::setWindowAppearance(&panel, Appearance::dark);
    panel.setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(&panel);
    // addWidget() hands the buttons to the panel, which deletes them when it goes out of scope.
    auto *resting =
        new ProfileOrbButton(QStringLiteral("DJ Nova"), HumanAvatarCatalog::seed(kAccount, 7, AvatarEdition::dj),
                             std::nullopt, QStringLiteral("Profile & settings"));
    layout->addWidget(resting);
    auto *hovered = new ProfileOrbButton(QStringLiteral("A very long display name that cannot fit"),
                                         HumanAvatarCatalog::seed(kAccount, 13, AvatarEdition::original), std::nullopt,
                                         QStringLiteral("Profile & settings, with a detail that runs long"));
    // With reduced motion the hover look is reached at once, so the grab needs no waiting. The
    // card also keeps its scale, which keeps the sample points below valid for both buttons.
    hovered->setReducedMotion(true);
    layout->addWidget(hovered);
    // Leaves the buttons 224 wide when both side margins are equal: with margins of 9 the panel
    // becomes 242.
    panel.setFixedWidth(224 + 2 * layout->contentsMargins().left());
    panel.show();
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(hovered, &enter);
    const QImage shot = panel.grab().toImage();
    ASSERT_TRUE(shot.save(screenshotPath(QStringLiteral("profile-orb.png"))));

    // On each card: the green status dot on the avatar's lower right corner
    // (the avatar is 46 wide, 11 in from the button's left edge, centred
    // vertically), a portrait where the avatar goes, and the card's own fill
    // beside the name.
    const qreal ratio = shot.devicePixelRatio();
    // Goes from button to panel coordinates and then to device pixels. With the button at (9, 60)
    // and a ratio of 2, point (34, 23) is read at (86, 166). This works because the buttons are
    // direct children of the panel.
    const auto colourAt = [&](const ProfileOrbButton *button, QPointF point) {
        return shot.pixelColor(((point + button->geometry().topLeft()) * ratio).toPoint());
    };
    const auto near = [](const QColor &a, const QColor &b, int tolerance) {
        return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
               && qAbs(a.blue() - b.blue()) <= tolerance;
    };
    const QColor positive = CWColor::of(CWColor::Name::positive, resting);
    for (const ProfileOrbButton *button : {resting, hovered}) {
        SCOPED_TRACE(button->displayName().toStdString());
        const qreal middle = button->height() / 2.0;
        // The point lies 4.5 in from the right and lower edges of the avatar's square, at x 52.5
        // and 18.5 below the middle. The hovered avatar grows by about 0.6 on each side, little
        // enough to use the same point.
        const QColor dot = colourAt(button, QPointF(11 + 46 - 4.5, middle + 23 - 4.5));
        EXPECT_TRUE(near(dot, positive, 12)) << dot.name().toStdString() << " vs " << positive.name().toStdString();
        const QColor portrait = colourAt(button, QPointF(11 + 23, middle));
        const QColor card = colourAt(button, QPointF(11 + 46 + 6, middle));
        // Portraits have no fixed centre colour, so the test asks just for a difference from the
        // card: more than 8 in at least one channel.
        EXPECT_FALSE(near(portrait, card, 8)) << "no avatar drawn: " << portrait.name().toStdString();
    }
}

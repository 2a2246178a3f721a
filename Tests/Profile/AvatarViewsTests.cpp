/*
 * Checks that the bundled portraits load, that the avatar widgets choose rightly between a stored
 * photo and the portrait of a seed, and that the orb button answers hovering and clicks. Seeds go
 * in as text and are judged by the resource name, the accessible label or the drawn pixels that
 * come out. Photo tests first put real files into the photo folder, and one test needs that folder
 * to be absent when it starts. Hover tests send enter and leave events straight to the button, so
 * no real pointer is involved.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "DesignSystem/Colors.h"
#include "Profile/AccountAvatarView.h"
#include "Profile/AvatarPainter.h"
#include "Profile/AvatarPhotoStore.h"
#include "Profile/HumanAvatarCatalog.h"
#include "Profile/HumanAvatarView.h"
#include "Profile/ProfileOrbButton.h"
#include "ImageFixtures.h"
#include "ViewTestSupport.h"

using ViewTestSupport::photoFolder;

namespace {

// Well formed but with no file behind it, so a view that refuses it does so for the missing file
// and not for the name.
const QString kMissingPhoto = QStringLiteral("profile-0f8fad5b-d9cb-469f-a165-70867728950e.jpg");

// Goes through the real save, so the name has the store's own form and the file is readable. A
// failed save gives an empty string.
QString savedPhoto()
{
    const AvatarPhotoStore::Result<QString> saved =
        AvatarPhotoStore::saveCroppedImage(ImageFixtures::fourColour(), 1, {0, 0}, 280);
    return saved.ok() ? saved.value() : QString();
}

// The average colour of a widget's centre, drawn offscreen.
QColor centreColour(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

TEST(AvatarPortraits, All32ArePresentAndDecodable)
{
    const QHash<QString, QImage> &images = HumanAvatarView::images();
    // Sixteen numbers with two prefixes make 32 names. Together with the lookups below, the count
    // also rules out stray extra entries.
    EXPECT_EQ(images.size(), 32);
    for (int number = 1; number <= 16; ++number) {
        for (const char *prefix : {"HumanAvatar", "DJAvatar"}) {
            const QString name = QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(number);
            SCOPED_TRACE(name.toStdString());
            const QImage image = images.value(name);
            // value() returns a null image for an unknown name. The assertion ends the test there,
            // before the pixel reads further down would touch an image without pixels.
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.width(), image.height());
            EXPECT_LE(image.width(), HumanAvatarView::kThumbnailMaxPixels);
        }
        // The DJ edition is the same portrait with headphones: alike, not equal.
        const QImage human = images.value(QStringLiteral("HumanAvatar-%1").arg(number));
        const QImage dj = images.value(QStringLiteral("DJAvatar-%1").arg(number));
        EXPECT_NE(human, dj);
        // Compares one pixel near the bottom centre, away from the headphones, and expects an
        // exact match. Re-encoding one edition with loss could break this without a visible
        // change.
        EXPECT_EQ(human.pixelColor(human.width() / 2, human.height() - 2),
                  dj.pixelColor(dj.width() / 2, dj.height() - 2));
    }
    // Portraits differ from each other.
    EXPECT_NE(images.value(QStringLiteral("HumanAvatar-1")), images.value(QStringLiteral("HumanAvatar-2")));
}

TEST(AvatarPortraits, UnknownNamesHaveNoThumbnail)
{
    // Numbers run from 1 to 16, so 0 and 17 lie just outside. A path in front of a valid name is
    // not resolved either, and the answer is a null image instead of a substitute portrait.
    EXPECT_TRUE(HumanAvatarView::thumbnail(QStringLiteral("HumanAvatar-17")).isNull());
    EXPECT_TRUE(HumanAvatarView::thumbnail(QStringLiteral("HumanAvatar-0")).isNull());
    EXPECT_TRUE(HumanAvatarView::thumbnail(QStringLiteral("../HumanAvatar-1")).isNull());
}

TEST(HumanAvatarViewEdition, FollowsTheSeedUnlessGiven)
{
    struct Case {
        const char *seed;
        std::optional<AvatarEdition> edition;
        const char *resource;
        const char *label;
    };
    // Indexes count from zero and names from one, so character 3 gives number 4. An edition passed
    // in overrides the seed's suffix in both directions. "abc" holds no number, so its digest
    // picks index 1 and thus "HumanAvatar-2".
    const Case cases[] = {
        {"k|character|3|edition|dj", std::nullopt, "DJAvatar-4", "3D DJ portrait with headphones"},
        {"k|character|3|edition|dj", AvatarEdition::original, "HumanAvatar-4", "3D human portrait"},
        {"k|character|3", std::nullopt, "HumanAvatar-4", "3D human portrait"},
        {"k|character|3", AvatarEdition::dj, "DJAvatar-4", "3D DJ portrait with headphones"},
        {"abc", std::nullopt, "HumanAvatar-2", "3D human portrait"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        HumanAvatarView view(QString::fromLatin1(c.seed), 72, false, c.edition);
        EXPECT_EQ(view.resourceName(), QString::fromLatin1(c.resource));
        EXPECT_EQ(view.accessibleName(), QString::fromLatin1(c.label));
        EXPECT_TRUE(view.showsPortrait());
    }
}

TEST(HumanAvatarViewDrawing, AMissingPortraitShowsTheFramedPersonSymbol)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    // A new image has undefined pixels. Clearing it gives meaning to the later check that the
    // corner was left transparent.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved and read.
        QPainter painter(&image);
        AvatarPainter::paintPlaceholderDisc(painter, QRectF(0, 0, 100, 100), nullptr);
    }
    image.save(ViewTestSupport::screenshotPath(QStringLiteral("placeholder.png")));
    // The disc was painted without a widget to take an appearance from. The dark colours are what
    // it is expected to use then.
    const QColor raised = CWColor::resolve(CWColor::Name::raised, Appearance::dark);
    const QColor muted = CWColor::resolve(CWColor::Name::muted, Appearance::dark);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // Inside the symbol's ring, beside the head: the raised disc.
    EXPECT_TRUE(ImageFixtures::near(image.pixelColor(20, 40), raised, 20));
    // The symbol's head, in the muted colour.
    EXPECT_TRUE(ImageFixtures::near(image.pixelColor(50, 36), muted, 20));
}

TEST(HumanAvatarViewDrawing, FillsItsCircleAndLeavesTheCornersClear)
{
    HumanAvatarView view(QStringLiteral("k|character|5"), 72);
    EXPECT_GE(view.width(), 72);
    const QImage image = view.grab().toImage();
    // The seed's character 5 is portrait 6. The view draws it scaled, which blends neighbouring
    // pixels, so the centres are compared with a tolerance.
    const QImage portrait = HumanAvatarView::images().value(QStringLiteral("HumanAvatar-6"));
    // The corner lies outside the circle; the centre shows the portrait's centre.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_TRUE(ImageFixtures::near(image.pixelColor(image.width() / 2, image.height() / 2),
                                    portrait.pixelColor(portrait.width() / 2, portrait.height() / 2), 24));
}

TEST(AccountAvatarViewPhoto, ShowsAReadablePhotoElseThePortraitOfTheSeed)
{
    const QString photo = savedPhoto();
    ASSERT_FALSE(photo.isEmpty());
    // A real JPEG inside the photo folder, so its name is the sole reason to refuse it. It is
    // written after savedPhoto(), whose save has made the folder by then.
    ASSERT_TRUE(ImageFixtures::writeFile(QDir(photoFolder()).filePath(QStringLiteral("elsewhere.jpg")),
                                         ImageFixtures::jpeg(ImageFixtures::fourColour(QSize(40, 40)))));

    struct Case {
        const char *what;
        std::optional<QString> photo;
        const char *seed;
        bool showsPhoto;
        const char *label;
    };
    // The last row puts a path in front of a name that is stored and readable, so the whole text
    // has to match and not just its end. Whenever the photo is refused, the label describes the
    // portrait of the seed, DJ edition included.
    const Case cases[] = {
        {"a stored photo", photo, "k|character|1", true, "Profile photo"},
        {"no photo", std::nullopt, "k|character|1", false, "3D human portrait"},
        {"a deleted photo, DJ seed", kMissingPhoto, "k|character|1|edition|dj", false,
         "3D DJ portrait with headphones"},
        {"a name that is not ours", QStringLiteral("elsewhere.jpg"), "k|character|1", false, "3D human portrait"},
        {"a path out of the folder", QStringLiteral("../") + photo, "k|character|1", false, "3D human portrait"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AccountAvatarView view(QString::fromLatin1(c.seed), c.photo, 46);
        EXPECT_EQ(view.showsPhoto(), c.showsPhoto);
        EXPECT_EQ(view.accessibleName(), QString::fromLatin1(c.label));
    }
}

TEST(AccountAvatarViewPhoto, TouchesTheFolderOnlyForAPhotoName)
{
    {
        AccountAvatarView view(QStringLiteral("k|character|1"), std::nullopt, 46);
        // Grabbing forces a paint, so the check covers drawing as well as construction.
        view.grab();
        EXPECT_FALSE(QDir(photoFolder()).exists());
    }
    // Here the constructor alone is enough: a photo name makes the folder come into being even
    // though no such file exists.
    AccountAvatarView view(QStringLiteral("k|character|1"), kMissingPhoto, 46);
    EXPECT_TRUE(QDir(photoFolder()).exists());
    EXPECT_FALSE(view.showsPhoto());
}

TEST(AccountAvatarViewPhoto, FollowsTheFileWhenShownAgain)
{
    const QString photo = savedPhoto();
    AccountAvatarView view(QStringLiteral("k|character|1"), photo, 46);
    view.show();
    EXPECT_TRUE(view.showsPhoto());
    // Taken while the photo is still there, to show at the end that the drawing changed and not
    // just the flag.
    const QColor withPhoto = centreColour(view);

    ASSERT_TRUE(QFile::remove(QDir(photoFolder()).filePath(photo)));
    // The file is looked up again when the view is shown, so the deletion takes effect through
    // this hide and show.
    view.hide();
    view.show();
    EXPECT_FALSE(view.showsPhoto());
    EXPECT_NE(centreColour(view), withPhoto);
}

TEST(ProfileOrbButtonHover, ReducedMotionKeepsTheCardStillAndChangesTheRestAtOnce)
{
    ProfileOrbButton orb(QStringLiteral("DJ Nova"), QStringLiteral("k|character|2"), std::nullopt,
                         QStringLiteral("Profile & settings"));
    // Has to be set before the enter event, or the hover would start the animations and the values
    // below would not be reached yet.
    orb.setReducedMotion(true);
    orb.resize(224, orb.sizeHint().height());
    orb.show();

    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(&orb, &enter);
    EXPECT_TRUE(orb.isHovering());
    // The card keeps a scale of exactly 1, while avatar and outline take their hover values within
    // sendEvent(), with no event loop running in between.
    EXPECT_EQ(orb.cardScale(), 1.0);
    EXPECT_DOUBLE_EQ(orb.avatarScale(), 1.025);
    EXPECT_DOUBLE_EQ(orb.strokeOpacity(), 0.22);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&orb, &leave);
    EXPECT_FALSE(orb.isHovering());
    // Leaving brings both values back just as directly: 1.025 to 1 for the avatar and 0.22 to 0.10
    // for the outline.
    EXPECT_DOUBLE_EQ(orb.avatarScale(), 1.0);
    EXPECT_DOUBLE_EQ(orb.strokeOpacity(), 0.10);
}

TEST(ProfileOrbButtonHover, AnimatesCardAvatarAndOutlineTogether)
{
    ProfileOrbButton orb(QStringLiteral("DJ Nova"), QStringLiteral("k|character|2"), std::nullopt,
                         QStringLiteral("Profile & settings"));
    orb.show();
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(&orb, &enter);
    // Nothing jumps: the change starts from rest and ends at the hover values.
    EXPECT_LT(orb.cardScale(), 1.015);
    // The three animations end on the same frame, give or take a timer tick.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // qWaitFor() keeps the event loop running, without which the animations would stand
            // still. The three values must hold in the same poll, and after five seconds the wait
            // counts as failed.
            return std::abs(orb.cardScale() - 1.015) < 1e-6 && std::abs(orb.avatarScale() - 1.025) < 1e-6
                   && std::abs(orb.strokeOpacity() - 0.22) < 1e-6;
        },
        5000));
}

TEST(ProfileOrbButtonAction, ClickRunsTheActionAndLabelsNameTheDJ)
{
    // Declared before the button, because the action holds a reference to it and must not outlive
    // it.
    int clicks = 0;
    ProfileOrbButton orb(QStringLiteral("<b>DJ</b> Nova"), QStringLiteral("k|character|2"), std::nullopt,
                         QStringLiteral("Profile & settings"), [&clicks] { ++clicks; });
    orb.resize(224, orb.sizeHint().height());
    orb.show();
    // Half of the 224 set above, so the click lands in the middle of the card.
    QTest::mouseClick(&orb, Qt::LeftButton, {}, QPoint(112, orb.height() / 2));
    EXPECT_EQ(clicks, 1);
    // Outside the rounded card (its corner) is no click.
    QTest::mouseClick(&orb, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks, 1);
    // Markup in a display name is kept as plain characters in the label, neither interpreted nor
    // stripped.
    EXPECT_EQ(orb.accessibleName(), QStringLiteral("Open profile and settings for <b>DJ</b> Nova"));
    EXPECT_FALSE(orb.toolTip().isEmpty());
}

TEST(ProfileOrbButtonPhoto, ShowsTheStoredPhotoOrThePortrait)
{
    // If the save failed, the name would be empty and the first expectation below would fail.
    const QString photo = savedPhoto();
    ProfileOrbButton withPhoto(QStringLiteral("N"), QStringLiteral("k|character|2"), photo, QStringLiteral("d"));
    EXPECT_TRUE(withPhoto.showsPhoto());
    ProfileOrbButton missing(QStringLiteral("N"), QStringLiteral("k|character|2"), kMissingPhoto, QStringLiteral("d"));
    EXPECT_FALSE(missing.showsPhoto());
}

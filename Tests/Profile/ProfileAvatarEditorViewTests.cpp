#include <gtest/gtest.h>

#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "DesignSystem/Colors.h"
#include "Profile/AvatarChoice.h"
#include "Profile/AvatarPhotoStore.h"
#include "Profile/AvatarPortraitCell.h"
#include "Profile/AvatarPreferenceStore.h"
#include "Profile/HumanAvatarCatalog.h"
#include "Profile/HumanAvatarView.h"
#include "Profile/ProfileAvatarEditorView.h"
#include "Profile/ProfilePhotoCropView.h"
#include "Support/HostileImages.h"
#include "ImageFixtures.h"
#include "ViewTestSupport.h"

namespace {

const QString kAccount = QStringLiteral("dj@example.com");
const QString kPhoto = QStringLiteral("profile-0f8fad5b-d9cb-469f-a165-70867728950e.jpg");

// An editor recording its callbacks.
struct Editor {
    Editor(const QString &seed, const std::optional<QString> &photo = std::nullopt)
        : view(
            kAccount, seed, photo, [this] { ++cancels; },
            [this](const AvatarPreference &preference) { saved.push_back(preference); })
    {
        CWColor::setWindowAppearance(&view, Appearance::dark);
    }

    QStringList selectedCells() const
    {
        QStringList seeds;
        for (AvatarPortraitCell *cell : view.cells()) {
            if (cell->isChecked())
                seeds.append(cell->seed());
        }
        return seeds;
    }

    AvatarPortraitCell *cell(int index, AvatarEdition edition) const
    {
        const QString seed = HumanAvatarCatalog::seed(kAccount, index, edition);
        for (AvatarPortraitCell *candidate : view.cells()) {
            if (candidate->seed() == seed)
                return candidate;
        }
        return nullptr;
    }

    HumanAvatarView *qrPreview() const
    {
        for (HumanAvatarView *candidate : view.findChildren<HumanAvatarView *>()) {
            if (candidate->edition() == AvatarEdition::dj)
                return candidate;
        }
        return nullptr;
    }

    QAbstractButton *button(const QString &text) const
    {
        for (QAbstractButton *candidate : view.findChildren<QAbstractButton *>()) {
            if (candidate->text() == text || candidate->accessibleName() == text)
                return candidate;
        }
        return nullptr;
    }

    // Imports a file and waits until the editor has taken the outcome. A read
    // that is done before importPhoto() returns has already been recorded, and
    // wait() would only wait for a second one.
    void import(const QString &path)
    {
        QSignalSpy finished(&view, &ProfileAvatarEditorView::photoImportFinished);
        view.avatarChoice()->importPhoto(path);
        ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    }

    int cancels = 0;
    std::vector<AvatarPreference> saved;
    ProfileAvatarEditorView view;
};

QString pictureFile(const QByteArray &bytes)
{
    const QString path = QDir::temp().filePath(QStringLiteral("picked-photo"));
    ImageFixtures::writeFile(path, bytes);
    return path;
}

} // namespace

TEST(AvatarEditorSelection, MarksTheCellOfTheSeedsIndexAndEdition)
{
    struct Case {
        const char *what;
        QString seed;
        std::optional<QString> photo;
        std::optional<int> index; // none: no cell selected
        AvatarEdition edition;
        QString caption;
    };
    const QString freeForm = kAccount; // a bare account key: the digest picks the index
    const int freeIndex = HumanAvatarCatalog::index(freeForm);
    const Case cases[] = {
        {"a DJ-edition seed", HumanAvatarCatalog::seed(kAccount, 5, AvatarEdition::dj), std::nullopt, 5,
         AvatarEdition::dj, QStringLiteral("Rose hijab")},
        {"an original seed", HumanAvatarCatalog::seed(kAccount, 12, AvatarEdition::original), std::nullopt, 12,
         AvatarEdition::original, QStringLiteral("Classic bob")},
        {"another account's seed of the same portrait", QStringLiteral("other|character|12"), std::nullopt, 12,
         AvatarEdition::original, QStringLiteral("Classic bob")},
        {"a free-form seed", freeForm, std::nullopt, freeIndex, AvatarEdition::original,
         HumanAvatarCatalog::names().at(freeIndex)},
        {"a photo in force", HumanAvatarCatalog::seed(kAccount, 5, AvatarEdition::dj), kPhoto, std::nullopt,
         AvatarEdition::dj, QStringLiteral("Your uploaded photo")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Editor editor(c.seed, c.photo);
        EXPECT_EQ(editor.view.cells().size(), 32);
        const QStringList expected =
            c.index ? QStringList{HumanAvatarCatalog::seed(kAccount, *c.index, c.edition)} : QStringList();
        EXPECT_EQ(editor.selectedCells(), expected);
        EXPECT_EQ(editor.view.choiceCaption(), c.caption);
        // The QR preview always shows the DJ edition of the selected seed's portrait.
        ASSERT_TRUE(editor.qrPreview());
        EXPECT_EQ(editor.qrPreview()->resourceName(),
                  QStringLiteral("DJAvatar-%1").arg(HumanAvatarCatalog::index(c.seed) + 1));
    }
}

TEST(AvatarEditorSelection, CellsAreLabelledByCaptionAndEdition)
{
    Editor editor(HumanAvatarCatalog::seed(kAccount, 0, AvatarEdition::original));
    EXPECT_EQ(editor.cell(5, AvatarEdition::dj)->accessibleName(), QStringLiteral("Choose Rose hijab DJ portrait"));
    EXPECT_EQ(editor.cell(15, AvatarEdition::original)->accessibleName(),
              QStringLiteral("Choose Curls & glasses original portrait"));
    EXPECT_EQ(editor.cell(0, AvatarEdition::dj)->accessibleName(),
              QStringLiteral("Choose Sikh \u00b7 turban DJ portrait"));
}

TEST(AvatarEditorPick, PickingReplacesTheSeedAndLeavesPhotoMode)
{
    Editor editor(kAccount, kPhoto);
    EXPECT_TRUE(editor.selectedCells().isEmpty());

    const int freeIndex = HumanAvatarCatalog::index(kAccount);
    QTest::mouseClick(editor.cell(freeIndex, AvatarEdition::original), Qt::LeftButton);
    EXPECT_EQ(editor.view.selectedSeed(), HumanAvatarCatalog::seed(kAccount, freeIndex, AvatarEdition::original));
    EXPECT_EQ(editor.view.photoFilename(), std::nullopt);
    EXPECT_EQ(editor.selectedCells(), QStringList{editor.view.selectedSeed()});

    editor.view.save();
    const AvatarPreference expected{HumanAvatarCatalog::seed(kAccount, freeIndex, AvatarEdition::original)};
    ASSERT_EQ(editor.saved.size(), 1u);
    EXPECT_EQ(editor.saved.front(), expected);
    EXPECT_EQ(AvatarPreferenceStore::preference(kAccount), expected);
}

TEST(AvatarEditorSave, SavingUnchangedStoresAndReportsTheInitialChoice)
{
    const QString seed = HumanAvatarCatalog::seed(kAccount, 9, AvatarEdition::dj);
    Editor editor(seed, kPhoto);
    ASSERT_TRUE(editor.button(QStringLiteral("Save picture")));
    editor.button(QStringLiteral("Save picture"))->click();
    const AvatarPreference expected{seed, kPhoto};
    ASSERT_EQ(editor.saved.size(), 1u);
    EXPECT_EQ(editor.saved.front(), expected);
    EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral(" DJ@Example.com ")), expected);
    EXPECT_EQ(editor.cancels, 0);
}

TEST(AvatarEditorImport, AnUnreadableFileShowsTheMessageAndNoCropSheet)
{
    Editor editor(HumanAvatarCatalog::seed(kAccount, 1, AvatarEdition::original));
    const QByteArray unreadable[] = {QByteArray("not a picture"), QByteArray()};
    for (const QByteArray &bytes : unreadable) {
        editor.import(pictureFile(bytes));
        EXPECT_EQ(editor.view.errorMessage(),
                  QStringLiteral("That image could not be opened. Try a JPG, PNG, or HEIC file."));
        EXPECT_FALSE(editor.view.pendingPhotoCrop());
        EXPECT_FALSE(editor.view.cropView());
    }
    // Picking a portrait leaves the message; an import that yields an image clears it.
    editor.view.avatarChoice()->pickPortrait(HumanAvatarCatalog::seed(kAccount, 2, AvatarEdition::original));
    EXPECT_TRUE(editor.view.errorMessage());
    editor.import(pictureFile(ImageFixtures::png(ImageFixtures::fourColour(QSize(300, 200)))));
    EXPECT_FALSE(editor.view.errorMessage());
    EXPECT_TRUE(editor.view.cropView());
}

TEST(AvatarEditorImport, ACompletedCropIsThePhotoButCancellingStoresNothing)
{
    const QString seed = HumanAvatarCatalog::seed(kAccount, 3, AvatarEdition::original);
    Editor editor(seed);
    editor.view.show();
    editor.import(pictureFile(ImageFixtures::jpeg(ImageFixtures::fourColour(QSize(600, 400)))));
    ASSERT_TRUE(editor.view.pendingPhotoCrop());
    ProfilePhotoCropView *crop = editor.view.cropView();
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->image().size(), QSize(600, 400));

    crop->save();
    ASSERT_TRUE(editor.view.photoFilename());
    const QString photo = *editor.view.photoFilename();
    EXPECT_FALSE(editor.view.pendingPhotoCrop());
    EXPECT_FALSE(editor.view.cropView());
    EXPECT_EQ(editor.view.selectedSeed(), seed);
    EXPECT_TRUE(editor.selectedCells().isEmpty());
    EXPECT_EQ(editor.view.choiceCaption(), QStringLiteral("Your uploaded photo"));
    EXPECT_TRUE(editor.button(QStringLiteral("Change your photo")));

    editor.button(QStringLiteral("Cancel"))->click();
    EXPECT_EQ(editor.cancels, 1);
    EXPECT_TRUE(editor.saved.empty());
    EXPECT_EQ(AvatarPreferenceStore::preference(kAccount), std::nullopt);
    EXPECT_TRUE(QFile::exists(QDir(ViewTestSupport::photoFolder()).filePath(photo)));
}

TEST(AvatarEditorImport, CancellingTheCropChangesNothingAndEveryImportIsFresh)
{
    Editor editor(HumanAvatarCatalog::seed(kAccount, 3, AvatarEdition::original));
    editor.view.show();
    const QString file = pictureFile(ImageFixtures::png(ImageFixtures::fourColour(QSize(400, 300))));
    editor.import(file);
    const std::optional<AvatarPhotoCropItem> first = editor.view.pendingPhotoCrop();
    ASSERT_TRUE(first);
    editor.view.cropView()->setZoom(2);
    editor.view.cropView()->cancel();
    EXPECT_FALSE(editor.view.pendingPhotoCrop());
    EXPECT_EQ(editor.view.photoFilename(), std::nullopt);

    editor.import(file);
    ASSERT_TRUE(editor.view.pendingPhotoCrop());
    EXPECT_NE(editor.view.pendingPhotoCrop()->id, first->id);
    EXPECT_DOUBLE_EQ(editor.view.cropView()->zoom(), 1);
}

TEST(AvatarEditorImport, ANewerPickStopsTheDecodeOfTheOlder)
{
    // Picks of a photo that decodes for a while, one after another, then of a
    // small one: only if each newer pick stops the older decode does the last
    // pick's sheet open in time, rather than after every older photo.
    Editor editor(HumanAvatarCatalog::seed(kAccount, 3, AvatarEdition::original));
    editor.view.show();
    const QString slow = QDir::temp().filePath(QStringLiteral("slow-photo.jpg"));
    ASSERT_TRUE(ImageFixtures::writeFile(slow, HostileImages::slowJpeg(6000)));
    for (int pick = 0; pick < 80; ++pick)
        editor.view.avatarChoice()->importPhoto(slow);
    editor.import(pictureFile(ImageFixtures::png(ImageFixtures::fourColour(QSize(400, 300)))));
    ASSERT_TRUE(editor.view.pendingPhotoCrop());
    EXPECT_EQ(editor.view.pendingPhotoCrop()->image.size(), QSize(400, 300));
}

TEST(AvatarEditorCancel, EscapeBehavesAsCancel)
{
    Editor editor(HumanAvatarCatalog::seed(kAccount, 3, AvatarEdition::original));
    editor.view.show();
    QApplication::setActiveWindow(&editor.view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor.view, 10000));
    // Escape clicks the close button, which shows its press for a moment first.
    QTest::keyClick(&editor.view, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor.cancels == 1; }, 10000));
    EXPECT_TRUE(editor.saved.empty());
    EXPECT_EQ(AvatarPreferenceStore::preference(kAccount), std::nullopt);
}

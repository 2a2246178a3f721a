/*
 * Checks the way of a profile photo from a picked file to a stored JPEG and back. A zoom and a
 * drag offset in a square viewport give a crop square in image pixels, which is rendered at 512 by
 * 512, saved under a new name in the photo folder and later found again by that name. The crop and
 * render tests share one table of worked framings, so geometry and pixels are held to the same
 * examples. The save and read tests work on the real folder below the data location and expect it
 * to start without photos. The import tests run the decoding as coroutine tasks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStandardPaths>

#include "Audio/AudioCache.h"
#include "Models/AccountSession.h"
#include "Profile/AvatarPhotoStore.h"
#include "ImageFixtures.h"
#include "Support/Await.h"
#include "Support/HostileImages.h"

using namespace ImageFixtures;

namespace {

// Side of the square viewport, in the units of the drag offset. At zoom 1 the image's shorter side
// fills it, so for 1000 by 500 a drag of 140 moves 140 * 500 / 280 = 250 pixels.
constexpr double kViewport = 280;

QString photoFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Cratewise/Profile Avatars");
}

// Hidden files are listed too, so a leftover temporary file with a dotted name would also fail the
// comparisons. A folder that does not exist gives an empty list.
QStringList storedPhotos()
{
    return QDir(photoFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A crop square given in bottom-left-origin coordinates, as the worked examples
// state them, turned into the top-left-origin rectangle the store returns.
QRectF fromBottomLeft(double x, double y, double side, double imageHeight)
{
    // For the square at y 187.5 with side 250 in an image 500 high, the top edge is 500 - 187.5 -
    // 250 = 62.5.
    return QRectF(x, imageHeight - y - side, side, side);
}

// The examples write thirds as 833.333, so exact equality would fail.
void expectRectNear(const QRectF &actual, const QRectF &expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

struct Sample {
    QPoint at;
    QColor colour;
};

// The framings of the worked examples for a 1000 by 500 image in a 280 viewport,
// with the square they select and colours sampled away from the quadrant edges of
// the 512 by 512 output.
struct Framing {
    const char *what;
    double zoom;
    QPointF offset;
    QRectF bottomLeftSquare; // origin and side in bottom-left-origin coordinates
    std::vector<Sample> samples;
};

// At zoom 2 the square's side is 500 / 2 = 250 and its centred x is 375. Dragging right by 70
// moves the picture right, so the square goes left by 70 * 500 / (280 * 2) = 62.5, to 312.5. The
// image's middle, x 500, then falls at (500 - 312.5) / 250 * 512 = 384 in the output, and the
// samples at 192 and 448 lie on either side of it. At zoom 3 the far left drag stops at 1000 -
// 166.667 = 833.333.
std::vector<Framing> workedExamples()
{
    return {
        {"zoom 1, centred: the middle square",
         1,
         {0, 0},
         {250, 0, 500, 500},
         {{{128, 128}, kTopLeft}, {{384, 128}, kTopRight}, {{128, 384}, kBottomLeft}, {{384, 384}, kBottomRight}}},
        {"zoom 1, dragged fully right: the left half",
         1,
         {140, 0},
         {0, 0, 500, 500},
         {{{128, 128}, kTopLeft}, {{400, 100}, kTopLeft}, {{128, 400}, kBottomLeft}, {{400, 400}, kBottomLeft}}},
        {"zoom 2, dragged right by 70",
         2,
         {70, 0},
         {312.5, 125, 250, 250},
         {{{192, 128}, kTopLeft}, {{448, 128}, kTopRight}, {{192, 384}, kBottomLeft}, {{448, 384}, kBottomRight}}},
        {"zoom 2, dragged down by 70: 62.5 below the top edge",
         2,
         {0, 70},
         {375, 187.5, 250, 250},
         {{{128, 192}, kTopLeft}, {{384, 192}, kTopRight}, {{128, 448}, kBottomLeft}, {{384, 448}, kBottomRight}}},
        {"zoom 2, dragged fully down: the centre of the top half",
         2,
         {0, 140},
         {375, 250, 250, 250},
         {{{128, 128}, kTopLeft}, {{384, 128}, kTopRight}, {{128, 448}, kTopLeft}, {{384, 448}, kTopRight}}},
        {"zoom 3, dragged far left: against the right edge",
         3,
         {-1000, 0},
         {833.333, 166.667, 166.667, 166.667},
         {{{256, 128}, kTopRight}, {{256, 384}, kBottomRight}}},
        {"zoom 0.5 counts as 1", 0.5, {0, 0}, {250, 0, 500, 500}, {{{128, 128}, kTopLeft}, {{384, 384}, kBottomRight}}},
    };
}

} // namespace

TEST(AvatarPhotoCrop, SquaresOfTheWorkedExamples)
{
    for (const Framing &framing : workedExamples()) {
        SCOPED_TRACE(framing.what);
        const std::optional<QRectF> square =
            AvatarPhotoStore::cropSquare(QSizeF(1000, 500), framing.zoom, framing.offset, kViewport);
        // A refused crop is an empty optional, so this has to hold before the square is read.
        ASSERT_TRUE(square);
        const QRectF &b = framing.bottomLeftSquare;
        expectRectNear(*square, fromBottomLeft(b.x(), b.y(), b.width(), 500));
    }
}

TEST(AvatarPhotoCrop, SquareStaysInsideTheImageAndNeedsPositiveSizes)
{
    // A portrait image moves only up and down; an offset far out is pulled back in.
    const std::optional<QRectF> tall = AvatarPhotoStore::cropSquare(QSizeF(300, 900), 1, {0, 5000}, kViewport);
    ASSERT_TRUE(tall);
    // The width, 300, is the shorter side and sets the square. Dragging down uncovers the top of
    // the picture, so the huge offset ends at y 0.
    expectRectNear(*tall, QRectF(0, 0, 300, 300));

    const std::optional<QRectF> nanOffset =
        AvatarPhotoStore::cropSquare(QSizeF(1000, 500), 1, {std::nan(""), 0}, kViewport);
    ASSERT_TRUE(nanOffset);
    // An offset that is not a number counts as no drag: x is (1000 - 500) / 2 = 250, the same as
    // centred.
    expectRectNear(*nanOffset, QRectF(250, 0, 500, 500));

    struct Case {
        const char *what;
        QSizeF size;
        double viewport;
    };
    // Comparisons with a NaN are false, so a plain test for zero or less would let those two cases
    // through.
    const Case refused[] = {
        {"empty image", QSizeF(0, 0), kViewport},
        {"no width", QSizeF(0, 10), kViewport},
        {"negative height", QSizeF(10, -1), kViewport},
        {"no viewport", QSizeF(10, 10), 0},
        {"viewport not a number", QSizeF(10, 10), std::nan("")},
        {"width not a number", QSizeF(std::nan(""), 10), kViewport},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(AvatarPhotoStore::cropSquare(c.size, 1, {0, 0}, c.viewport));
    }
}

TEST(AvatarPhotoCrop, RenderShowsTheSelectedSquareAt512Pixels)
{
    // The samples are placed for a picture twice as wide as high, with a colour in each quarter.
    const QImage image = fourColour();
    for (const Framing &framing : workedExamples()) {
        SCOPED_TRACE(framing.what);
        const QRectF square = *AvatarPhotoStore::cropSquare(image.size(), framing.zoom, framing.offset, kViewport);
        const QImage rendered = AvatarPhotoStore::renderCrop(image, square);
        ASSERT_EQ(rendered.size(), QSize(512, 512));
        for (const Sample &sample : framing.samples) {
            SCOPED_TRACE(testing::Message() << sample.at.x() << "," << sample.at.y());
            EXPECT_TRUE(near(rendered.pixelColor(sample.at), sample.colour, 8));
        }
    }
}

TEST(AvatarPhotoCrop, OutputIs512SquareForAnySizeOrAspect)
{
    // The square is often far from 512 pixels: 1 by 1 at zoom 3 selects a third of a pixel, 4000
    // by 30 a side of 10, and 5000 by 3000 at zoom 1 a side of 3000. Both enlarging and shrinking
    // must end at the same size.
    const QSize sizes[] = {{1, 1}, {3, 2000}, {4000, 30}, {600, 600}, {5000, 3000}};
    for (QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const QImage image = fourColour(size);
        for (double zoom : {1.0, 3.0}) {
            const QRectF square = *AvatarPhotoStore::cropSquare(image.size(), zoom, {0, 0}, kViewport);
            EXPECT_EQ(AvatarPhotoStore::renderCrop(image, square).size(), QSize(512, 512));
        }
    }
}

TEST(AvatarPhotoSave, WritesAJpegOf512PixelsUnderANewName)
{
    const QImage image = fourColour();
    // Zoom 2 with a drag of 140 down selects the middle of the top half, so the lower samples
    // below show the top colours as well. A crop taken upside down would bring in the bottom ones.
    const AvatarPhotoStore::Result<QString> first = AvatarPhotoStore::saveCroppedImage(image, 2, {0, 140}, kViewport);
    ASSERT_TRUE(first.ok()) << first.error().description.toStdString();
    const QString name = first.value();
    // Photos are read back only under names of the accepted form, so a name that failed this could
    // be saved but never loaded.
    EXPECT_TRUE(AccountSession::isAcceptedPhotoFilename(name)) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".jpg")));

    QImageReader reader(QDir(photoFolder()).filePath(name));
    // The name's ending says nothing about the bytes, so the reader has to recognise them as JPEG.
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage stored = reader.read();
    ASSERT_EQ(stored.size(), QSize(512, 512));
    EXPECT_TRUE(near(stored.pixelColor(128, 128), kTopLeft));
    EXPECT_TRUE(near(stored.pixelColor(384, 128), kTopRight));
    EXPECT_TRUE(near(stored.pixelColor(128, 448), kTopLeft));
    EXPECT_TRUE(near(stored.pixelColor(384, 448), kTopRight));

    // The same picture again: a second file, the first one kept.
    const AvatarPhotoStore::Result<QString> second = AvatarPhotoStore::saveCroppedImage(image, 2, {0, 140}, kViewport);
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second.value(), name);
    QStringList both{name, second.value()};
    // The names come in no set order, while the folder listing is sorted. Comparing the whole
    // listing also shows that saving left no other file behind.
    both.sort();
    EXPECT_EQ(storedPhotos(), both);
}

TEST(AvatarPhotoSave, TransparentPartsComeOutBlack)
{
    // JPEG has no alpha channel, so the transparent left half must be laid on a colour. The edge
    // at x 100 of 200 comes out at 256 of 512, well away from the samples at 100 and 400; the
    // tolerance of 10 allows for compression.
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < 200; ++y) {
        for (int x = 100; x < 200; ++x)
            image.setPixelColor(x, y, Qt::white);
    }
    const AvatarPhotoStore::Result<QString> saved = AvatarPhotoStore::saveCroppedImage(image, 1, {0, 0}, kViewport);
    ASSERT_TRUE(saved.ok());
    const QImage stored(QDir(photoFolder()).filePath(saved.value()));
    ASSERT_EQ(stored.size(), QSize(512, 512));
    EXPECT_TRUE(near(stored.pixelColor(100, 256), Qt::black, 10));
    EXPECT_TRUE(near(stored.pixelColor(400, 256), Qt::white, 10));
}

TEST(AvatarPhotoSave, AnEmptyImageIsUnreadableAndWritesNothing)
{
    const AvatarPhotoStore::Result<QString> saved = AvatarPhotoStore::saveCroppedImage(QImage(), 1, {0, 0}, kViewport);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().importError, AvatarPhotoStore::ImportError::unreadableImage);
    EXPECT_EQ(saved.error().description,
              QStringLiteral("That image could not be opened. Try a JPG, PNG, or HEIC file."));
    // The refusal comes before any file is made.
    EXPECT_TRUE(storedPhotos().isEmpty());

    // A good picture without a usable viewport has no crop square, and that is reported as an
    // unreadable image too.
    const AvatarPhotoStore::Result<QString> noViewport = AvatarPhotoStore::saveCroppedImage(fourColour(), 1, {0, 0}, 0);
    EXPECT_EQ(noViewport.error().importError, AvatarPhotoStore::ImportError::unreadableImage);
    EXPECT_TRUE(storedPhotos().isEmpty());
}

TEST(AvatarPhotoSave, AFolderThatCannotBeMadeIsAFileSystemError)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(QDir().mkpath(data));
    // A plain file takes the name of the parent folder, so the photo folder below it cannot be
    // created.
    ASSERT_TRUE(writeFile(data + QStringLiteral("/Cratewise"), "a file, not a folder"));

    const AvatarPhotoStore::Result<QString> saved =
        AvatarPhotoStore::saveCroppedImage(fourColour(), 1, {0, 0}, kViewport);
    ASSERT_FALSE(saved.ok());
    // An empty import error marks a failure of the file system rather than of the picture; the
    // description is still there to show.
    EXPECT_EQ(saved.error().importError, std::nullopt);
    EXPECT_FALSE(saved.error().description.isEmpty());
    // The name is an accepted one. The path is empty because photoPath() makes the folder first,
    // and that fails here.
    EXPECT_FALSE(AvatarPhotoStore::photoPath(QStringLiteral("profile-0f8fad5b-d9cb-469f-a165-70867728950e.jpg")));
}

TEST(AvatarPhotoSave, ImportErrorsHaveTheirTexts)
{
    EXPECT_EQ(AvatarPhotoStore::errorDescription(AvatarPhotoStore::ImportError::unreadableImage),
              QStringLiteral("That image could not be opened. Try a JPG, PNG, or HEIC file."));
    EXPECT_EQ(AvatarPhotoStore::errorDescription(AvatarPhotoStore::ImportError::couldNotEncode),
              QStringLiteral("That image could not be prepared for your profile."));
}

TEST(AvatarPhotoRead, OnlyOurOwnNamesAreEverRead)
{
    // Saving first creates the folder the next files go into, and shows that a name of ours does
    // load.
    const AvatarPhotoStore::Result<QString> saved =
        AvatarPhotoStore::saveCroppedImage(fourColour(), 1, {0, 0}, kViewport);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(AvatarPhotoStore::loadPhoto(saved.value()).size(), QSize(512, 512));

    // Readable pictures under other names, inside and next to the folder.
    const QByteArray picture = png(fourColour(QSize(20, 20)));
    ASSERT_TRUE(writeFile(QDir(photoFolder()).filePath(QStringLiteral("photo.jpg")), picture));
    ASSERT_TRUE(writeFile(photoFolder() + QStringLiteral("/../outside.png"), picture));
    // The last two come close to an accepted name: one has its hex digits in upper case, the other
    // puts a folder before a good name.
    const char *const names[] = {"photo.jpg",
                                 "../outside.png",
                                 "",
                                 "/etc/passwd",
                                 "profile-0F8FAD5B-D9CB-469F-A165-70867728950E.jpg",
                                 "sub/profile-0f8fad5b-d9cb-469f-a165-70867728950e.jpg"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(AvatarPhotoStore::photoPath(QString::fromLatin1(name)));
        // The pictures photo.jpg and outside.png exist and could be decoded, so a null image for
        // them comes from the name check and not from a missing file.
        EXPECT_TRUE(AvatarPhotoStore::loadPhoto(QString::fromLatin1(name)).isNull());
    }
    // One of ours whose file is gone reads as nothing.
    EXPECT_TRUE(
        AvatarPhotoStore::loadPhoto(QStringLiteral("profile-0f8fad5b-d9cb-469f-a165-70867728950e.png")).isNull());
}

TEST(AvatarPhotoRead, ThePathCreatesTheFolder)
{
    // The folder must be absent at the start, or its presence at the end would prove nothing. The
    // photo itself need not exist for its path to be given.
    ASSERT_FALSE(QDir(photoFolder()).exists());
    const std::optional<QString> path =
        AvatarPhotoStore::photoPath(QStringLiteral("profile-0f8fad5b-d9cb-469f-a165-70867728950e.jpg"));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, photoFolder() + QStringLiteral("/profile-0f8fad5b-d9cb-469f-a165-70867728950e.jpg"));
    EXPECT_TRUE(QDir(photoFolder()).exists());
}

TEST(AvatarPhotoImport, DecodesOffTheCallingThread)
{
    const QString path = QDir::temp().filePath(QStringLiteral("pick.png"));
    ASSERT_TRUE(writeFile(path, png(fourColour(QSize(60, 30)))));
    const AvatarPhotoStore::Result<QImage> imported = await(AvatarPhotoStore::importImage(path));
    ASSERT_TRUE(imported.ok());
    // A picture this small keeps its size; importing does not crop it.
    EXPECT_EQ(imported->size(), QSize(60, 30));

    const AvatarPhotoStore::Result<QImage> missing =
        await(AvatarPhotoStore::importImage(QDir::temp().filePath(QStringLiteral("missing.png"))));
    ASSERT_FALSE(missing.ok());
    // A file that is not there gives the same error as one that cannot be decoded.
    EXPECT_EQ(missing.error().importError, AvatarPhotoStore::ImportError::unreadableImage);
}

TEST(AvatarPhotoImport, TheAudioEngineGoesOnWhileSlowPhotosDecode)
{
    // Photos picked one after another in several windows, none stopping another,
    // each decoding for a while.
    const QString photo = QDir::temp().filePath(QStringLiteral("slow.jpg"));
    ASSERT_TRUE(writeFile(photo, HostileImages::slowJpeg(6000)));
    constexpr int kPicks = 6;
    // A plain int, changed by the callbacks and read below, so it relies on them running on this
    // thread.
    int decoded = 0;
    std::vector<QCoro::Task<>> picks;
    for (int pick = 0; pick < kPicks; ++pick) {
        // QCoro tasks start at once, so the photos are on their way before the cache is asked. The
        // callbacks hold a reference to the counter, which is why each pick is awaited before the
        // test ends.
        picks.push_back(AvatarPhotoStore::importImage(photo).then(
            [&](const AvatarPhotoStore::Result<QImage> &result) { decoded += result.ok() ? 1 : 0; }));
    }

    // Preparing a guest's MP3 starts by looking in the audio cache, on the
    // engine's own threads: it is answered while the photos decode.
    const std::optional<QString> cached =
        await(AudioCache::findPlayableCachedAudioAsync(QStringLiteral("dQw4w9WgXcQ")));
    // Taken before the picks are awaited, as the counter reaches six after that. Zero means the
    // cache answered before the first photo was done; a lookup queued behind the photos would find
    // some counted.
    const int decodedBeforeTheAnswer = decoded;

    for (QCoro::Task<> &pick : picks)
        await(std::move(pick));
    // Six successes show that no pick cancelled another.
    EXPECT_EQ(decoded, kPicks);
    EXPECT_EQ(cached, std::nullopt);
    EXPECT_EQ(decodedBeforeTheAnswer, 0);
}

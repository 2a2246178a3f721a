#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "Foundation/WorkerPools.h"
#include "Profile/AvatarPhotoDecoder.h"
#include "Profile/AvatarPhotoStore.h"
#include "Support/HostileImages.h"
#include "ImageFixtures.h"

using namespace ImageFixtures;

namespace {

QString tempPath(const char *name)
{
    return QDir::temp().filePath(QString::fromLatin1(name));
}

// Left half red, right half blue, stored 200 wide and 100 high.
QImage sideBySide()
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(kTopLeft);
    for (int y = 0; y < 100; ++y) {
        for (int x = 100; x < 200; ++x)
            image.setPixelColor(x, y, kBottomLeft);
    }
    return image;
}

QByteArray bmp(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "bmp");
    return bytes;
}

QtMessageHandler s_beforeAbsorbing = nullptr;

// libjpeg notes the data cut short when a decode stops within a scan: that
// note is the stop itself.
void absorbCutShortNote(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "qt.gui.imageio.jpeg") == 0
        && message.contains(QLatin1String("premature end of data segment"))) {
        return;
    }
    if (s_beforeAbsorbing)
        s_beforeAbsorbing(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

TEST(AvatarPhotoDecoding, ReadsEveryQtFormatAndHeicUpright)
{
    // Orientation 6 asks the viewer to turn the stored pixels 90° clockwise, which
    // brings the stored left half (red) to the top; 8 turns the other way.
    struct Case {
        const char *what;
        QByteArray bytes;
        QSize size;
        QColor top;
        QColor bottom;
    };
    const Case cases[] = {
        {"JPEG", jpeg(sideBySide()), QSize(200, 100), kTopLeft, kBottomLeft},
        {"JPEG turned by Exif", jpeg(sideBySide(), 6), QSize(100, 200), kTopLeft, kBottomLeft},
        {"JPEG turned the other way", jpeg(sideBySide(), 8), QSize(100, 200), kBottomLeft, kTopLeft},
        {"PNG", png(sideBySide()), QSize(200, 100), kTopLeft, kBottomLeft},
        // Compressed text inflates as it is read; a portrait keeps none of it.
        {"PNG with compressed text", HostileImages::pngWithText(png(sideBySide()), "zTXt", 4, 1024 * 1024),
         QSize(200, 100), kTopLeft, kBottomLeft},
        {"BMP", bmp(sideBySide()), QSize(200, 100), kTopLeft, kBottomLeft},
        {"HEIC", heic(sideBySide()), QSize(200, 100), kTopLeft, kBottomLeft},
        {"HEIC turned by its rotation box", heic(sideBySide(), 6), QSize(100, 200), kTopLeft, kBottomLeft},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = tempPath("picture");
        ASSERT_TRUE(writeFile(path, c.bytes));
        const QImage image = AvatarPhotoDecoder::decodeFile(path);
        ASSERT_EQ(image.size(), c.size);
        // Upper-left and lower-right quarters: for an unturned picture these are
        // its left and right halves.
        EXPECT_TRUE(near(image.pixelColor(c.size.width() / 4, c.size.height() / 4), c.top));
        EXPECT_TRUE(near(image.pixelColor(c.size.width() * 3 / 4, c.size.height() * 3 / 4), c.bottom));
        EXPECT_TRUE(image.textKeys().isEmpty()) << image.textKeys().join(u',').toStdString();
    }
}

TEST(AvatarPhotoDecoding, RefusesWhatIsNotAPicture)
{
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"text", "just some words, not a picture"},
        {"truncated PNG header", png(sideBySide()).left(20)},
        {"HEIC cut short", heic(sideBySide()).left(200)},
        // Each repeated scan is one more pass over the image: thousands cost minutes.
        {"JPEG of thousands of scans", HostileImages::repeatedScanJpeg(64, 3000)},
        // No header bounds what drawing one costs.
        {"SVG", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                "<rect width=\"64\" height=\"64\" fill=\"red\"/></svg>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = tempPath("refused");
        ASSERT_TRUE(writeFile(path, c.bytes));
        EXPECT_TRUE(AvatarPhotoDecoder::decodeFile(path).isNull());
        const AvatarPhotoStore::Result<QImage> imported = AvatarPhotoStore::readImportedImage(path);
        EXPECT_FALSE(imported.ok());
        EXPECT_EQ(imported.error().importError, AvatarPhotoStore::ImportError::unreadableImage);
    }
    EXPECT_TRUE(AvatarPhotoDecoder::decodeFile(QDir::tempPath()).isNull());
    EXPECT_TRUE(AvatarPhotoDecoder::decodeFile(tempPath("missing.jpg")).isNull());
}

TEST(AvatarPhotoDecoding, RefusesFilesOver50MegabytesBeforeReadingThem)
{
    // JPEG decoders stop at the end-of-image marker, so padding keeps the picture valid.
    const QString path = tempPath("padded.jpg");
    ASSERT_TRUE(writeFile(path, jpeg(sideBySide())));
    QFile file(path);
    ASSERT_TRUE(file.resize(AvatarPhotoDecoder::kMaxFileBytes));
    EXPECT_EQ(AvatarPhotoDecoder::decodeFile(path).size(), QSize(200, 100));

    ASSERT_TRUE(file.resize(AvatarPhotoDecoder::kMaxFileBytes + 1));
    EXPECT_TRUE(AvatarPhotoDecoder::decodeFile(path).isNull());
}

TEST(AvatarPhotoDecoding, RefusesImagesOver100MegapixelsFromTheHeader)
{
    // The header announces the size; the pixels are never there. The same file
    // announcing a small size still decodes.
    const QString path = tempPath("huge.jpg");
    ASSERT_TRUE(writeFile(path, jpegAnnouncing(QSize(10'001, 10'000))));
    EXPECT_TRUE(AvatarPhotoDecoder::decodeFile(path).isNull());
    ASSERT_TRUE(writeFile(path, jpegAnnouncing(QSize(40'000, 2'600))));
    EXPECT_TRUE(AvatarPhotoDecoder::decodeFile(path).isNull());

    ASSERT_TRUE(writeFile(path, jpegAnnouncing(QSize(16, 16))));
    EXPECT_EQ(AvatarPhotoDecoder::decodeFile(path).size(), QSize(16, 16));
}

TEST(AvatarPhotoDecoding, DecodesVeryWideImagesAtTheSideLimit)
{
    const QString path = tempPath("wide.png");
    ASSERT_TRUE(writeFile(path, png(fourColour(QSize(5000, 100)))));
    const QImage image = AvatarPhotoDecoder::decodeFile(path);
    EXPECT_EQ(image.width(), AvatarPhotoDecoder::kMaxDecodedSide);
    EXPECT_NEAR(image.height(), 82, 1);
    EXPECT_TRUE(near(image.pixelColor(100, 10), kTopLeft));
    EXPECT_TRUE(near(image.pixelColor(4000, 70), kBottomRight));
}

TEST(AvatarPhotoDecoding, TheChooserOffersEveryFormatItReads)
{
    const QStringList patterns = AvatarPhotoDecoder::filePatterns();
    for (const char *suffix : {"jpg", "jpeg", "png", "webp", "bmp", "gif", "heic", "heif"}) {
        const QString lower = QStringLiteral("*.") + QLatin1String(suffix);
        EXPECT_TRUE(patterns.contains(lower)) << suffix;
        EXPECT_TRUE(patterns.contains(lower.toUpper())) << suffix;
    }
    for (const char *suffix : {"svg", "svgz", "tiff", "ico"})
        EXPECT_FALSE(patterns.contains(QStringLiteral("*.") + QLatin1String(suffix))) << suffix;
}

TEST(AvatarPhotoDecoding, AStoppedDecodeGivesNoImage)
{
    // Told to stop as it starts, or under way: a slow picture reads all along.
    const QString path = tempPath("slow.jpg");
    ASSERT_TRUE(writeFile(path, HostileImages::slowJpeg(4096)));
    std::atomic<bool> stop = false;
    s_beforeAbsorbing = qInstallMessageHandler(absorbCutShortNote);
    QFuture<QImage> decoding =
        QtConcurrent::run(WorkerPools::photos(), [&] { return AvatarPhotoDecoder::decodeFile(path, &stop); });
    QThread::msleep(50);
    stop = true;
    EXPECT_TRUE(decoding.result().isNull());
    qInstallMessageHandler(s_beforeAbsorbing);

    struct Case {
        const char *what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"JPEG", jpeg(sideBySide())},
        {"PNG", png(sideBySide())},
        {"HEIC", heic(sideBySide())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> stopped = true;
        EXPECT_TRUE(AvatarPhotoDecoder::decode(c.bytes, &stopped).isNull());
        stopped = false;
        EXPECT_EQ(AvatarPhotoDecoder::decode(c.bytes, &stopped).size(), QSize(200, 100));
    }
}

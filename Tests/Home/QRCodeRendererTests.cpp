/*
 * Checks the drawn QR codes by reading them back with the external zbarimg program, which must be
 * installed. Tiles and the view are drawn with no badge, a portrait or a brand mark, and decoded()
 * returns the texts found in the picture, which must be just the payload. Further tests look at
 * the picture itself: the capacity limit in bytes, the size of the modules and what is drawn when
 * a payload is too long.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QTemporaryFile>

#include "TableCards/QRCodeRenderer.h"
#include "Home/QRCodeView.h"

namespace {

const QString kTableCardURL = QStringLiteral("https://cratewise.app/j/CW-2048/8");
const QString kBoothCardURL = QStringLiteral("https://cratewise.app/j/CW-2048");

// What zbarimg reads from the image, one entry per symbol found. The bytes are
// taken as they are: without ECI zbar would guess a character set for them.
QStringList decoded(const QImage &image)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/qr-XXXXXX.png"));
    // The failure texts are neither empty nor equal to a payload. A test that expects a code and
    // one that expects none both fail on them, and the reason shows in the output.
    if (!file.open() || !image.save(&file, "PNG"))
        return {QStringLiteral("<could not write the image>")};
    // Closing writes the picture out before the other program opens it. The file stays on disk
    // until the object is destroyed on return.
    file.close();

    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file.fileName()});
    if (!zbar.waitForFinished(60000))
        return {QStringLiteral("<zbarimg did not finish>")};
    // The output ends with a line break, which leaves an empty last entry. Empty entries are
    // removed so that one symbol gives one string and no symbol gives an empty list.
    QStringList lines = QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// A stand-in portrait with large dark areas, the hardest case for the code
// around it.
QImage portrait()
{
    QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 20, 10));
    QPainter painter(&image);
    QRadialGradient face(QPointF(120, 130), 90);
    face.setColorAt(0, QColor(230, 180, 140));
    face.setColorAt(1, QColor(120, 70, 40));
    painter.setBrush(face);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(120, 130), 80, 95);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QPointF(90, 115), 10, 10);
    painter.drawEllipse(QPointF(150, 115), 10, 10);
    return image;
}

QImage brandMark()
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. The clear background also makes the mark a disc with
    // transparent corners instead of a full square.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(QColor(240, 170, 40));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(4, 4, 56, 56));
    return image;
}

TEST(QRCodeRoundTrip, TheTileDecodesToExactlyItsPayload)
{
    enum class BadgeKind { none, portrait, brandMark };
    struct Case {
        const char *name;
        QString payload;
        BadgeKind badge;
        qreal size;
        qreal scale;
    };
    const Case cases[] = {
        {"table card, no badge, on screen", kTableCardURL, BadgeKind::none, 105, 1},
        {"table card, portrait, on screen", kTableCardURL, BadgeKind::portrait, 105, 1},
        {"table card, portrait, print resolution", kTableCardURL, BadgeKind::portrait, 105, 4},
        {"booth card, brand mark", kBoothCardURL, BadgeKind::brandMark, 105, 2},
        {"non-ASCII guest code", QStringLiteral("https://cratewise.app/j/Caf\u00E9-\u00DCber/12"), BadgeKind::portrait,
         105, 3},
        {"long payload", kTableCardURL + QStringLiteral("?") + QString(300, QLatin1Char('x')), BadgeKind::portrait, 240,
         3},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QRCodeRenderer::Badge badge;
        if (c.badge == BadgeKind::portrait)
            badge = QRCodeRenderer::Badge::portrait(portrait());
        else if (c.badge == BadgeKind::brandMark)
            badge = QRCodeRenderer::Badge::brandMark(brandMark());
        const QImage tile = QRCodeRenderer::tile(c.payload, c.size, badge, c.scale);
        // The tile is wider than the code by its margins. A code of 105 has a tile side of 119, so
        // scale 1 gives 119 pixels and scale 4 gives 476. Fractions are rounded up.
        EXPECT_EQ(tile.width(), qCeil(QRCodeRenderer::tileSide(c.size) * c.scale));
        EXPECT_EQ(decoded(tile), QStringList{c.payload});
    }
}

TEST(QRCodeRoundTrip, TheViewShowsTheCodeOfItsPayload)
{
    QRCodeView view(kTableCardURL, 105);
    view.setBadge(QRCodeRenderer::Badge::portrait(portrait()));
    // The margin is 7 on each side: 105 + 2 * 7 = 119.
    EXPECT_EQ(view.size(), QSize(119, 119));
    EXPECT_TRUE(view.hasCode());
    EXPECT_EQ(view.accessibleName(), QStringLiteral("QR code"));
    EXPECT_EQ(view.accessibleDescription(), kTableCardURL);
    // The view is drawn into an image without being shown on screen.
    EXPECT_EQ(decoded(view.grab().toImage()), QStringList{kTableCardURL});

    // A new payload has to replace both the description and the drawn code. Reading the picture
    // again would reveal a cached old one.
    view.setPayload(kBoothCardURL);
    EXPECT_EQ(view.accessibleDescription(), kBoothCardURL);
    EXPECT_EQ(decoded(view.grab().toImage()), QStringList{kBoothCardURL});
}

// A level H code holds at most 1273 bytes in byte mode, and the text counts in UTF-8. "é" takes
// two bytes, so 637 of them need 1274 and fail, while 636 and one "a" need exactly 1273. An empty
// payload gives a null image as well.
TEST(QRCodeRenderer, EncodesUpToTheLevelHCapacityInBytes)
{
    struct Case {
        const char *name;
        QString payload;
        bool encodes;
    };
    const Case cases[] = {
        {"one byte", QStringLiteral("j"), true},
        {"capacity", QString(1273, QLatin1Char('a')), true},
        {"one byte over", QString(1274, QLatin1Char('a')), false},
        {"two-byte characters over capacity", QString(637, QChar(0x00E9)), false},
        {"two-byte characters at capacity", QString(636, QChar(0x00E9)) + QLatin1Char('a'), true},
        {"empty", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!QRCodeRenderer::image(c.payload).isNull(), c.encodes);
    }
}

TEST(QRCodeRenderer, DrawsTenPixelModulesWithoutQuietZoneTheSameEachTime)
{
    const QImage image = QRCodeRenderer::image(kTableCardURL);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image, QRCodeRenderer::image(kTableCardURL));
    ASSERT_EQ(image.width(), image.height());
    ASSERT_EQ(image.width() % QRCodeRenderer::kModulePixels, 0);
    const int modules = image.width() / QRCodeRenderer::kModulePixels;
    // A QR code has 21 modules per side in its smallest version and 4 more in each next one: 21,
    // 25, 29 and so on.
    EXPECT_EQ((modules - 21) % 4, 0) << modules << " modules is no QR code version";
    // The finder pattern's dark corner module sits right at the edge.
    EXPECT_EQ(qGray(image.pixel(0, 0)), 0);
    // Pixels 0 to 9 belong to the first module. Its first and last pixel are both dark, so there
    // is no border before it and it is drawn at full size.
    EXPECT_EQ(qGray(image.pixel(9, 9)), 0);
    EXPECT_NE(image, QRCodeRenderer::image(kBoothCardURL));
}

TEST(QRCodeRenderer, ATooLongPayloadShowsTheSymbolOnTheSameTile)
{
    const QString tooLong(2000, QLatin1Char('a'));
    const QImage tile = QRCodeRenderer::tile(tooLong, 105, QRCodeRenderer::Badge::portrait(portrait()), 2);
    ASSERT_EQ(tile.size(), QSize(238, 238));
    // Rounded corners are left transparent; the margin is white.
    EXPECT_EQ(qAlpha(tile.pixel(0, 0)), 0);
    // Scale 2 makes the margin 14 pixels wide. This point is in the middle of the top edge, 4
    // pixels down, so it is inside the margin and away from the rounded corners.
    EXPECT_EQ(tile.pixelColor(119, 4), QColor(Qt::white));
    // The symbol fills the code area with dark strokes.
    qsizetype dark = 0;
    // The code area runs from 14 to 223 in both directions, 210 pixels or 105 at scale 2. More
    // than a tenth of it, 4410 pixels, has to be dark, which an empty tile would not reach.
    for (int y = 14; y < 224; ++y) {
        for (int x = 14; x < 224; ++x)
            dark += qGray(tile.pixel(x, y)) < 64;
    }
    EXPECT_GT(dark, 210 * 210 / 10);
    EXPECT_TRUE(decoded(tile).isEmpty());

    QRCodeView view(tooLong, 105);
    EXPECT_FALSE(view.hasCode());
    EXPECT_EQ(view.size(), QSize(119, 119));
}

} // namespace

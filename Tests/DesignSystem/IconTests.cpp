/*
 * Checks symbol lookup and tinting from both sides: names in kSymbols must have a file and draw in
 * the requested colour, and bad names must give empty results from each entry point. A new symbol
 * used by a view has to be added to the list to be covered.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include "DesignSystem/CWIcon.h"

namespace {

// Every symbol name the views ask for.
const char *const kSymbols[] = {
    "arrow.clockwise",
    "arrow.down",
    "arrow.down.circle",
    "arrow.down.to.line",
    "calendar",
    "camera.fill",
    "chart.bar.xaxis",
    "checkmark",
    "checkmark.circle.fill",
    "chevron.backward",
    "chevron.left",
    "chevron.right",
    "chevron.up.chevron.down",
    "circle",
    "exclamationmark.circle",
    "exclamationmark.triangle",
    "folder",
    "fork.knife",
    "gobackward.15",
    "goforward.15",
    "headphones",
    "line.3.horizontal",
    "lock.open.fill",
    "macbook",
    "magnifyingglass",
    "minus.circle",
    "music.note",
    "music.note.house",
    "music.note.list",
    "music.quarternote.3",
    "pause.fill",
    "person.2",
    "person.crop.circle.fill",
    "photo",
    "photo.badge.plus",
    "photo.fill",
    "pin.fill",
    "play.fill",
    "play.rectangle",
    "qrcode",
    "rectangle.grid.2x2",
    "safari",
    "sparkles",
    "speaker.wave.2.fill",
    "square.and.arrow.up",
    "square.grid.2x2",
    "stop.circle",
    "waveform",
    "wifi",
    "wifi.exclamationmark",
    "wifi.slash",
    "xmark",
};

} // namespace

TEST(SymbolIcons, EverySymbolTheViewsUseDrawsInTheGivenColour)
{
    const QColor tint(0xE8B84B);
    for (const char *name : kSymbols) {
        const QString symbol = QString::fromLatin1(name);
        SCOPED_TRACE(name);
        EXPECT_TRUE(QFileInfo(CWIcon::filePath(symbol)).isFile());
        // A size of 28 at a device pixel ratio of 2 gives 56 by 56 real pixels, which still take
        // up 28 by 28 when drawn.
        const QPixmap pixmap = CWIcon::pixmap(symbol, 28, tint, 2);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(56, 56));
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2);

        // Some of it is drawn, and what is fully covered is exactly the tint.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int covered = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Pixels on the edge of a shape are partly transparent, and their colour can shift
                // through rounding. Only fully opaque ones can be compared exactly.
                if (pixel.alpha() == 255) {
                    ++covered;
                    EXPECT_EQ(pixel.rgb(), tint.rgb()) << x << "," << y;
                }
            }
        }
        // The limit is low, 20 of 3136 pixels, so thin symbols pass while a blank image fails.
        EXPECT_GT(covered, 20);
        EXPECT_FALSE(CWIcon::icon(symbol, tint).isNull());
    }
}

TEST(SymbolIcons, UnknownOrMalformedNamesDrawNothing)
{
    // Besides an unknown but well-formed name, these cover the empty name, path separators,
    // capitals, spaces, a line break, and dots that are doubled, leading or trailing.
    const char *const names[] = {
        "no.such.symbol", "",       "../icons/xmark", "/etc/passwd", "xmark.svg/..", "Music.Note", "music note",
        "music..note",    ".xmark", "xmark.",         "x\nmark",
    };
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const QString symbol = QString::fromLatin1(name);
        // The path itself must be empty, not a path to a file that does not exist.
        EXPECT_TRUE(CWIcon::filePath(symbol).isEmpty());
        EXPECT_TRUE(CWIcon::pixmap(symbol, 16, Qt::black).isNull());
        EXPECT_TRUE(CWIcon::icon(symbol, Qt::black).isNull());
        QImage target(16, 16, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&target);
        // The return value tells the caller that nothing was drawn, so it can react without
        // checking the name first.
        EXPECT_FALSE(CWIcon::paint(painter, QRectF(0, 0, 16, 16), symbol, Qt::black));
    }
}

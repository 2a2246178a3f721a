/*
 * Turns a payload into a QR bitmap and composes it with a white rounded tile and a centre badge.
 * tile() scales a painter over a new image and passes the result of image() to paintTile(), which
 * draws the background, the code and the badge in that order. A null image is how image() reports
 * that no code could be made, and paintTile() answers it with a drawn symbol. Badge sizes follow
 * the code area's width, while the margin and the corner radius are fixed.
 */
#include "TableCards/QRCodeRenderer.h"

#include <cstring>
#include <memory>

#include <QByteArray>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QtMath>

#include <qrencode.h>

#include "DesignSystem/CWIcon.h"
#include "Profile/AvatarPainter.h"
#include "Profile/HumanAvatarView.h"

namespace {

// Badge proportions, as fractions of the code area's side.
constexpr qreal kPortraitSide = 0.19;
// Padding counts on both sides, so the white circle is 0.19 + 2 × 0.02 = 0.23 of the side and the
// brand mark's square 0.155 + 2 × 0.025 = 0.205.
constexpr qreal kPortraitPadding = 0.02;
constexpr qreal kBrandMarkSide = 0.155;
constexpr qreal kBrandMarkPadding = 0.025;
constexpr qreal kBrandMarkRadius = 0.045;

struct QRcodeDeleter {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

QRectF centred(const QRectF &area, qreal side)
{
    return QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
}

// The image fitted into `target` with its aspect ratio kept.
QRectF fitted(const QImage &image, const QRectF &target)
{
    // A 200 × 100 image in a 40 × 40 target becomes 40 × 20, with 10 left free above and below.
    QSizeF size = image.size();
    size.scale(target.size(), Qt::KeepAspectRatio);
    return QRectF(target.center().x() - size.width() / 2, target.center().y() - size.height() / 2, size.width(),
                  size.height());
}

// Drawn by hand when the symbol's icon file is missing from the resources, so
// the tile never shows up blank: three finder squares and a few modules.
void paintDrawnSymbol(QPainter &painter, const QRectF &area)
{
    // The symbol sits on a grid of 7 × 7 cells; a finder is 3 cells wide, so one starting at cell
    // 4 ends flush with the far edge.
    const qreal unit = area.width() / 7;
    auto cell = [&](qreal column, qreal row, qreal side) {
        return QRectF(area.left() + column * unit, area.top() + row * unit, side * unit, side * unit);
    };
    for (const QPointF corner : {QPointF(0, 0), QPointF(4, 0), QPointF(0, 4)}) {
        QPainterPath finder;
        // Under the odd-even rule the nested squares alternate: the middle one cuts a hole in the
        // outer one and the inner one is filled again, which leaves a ring half a cell thick
        // around a solid centre.
        finder.setFillRule(Qt::OddEvenFill);
        finder.addRect(cell(corner.x(), corner.y(), 3));
        finder.addRect(cell(corner.x() + 0.5, corner.y() + 0.5, 2));
        finder.addRect(cell(corner.x() + 1, corner.y() + 1, 1));
        painter.fillPath(finder, Qt::black);
    }
    for (const QPointF module : {QPointF(4, 4), QPointF(6, 4), QPointF(5, 5), QPointF(4, 6), QPointF(6, 6)})
        painter.fillRect(cell(module.x(), module.y(), 1), Qt::black);
}

// The "qrcode" symbol in black, standing in for a code that cannot be made.
void paintFallbackSymbol(QPainter &painter, const QRectF &area)
{
    if (!CWIcon::paint(painter, area, QStringLiteral("qrcode"), Qt::black))
        paintDrawnSymbol(painter, area);
}

void paintBadge(QPainter &painter, const QRectF &area, const QRCodeRenderer::Badge &badge)
{
    const qreal size = area.width();
    // paintTile() may have turned smoothing off for the code, but the badge picture is scaled and
    // needs it.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    switch (badge.kind) {
    case QRCodeRenderer::Badge::Kind::none:
        return;
    case QRCodeRenderer::Badge::Kind::portrait: {
        painter.setBrush(Qt::white);
        painter.drawEllipse(centred(area, size * (kPortraitSide + 2 * kPortraitPadding)));
        const QRectF portrait = centred(area, size * kPortraitSide);
        if (badge.image.isNull()) {
            AvatarPainter::paintPlaceholderDisc(painter, portrait, nullptr);
            return;
        }
        QPainterPath circle;
        circle.addEllipse(portrait);
        // The circular clip must not outlast the portrait; intersecting keeps the tile's rounded
        // clip in force too.
        painter.save();
        painter.setClipPath(circle, Qt::IntersectClip);
        painter.drawImage(fitted(badge.image, portrait), badge.image);
        painter.restore();
        return;
    }
    case QRCodeRenderer::Badge::Kind::brandMark: {
        const qreal radius = size * kBrandMarkRadius;
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(centred(area, size * (kBrandMarkSide + 2 * kBrandMarkPadding)), radius, radius);
        if (!badge.image.isNull())
            painter.drawImage(fitted(badge.image, centred(area, size * kBrandMarkSide)), badge.image);
        return;
    }
    }
}

} // namespace

QRCodeRenderer::Badge QRCodeRenderer::Badge::djPortrait(const QString &seed)
{
    return portrait(HumanAvatarView::portrait(seed, AvatarEdition::dj));
}

QImage QRCodeRenderer::image(const QString &payload)
{
    const QByteArray bytes = payload.toUtf8();
    // The limit counts UTF-8 bytes, not characters: an "é" takes two of them.
    if (bytes.isEmpty() || bytes.size() > kMaxPayloadBytes)
        return {};
    // Version 0 lets the library pick the smallest symbol that holds the bytes.
    const std::unique_ptr<QRcode, QRcodeDeleter> code(QRcode_encodeData(
        int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0, QR_ECLEVEL_H));
    if (!code || code->width <= 0)
        return {};

    const int width = code->width;
    const int side = width * kModulePixels;
    QImage image(side, side, QImage::Format_Grayscale8);
    for (int row = 0; row < width; ++row) {
        uchar *line = image.scanLine(row * kModulePixels);
        for (int column = 0; column < width; ++column) {
            // Bit 0 of each byte is the module's colour; the others describe its role.
            const uchar value = (code->data[row * width + column] & 1) ? 0 : 255;
            std::memset(line + column * kModulePixels, value, kModulePixels);
        }
        // A module row is built once and copied to its other pixel lines. At one byte per pixel,
        // `side` bytes cover the line without Qt's padding: a code 21 modules wide fills 210 bytes
        // of a 212-byte line.
        for (int copy = 1; copy < kModulePixels; ++copy)
            std::memcpy(image.scanLine(row * kModulePixels + copy), line, size_t(side));
    }
    return image;
}

void QRCodeRenderer::paintTile(QPainter &painter, QPointF origin, qreal size, const QImage &code, const Badge &badge)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);

    const QRectF tileRect(origin, QSizeF(tileSide(size), tileSide(size)));
    QPainterPath shape;
    shape.addRoundedRect(tileRect, kCornerRadius, kCornerRadius);
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.fillPath(shape, Qt::white);

    const QRectF area = tileRect.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (code.isNull()) {
        paintFallbackSymbol(painter, area);
    } else {
        // Sharp module edges at any size.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(area, code);
    }
    paintBadge(painter, area, badge);
    painter.restore();
}

QImage QRCodeRenderer::tile(const QString &payload, qreal size, const Badge &badge, qreal scale)
{
    // Rounded up so that a fractional size does not cut off the edge: a size of 75 at scale 1.5
    // gives 89 × 1.5 = 133.5, hence 134 pixels.
    const int side = qCeil(tileSide(size) * scale);
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.scale(scale, scale);
        paintTile(painter, QPointF(0, 0), size, image(payload), badge);
    }
    // Set after painting, because a painter begun on an image with this ratio would apply it on
    // top of scale() and enlarge the tile twice.
    result.setDevicePixelRatio(scale);
    return result;
}

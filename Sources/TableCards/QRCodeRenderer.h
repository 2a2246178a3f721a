#pragma once

#include <QImage>
#include <QPointF>
#include <QString>

class QPainter;

// QR codes of guest URLs (error correction level H, 8-bit data) and the white
// rounded tile they are shown on, with an optional badge in the centre: the DJ's
// portrait on a white circle or the brand mark on a white rounded square. Level H
// restores up to 30 % of the code words, so the badge never hides the code.
//
// Pure functions of their arguments; any thread (QImage and QPainter on images only).
class QRCodeRenderer {
public:
    QRCodeRenderer() = delete;

    // What sits in the centre of the tile.
    struct Badge {
        enum class Kind { none, portrait, brandMark };
        Kind kind = Kind::none;
        QImage image;

        // A null image shows the person symbol in place of the portrait.
        static Badge portrait(QImage image) { return {Kind::portrait, std::move(image)}; }
        // The DJ's badge: the DJ edition of the seed's portrait, whatever edition the
        // seed itself names; an empty seed still names a portrait.
        static Badge djPortrait(const QString &seed);
        static Badge brandMark(QImage image) { return {Kind::brandMark, std::move(image)}; }
    };

    static constexpr int kModulePixels = 10;
    // The white quiet zone around the code area, and the tile's corner radius.
    static constexpr qreal kMargin = 7;
    static constexpr qreal kCornerRadius = 7;
    // The most bytes a code holds at level H.
    static constexpr int kMaxPayloadBytes = 1273;

    // The code of the payload's UTF-8 bytes, black modules of kModulePixels square
    // on white, without a quiet zone. A null image when no code can hold the
    // payload (longer than kMaxPayloadBytes, or empty).
    static QImage image(const QString &payload);

    // The side of a tile whose code area is `size` across.
    static qreal tileSide(qreal size) { return size + 2 * kMargin; }

    // Draws the tile with its top-left corner at `origin`: the code stretched to
    // `size` without smoothing, or a QR symbol when `code` is null, then the badge.
    static void paintTile(QPainter &painter, QPointF origin, qreal size, const QImage &code, const Badge &badge);

    // The tile of `payload` as an image of tileSide(size) × `scale` pixels
    // (device pixel ratio `scale`), transparent outside the rounded corners.
    static QImage tile(const QString &payload, qreal size, const Badge &badge, qreal scale = 1);
};

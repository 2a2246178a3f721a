/*
 * Draws round avatar pictures: an image or a placeholder icon in a disc, with the same thin border
 * on top. Both disc functions save and restore the painter, so the caller's state survives. The
 * geometry helpers let a view enlarge a disc about its centre and reserve the room for it.
 */
#include "Profile/AvatarPainter.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"

namespace AvatarPainter {
namespace {

constexpr qreal kBorderOpacity = 0.7;

void paintBorder(QPainter &painter, const QRectF &disc, const QWidget *colours)
{
    QColor line = CWColor::of(CWColor::Name::line, colours);
    line.setAlphaF(float(kBorderOpacity));
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    // Half of the 1-wide pen falls on each side of the path, so the inset keeps the line within
    // the disc.
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace

int hoverMargin(qreal side)
{
    // Half the growth, rounded up: at a scale of 1.25 a side of 40 grows by 10, giving 5.
    return int(std::ceil(side * (kHoverScale - 1) / 2));
}

QRectF scaledAboutCentre(const QRectF &rect, qreal scale)
{
    const QSizeF size = rect.size() * scale;
    return QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void paintImageDisc(QPainter &painter, const QRectF &disc, const QImage &image, const QWidget *colours)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(disc);
    painter.setClipPath(circle, Qt::IntersectClip);
    // Takes the largest centred square, so a square disc gets no distortion: a 300x200 image gives
    // side 200 from x 50, y 0.
    const qreal side = std::min(image.width(), image.height());
    const QRectF source((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    painter.drawImage(disc, image, source);
    // Left on, the clip would also cut the border's soft outer edge; restore() brings back the
    // caller's clip.
    painter.setClipping(false);
    paintBorder(painter, disc, colours);
    painter.restore();
}

void paintPlaceholderDisc(QPainter &painter, const QRectF &disc, const QWidget *colours)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CWColor::of(CWColor::Name::raised, colours));
    painter.drawEllipse(disc);
    CWIcon::paint(painter, disc, QStringLiteral("person.crop.circle.fill"), CWColor::of(CWColor::Name::muted, colours));
    paintBorder(painter, disc, colours);
    painter.restore();
}

} // namespace AvatarPainter

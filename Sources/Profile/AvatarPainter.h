#pragma once

#include <QImage>
#include <QRectF>

class QPainter;
class QWidget;

// Drawing shared by the avatar views: a picture filling a circle with its hairline
// border, and the stand-in symbol when there is no picture.
namespace AvatarPainter {

// How much larger an avatar draws while the pointer is over its control.
inline constexpr qreal kHoverScale = 1.025;

// The rim a widget keeps around a disc of `side` so the hover growth is not cut off.
int hoverMargin(qreal side);

// `rect` scaled by `scale` about its centre.
QRectF scaledAboutCentre(const QRectF &rect, qreal scale);

// `image` scaled to fill `disc` (cropped to its centre square), clipped to the
// circle, with a 1-point border in the line colour at 70 % opacity inside the edge.
void paintImageDisc(QPainter &painter, const QRectF &disc, const QImage &image, const QWidget *colours);

// The "person.crop.circle.fill" symbol in the muted colour on a raised disc, framed
// and bordered like a picture.
void paintPlaceholderDisc(QPainter &painter, const QRectF &disc, const QWidget *colours);

} // namespace AvatarPainter

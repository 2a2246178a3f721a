#pragma once

#include <QPainterPath>
#include <QRectF>

// The application's shapes: rounded rectangles with continuous corners and
// capsules.
namespace CWShape {

// The corner radius of buttons, fields and panels.
inline constexpr qreal kCornerRadius = 8;

// A rounded rectangle whose corners ease into the straight edges (curvature
// grows gradually) instead of joining them as quarter circles.
QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius = kCornerRadius);

// A rectangle with fully rounded ends.
QPainterPath capsule(const QRectF &rect);

} // namespace CWShape

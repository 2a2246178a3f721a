#include "DesignSystem/CWShape.h"

#include <algorithm>

namespace CWShape {
namespace {

// A corner starts this many radii from the corner point; the control points
// sit close to the corner so the curve leaves each edge gently. At 1.28/0.34
// the corner's midpoint lies where a circular corner of the same radius has it.
constexpr qreal kReach = 1.28;
constexpr qreal kControl = 0.34;

} // namespace

QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const qreal reach = std::min({radius * kReach, rect.width() / 2, rect.height() / 2});
    if (reach <= 0) {
        path.addRect(rect);
        return path;
    }
    const qreal control = reach * (kControl / kReach);
    const qreal l = rect.left(), r = rect.right(), t = rect.top(), b = rect.bottom();

    path.moveTo(l + reach, t);
    path.lineTo(r - reach, t);
    path.cubicTo(r - control, t, r, t + control, r, t + reach);
    path.lineTo(r, b - reach);
    path.cubicTo(r, b - control, r - control, b, r - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + control, b, l, b - control, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + control, l + control, t, l + reach, t);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF &rect)
{
    QPainterPath path;
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace CWShape

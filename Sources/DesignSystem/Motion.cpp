/*
 * Builds the two easing curves, each from a single cubic Bézier segment.
 */
#include "DesignSystem/Motion.h"

#include <QPointF>

namespace CWMotion {
namespace {

QEasingCurve cubic(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) and must end at (1, 1), where an easing curve completes.
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

QEasingCurve standardCurve()
{
    return cubic({0.22, 1}, {0.36, 1});
}

QEasingCurve stageCurve()
{
    return cubic({0.16, 1}, {0.3, 1});
}

} // namespace CWMotion

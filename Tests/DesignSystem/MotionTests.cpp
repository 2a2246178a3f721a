/*
 * Pins the two motion curves to their exact Bezier control points, then samples them to show that
 * they rise steadily from 0 to 1.
 */
#include <gtest/gtest.h>

#include <QEasingCurve>
#include <QPointF>

#include "DesignSystem/Motion.h"

TEST(TimingCurves, AreCubicBeziersWithTheirControlPoints)
{
    struct Case {
        const char *name;
        QEasingCurve curve;
        QPointF first;
        QPointF second;
    };
    const Case cases[] = {
        {"standard", CWMotion::standardCurve(), {0.22, 1}, {0.36, 1}},
        {"stage", CWMotion::stageCurve(), {0.16, 1}, {0.3, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.curve.type(), QEasingCurve::BezierSpline);
        // For one cubic segment Qt returns three points, the two control points and the end point;
        // the start at (0, 0) is implied. The size check must stop the test before the indexing
        // below.
        const QList<QPointF> points = c.curve.toCubicSpline();
        ASSERT_EQ(points.size(), 3);
        EXPECT_EQ(points[0], c.first);
        EXPECT_EQ(points[1], c.second);
        EXPECT_EQ(points[2], QPointF(1, 1));

        // Starts at 0, ends at 1, and never overshoots or turns back on the way.
        EXPECT_NEAR(c.curve.valueForProgress(0), 0, 1e-6);
        EXPECT_NEAR(c.curve.valueForProgress(1), 1, 1e-6);
        qreal previous = 0;
        for (int i = 1; i <= 100; ++i) {
            const qreal value = c.curve.valueForProgress(i / 100.0);
            EXPECT_GE(value, previous - 1e-9) << i;
            EXPECT_LE(value, 1 + 1e-9) << i;
            previous = value;
        }
    }
}

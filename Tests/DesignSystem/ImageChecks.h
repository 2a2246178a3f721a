/*
 * Gives tests a way to predict a blended colour and compare it with a pixel, with failure messages
 * that show both colours. The functions are inline so several test files can include them.
 */
#pragma once

#include <cmath>
#include <sstream>
#include <string>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

// Pixel checks on rendered widgets.

inline std::string describe(const QColor &color)
{
    std::ostringstream out;
    // HexArgb puts alpha first, so opaque red reads "#ffff0000".
    out << color.name(QColor::HexArgb).toStdString();
    return out.str();
}

// `over` composited with `alpha` onto an opaque `under`, as the painter does.
inline QColor composite(const QColor &over, qreal alpha, const QColor &under)
{
    // Rounds to the nearest value: 200 at 0.5 over 101 is 150.5 and becomes 151.
    auto mix = [alpha](int top, int bottom) { return int(std::lround(top * alpha + bottom * (1 - alpha))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

inline ::testing::AssertionResult colorNear(const QImage &image, QPoint point, const QColor &expected,
                                            int tolerance = 3)
{
    if (!image.rect().contains(point))
        return ::testing::AssertionFailure() << "point outside the image";
    const QColor actual = image.pixelColor(point);
    // The distance is the largest difference in a single channel, so differences of 1, 3 and 2
    // count as 3. Alpha is not compared.
    const int distance = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                                   std::abs(actual.blue() - expected.blue())});
    if (distance <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << point.x() << ", " << point.y() << ") is " << describe(actual)
                                         << ", expected " << describe(expected);
}

/*
 * Computes the outline, centre line and dots of a waving ribbon and draws them.
 * RibbonBand::forSize fixes the strip first, Ribbon::frame then samples across it with the help of
 * sampleCount and smoothedLevel, and paint joins those samples through smoothPath. The frame
 * relies on the margin that forSize leaves around the widest ribbon, and paint should get the same
 * inputs the frame was built from.
 */
#include "DesignSystem/RibbonGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>

#include "DesignSystem/Colors.h"

namespace {

constexpr double kPi = std::numbers::pi;

constexpr qreal kWidthPerHeight = 0.055;
constexpr qreal kWidthCap = 42;
constexpr qreal kBandMargin = 12;

constexpr int kMinSamples = 56;
constexpr int kMaxSamples = 112;
constexpr qreal kSampleSpacing = 12;
constexpr int kDotEvery = 4;
// A multiple of kDotEvery, because accents are picked among the dots: every third dot is one.
constexpr int kAccentEvery = 12;

// At most 30 frames a second playing (ceil of 1000/30), 8 idle.
constexpr std::chrono::milliseconds kPlayingInterval{34};
constexpr std::chrono::milliseconds kIdleInterval{125};

QPen pen(const QColor &color, qreal width)
{
    QPen result(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    result.setMiterLimit(10);
    return result;
}

} // namespace

RibbonBand RibbonBand::forSize(QSizeF size, qreal verticalPosition)
{
    RibbonBand band;
    // A view 600 high at position 0.5 gives a half-thickness of 33, a centre line at 45, a strip
    // 90 high and its top at 255. The cap of 42 takes over from a height of about 764.
    band.maximumWidth = std::min(kWidthPerHeight * size.height(), kWidthCap);
    band.centerY = kBandMargin + band.maximumWidth;
    band.height = 2 * band.centerY;
    band.minY = size.height() * verticalPosition - band.centerY;
    band.isDrawable = size.height() > 1;
    return band;
}

namespace Ribbon {

std::chrono::milliseconds frameInterval(bool isPlaying)
{
    return isPlaying ? kPlayingInterval : kIdleInterval;
}

bool runsTimeline(bool reducedMotion, bool windowActive, bool isPlaying, bool animatesWhenIdle)
{
    // Reduced motion or an inactive window stops the frames even while playing.
    return !reducedMotion && windowActive && (isPlaying || animatesWhenIdle);
}

int sampleCount(qreal width)
{
    // A width of 600 would give 50 samples and is raised to 56; 1000 gives 83; from 1344 on it
    // stays at 112.
    return std::clamp(int(width / kSampleSpacing), kMinSamples, kMaxSamples);
}

double smoothedLevel(const QList<double> &levels, bool isPlaying, double t, double elapsed)
{
    // Without audio to show, a slow sine stands in, keeping the level between 0.027 and 0.063.
    if (!isPlaying || levels.isEmpty())
        return 0.045 + 0.018 * std::sin(0.22 * elapsed + 3.2 * kPi * t);
    const qsizetype count = levels.size();
    const auto centre = qsizetype(std::round(t * double(count - 1)));
    constexpr int weights[] = {1, 2, 3, 4, 3, 2, 1};
    double sum = 0;
    for (int offset = -3; offset <= 3; ++offset) {
        // Past either end the outermost level is repeated, so the weights still sum to 16. At t =
        // 0 with four or more levels, the first one counts 10/16.
        const qsizetype index = std::clamp<qsizetype>(centre + offset, 0, count - 1);
        sum += std::clamp(levels[index], 0.0, 1.0) * weights[offset + 3];
    }
    return sum / 16;
}

RibbonFrame frame(qreal width, const RibbonBand &band, const RibbonInputs &inputs, double elapsed)
{
    RibbonFrame result;
    // An empty frame tells paint to draw nothing.
    if (width <= 1 || !band.isDrawable)
        return result;
    const int count = sampleCount(width);
    result.centre.reserve(count);
    result.upper.reserve(count);
    result.lower.reserve(count);
    result.dots.reserve(count / kDotEvery + 1);

    const double breath = 0.5 + 0.5 * std::sin(0.38 * elapsed);
    const double idleAmplitude = 2.2 + 1.4 * breath;
    const double dotScale = inputs.isPlaying ? 0.85 : 0.35;
    for (int i = 0; i < count; ++i) {
        // The sample count is at least 56, so the divisor is never zero, and the last sample lands
        // exactly on the right edge.
        const double t = double(i) / double(count - 1);
        const double level = smoothedLevel(inputs.levels, inputs.isPlaying, t, elapsed);
        const double phi = kPi * t;
        // Zero at both ends and one in the middle, which tapers the ribbon. The max guards against
        // a sine rounded just below zero, since a fractional power of a negative number is NaN.
        const double envelope = std::pow(std::max(std::sin(phi), 0.0), 0.72);
        // The wave shifts the centre by at most 3 pixels. With the fixed 2.4 added to the
        // half-thickness while playing, that is 5.4 beyond the maximum width, inside the band's
        // margin of 12.
        const double wave = 2.2 * std::sin(2.1 * phi - 0.24 * elapsed) + 0.8 * std::cos(5 * phi + 0.13 * elapsed);
        const double half = inputs.isPlaying ? std::pow(level, 1.18) * band.maximumWidth * envelope + 2.4
                                             : envelope * idleAmplitude + 1.8;
        const double x = t * width;
        const double y = band.centerY + wave;
        result.centre.append(QPointF(x, y));
        result.upper.append(QPointF(x, y - half));
        result.lower.append(QPointF(x, y + half));
        if (i % kDotEvery == 0) {
            // Dots alternate between the edges: samples 0 and 8 sit on the upper one, 4 and 12 on
            // the lower.
            const bool onUpper = (i / kDotEvery) % 2 == 0;
            result.dots.append(
                RibbonDot{QPointF(x, onUpper ? y - half : y + half), level * dotScale + 0.65, i % kAccentEvery == 0});
        }
    }
    return result;
}

QPainterPath smoothPath(const QList<QPointF> &points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype j = 1; j < points.size(); ++j) {
        const QPointF &previous = points[j - 1];
        // Each sample is the control point and each midpoint a joint, so neighbouring curves share
        // a tangent there. The curve passes near the inner samples, not through them.
        path.quadTo(previous, (previous + points[j]) / 2);
    }
    // The last curve stops at a midpoint, half a step short of the end.
    if (points.size() > 1)
        path.lineTo(points.last());
    return path;
}

void paint(QPainter &painter, const RibbonFrame &frame, const RibbonInputs &inputs, const RibbonColors &colors)
{
    if (frame.isEmpty())
        return;
    const bool playing = inputs.isPlaying;
    const double base = inputs.baseOpacity;
    auto factor = [playing, base](double whilePlaying, double idle) { return (playing ? whilePlaying : idle) * base; };

    QPolygonF body;
    body.reserve(frame.upper.size() + frame.lower.size());
    for (const QPointF &point : frame.upper)
        body.append(point);
    // The lower edge is walked backwards so that the polygon runs around the ribbon; in forward
    // order its sides would cross.
    for (qsizetype i = frame.lower.size() - 1; i >= 0; --i)
        body.append(frame.lower[i]);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Dots one by one: far cheaper than one path of many circles, and they do
    // not overlap, so the result is the same.
    for (const bool accent : {true, false}) {
        // One pass per colour sets the brush twice instead of once per dot.
        painter.setBrush(CWColor::withOpacity(accent ? colors.rose : colors.ink, factor(0.72, 0.42)));
        for (const RibbonDot &dot : frame.dots) {
            if (dot.isAccent == accent)
                painter.drawEllipse(dot.center, dot.radius, dot.radius);
        }
    }
    // The body is a faint wash whose edges the two edge strokes cover; blending
    // its antialiased edges costs most of a frame, so it is filled aliased.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(CWColor::withOpacity(colors.marigold, factor(0.055, 0.025)));
    painter.drawPolygon(body, Qt::WindingFill);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);

    painter.setPen(pen(CWColor::withOpacity(colors.marigold, factor(0.62, 0.32)), 0.9));
    painter.drawPath(smoothPath(frame.upper));
    painter.setPen(pen(CWColor::withOpacity(colors.rose, factor(0.34, 0.16)), 0.7));
    painter.drawPath(smoothPath(frame.lower));

    // Qt measures dashes in pen widths: 1.5 on, 7 off at width 0.55.
    constexpr qreal kCentreWidth = 0.55;
    QPen centre = pen(CWColor::withOpacity(colors.ink, 0.16 * base), kCentreWidth);
    // QPen takes the pattern in pen widths, so dividing by the width keeps the dashes at 1.5 and 7
    // units if the width changes.
    centre.setDashPattern({1.5 / kCentreWidth, 7 / kCentreWidth});
    centre.setDashOffset(0);
    painter.setPen(centre);
    painter.drawPath(smoothPath(frame.centre));
    painter.restore();
}

} // namespace Ribbon

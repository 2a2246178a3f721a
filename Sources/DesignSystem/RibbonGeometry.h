#pragma once

#include <chrono>

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

class QPainter;

// The ribbon backdrop as values: what one frame draws follows from the view's
// size, the inputs and the elapsed time alone.

// What the ribbon's user sets.
struct RibbonInputs {
    // Audio levels, left edge to right edge; each read clamped into 0…1.
    QList<double> levels;
    bool isPlaying = false;
    // Multiplies the opacity of everything drawn.
    double baseOpacity = 1;
    // Height fraction of the centre line (0 top, 1 bottom).
    double verticalPosition = 0.5;
    bool animatesWhenIdle = true;
    bool operator==(const RibbonInputs &) const = default;
};

// The horizontal strip the ribbon draws in, from the view's size.
struct RibbonBand {
    qreal maximumWidth = 0; // largest half-thickness the audio can add
    qreal centerY = 0;      // centre line, from the strip's top
    qreal height = 0;
    qreal minY = 0; // strip top, from the view's top
    bool isDrawable = false;

    static RibbonBand forSize(QSizeF size, qreal verticalPosition);
    bool operator==(const RibbonBand &) const = default;
};

struct RibbonDot {
    QPointF center;
    qreal radius = 0;
    bool isAccent = false;
    bool operator==(const RibbonDot &) const = default;
};

// One frame's points, in strip coordinates.
struct RibbonFrame {
    QList<QPointF> centre;
    QList<QPointF> upper;
    QList<QPointF> lower;
    QList<RibbonDot> dots;
    bool isEmpty() const { return centre.isEmpty(); }
};

struct RibbonColors {
    QColor marigold;
    QColor rose;
    QColor ink;
};

namespace Ribbon {

// Frame timing: never faster than this while playing / while idle.
std::chrono::milliseconds frameInterval(bool isPlaying);
// Whether frames tick at all (otherwise the last frame stays on screen).
bool runsTimeline(bool reducedMotion, bool windowActive, bool isPlaying, bool animatesWhenIdle);

// Samples across a strip `width` wide: one per 12 pixels, 56 to 112.
int sampleCount(qreal width);
// The level at horizontal position `t` (0…1) after `elapsed` seconds.
double smoothedLevel(const QList<double> &levels, bool isPlaying, double t, double elapsed);
RibbonFrame frame(qreal width, const RibbonBand &band, const RibbonInputs &inputs, double elapsed);
// Quadratic curves through the midpoints of `points`, ending on the last point.
QPainterPath smoothPath(const QList<QPointF> &points);
// Draws `frame` with the painter's origin at the strip's top-left corner.
void paint(QPainter &painter, const RibbonFrame &frame, const RibbonInputs &inputs, const RibbonColors &colors);

} // namespace Ribbon

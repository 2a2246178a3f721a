/*
 * Draws a playback track with a knob and turns mouse and key input into seek requests. Input never
 * moves the knob itself: it only emits seekRequested(), and the picture changes when setValues()
 * brings in a new position. Mouse and keys both end in request(), which works with flush() and one
 * single-shot timer to space the signals about 33 ms apart.
 */
#include "Audio/CWAudioScrubber.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "DesignSystem/Colors.h"

namespace {

// Keeps m_upperBound above zero, since fraction() and accessibleValueText() divide by it.
constexpr double kMinimumUpperBound = 0.1;
constexpr int kTrackHeight = 4;
constexpr double kKnob = 11;
constexpr int kCoalesceMs = 33;
constexpr double kKeyStep = 0.05;

} // namespace

CWAudioScrubber::CWAudioScrubber(QWidget *parent)
    : QWidget(parent)
    , m_coalesce(this)
{
    setFixedHeight(18);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Playback position"));
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(kCoalesceMs);
    connect(&m_coalesce, &QTimer::timeout, this, &CWAudioScrubber::flush);
    setValues(0, 0);
}

void CWAudioScrubber::setValues(double value, double upperBound)
{
    // A finite value is stored unclamped, even when negative or past the end; fraction() limits it
    // for painting.
    m_value = std::isfinite(value) ? value : 0;
    m_upperBound = std::isfinite(upperBound) ? std::max(upperBound, kMinimumUpperBound) : kMinimumUpperBound;
    setAccessibleDescription(accessibleValueText());
    update();
}

double CWAudioScrubber::fraction() const
{
    return std::clamp(m_value / m_upperBound, 0.0, 1.0);
}

QString CWAudioScrubber::accessibleValueText() const
{
    // The wide clamp keeps the cast to long long in range. Values past the end still show: 12 of
    // 10 reads "120 percent".
    const double percent = std::clamp(m_value / m_upperBound * 100, -1e6, 1e6);
    return QString::number(static_cast<long long>(std::trunc(percent))) + QStringLiteral(" percent");
}

void CWAudioScrubber::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double w = std::max<double>(width(), 1);
    const double p = fraction();
    const double middle = height() / 2.0;
    const QRectF track(0, middle - kTrackHeight / 2.0, w, kTrackHeight);
    painter.setBrush(CWColor::of(CWColor::Name::lifted, this));
    painter.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    painter.setBrush(CWColor::of(CWColor::Name::ink, this));
    if (w * p > 0)
        painter.drawRoundedRect(QRectF(0, track.top(), w * p, kTrackHeight), kTrackHeight / 2.0, kTrackHeight / 2.0);
    // Centres the knob on the end of the filled part but keeps it inside the widget: at width 200
    // its left edge runs from 0 to 189.
    const double knobX = std::max(0.0, std::min(w * p - kKnob / 2, w - kKnob));
    painter.drawEllipse(QRectF(knobX, middle - kKnob / 2, kKnob, kKnob));
}

void CWAudioScrubber::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        requestAt(event->position().x());
}

void CWAudioScrubber::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        requestAt(event->position().x());
}

void CWAudioScrubber::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        requestAt(event->position().x());
}

void CWAudioScrubber::keyPressEvent(QKeyEvent *event)
{
    // Steps count from m_value, so presses repeated before the next setValues() ask for the same
    // target.
    const double step = kKeyStep * m_upperBound;
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)
        request(std::min(m_value + step, m_upperBound));
    else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)
        request(std::max(m_value - step, 0.0));
    else
        QWidget::keyPressEvent(event);
}

void CWAudioScrubber::requestAt(double x)
{
    const double w = std::max<double>(width(), 1);
    // A drag can leave the widget, hence the clamp. At width 200 and bound 120, x = 50 asks for
    // 30.
    request(std::clamp(x / w, 0.0, 1.0) * m_upperBound);
}

// The first request goes out at once; more within the same tick wait for its
// end, and only the last of them is sent.
void CWAudioScrubber::request(double seconds)
{
    if (m_coalesce.isActive()) {
        m_pending = seconds;
        m_hasPending = true;
        return;
    }
    m_coalesce.start();
    Q_EMIT seekRequested(seconds);
}

void CWAudioScrubber::flush()
{
    // With nothing waiting the timer stays stopped, so the next request goes out at once.
    if (!m_hasPending)
        return;
    // Cleared before the emit, so a request made by a connected slot stays pending for the next
    // tick.
    m_hasPending = false;
    m_coalesce.start();
    Q_EMIT seekRequested(m_pending);
}

/*
 * Draws a ribbon strip animated by a timer and by the time since the widget was created. A setter
 * that changes a value stores it and goes through inputsChanged, which starts, retunes or stops
 * the timer and redraws directly only when no timer runs. Each tick records the elapsed time and
 * asks for a repaint of the strip. Painting reads that stored time instead of the clock, so a
 * repaint between ticks shows the same moment. Showing, hiding and window activation also start or
 * stop the timer.
 */
#include "DesignSystem/Components/AudioReactiveParticleField.h"

#include <cmath>

#include <QEvent>
#include <QPainter>

#include "DesignSystem/Colors.h"

namespace {
// Strokes and antialiasing reach a little past the strip.
constexpr int kRepaintMargin = 2;
} // namespace

AudioReactiveParticleField::AudioReactiveParticleField(QWidget *parent)
    : AudioReactiveParticleField(RibbonInputs(), false, parent)
{}

AudioReactiveParticleField::AudioReactiveParticleField(const RibbonInputs &inputs, bool reducedMotion, QWidget *parent)
    : QWidget(parent)
    , m_inputs(inputs)
    , m_reducedMotion(reducedMotion)
{
    // The clock keeps running while the timer is stopped, so after a pause the ribbon jumps to the
    // time that has really passed instead of resuming where it stood.
    m_clock.start();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AudioReactiveParticleField::tick);
}

void AudioReactiveParticleField::setInputs(const RibbonInputs &inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    inputsChanged();
}

void AudioReactiveParticleField::setLevels(const QList<double> &levels)
{
    if (levels == m_inputs.levels)
        return;
    m_inputs.levels = levels;
    inputsChanged();
}

void AudioReactiveParticleField::setPlaying(bool isPlaying)
{
    if (isPlaying == m_inputs.isPlaying)
        return;
    m_inputs.isPlaying = isPlaying;
    inputsChanged();
}

void AudioReactiveParticleField::setBaseOpacity(double baseOpacity)
{
    if (baseOpacity == m_inputs.baseOpacity)
        return;
    m_inputs.baseOpacity = baseOpacity;
    inputsChanged();
}

void AudioReactiveParticleField::setVerticalPosition(double verticalPosition)
{
    if (verticalPosition == m_inputs.verticalPosition)
        return;
    m_inputs.verticalPosition = verticalPosition;
    // bandRect() knows only the new position, so repainting that alone would leave the old ribbon
    // on screen.
    update(); // the strip moves: both places repaint
    inputsChanged();
}

void AudioReactiveParticleField::setAnimatesWhenIdle(bool animatesWhenIdle)
{
    if (animatesWhenIdle == m_inputs.animatesWhenIdle)
        return;
    m_inputs.animatesWhenIdle = animatesWhenIdle;
    inputsChanged();
}

void AudioReactiveParticleField::setReducedMotion(bool reduced)
{
    if (reduced == m_reducedMotion)
        return;
    m_reducedMotion = reduced;
    // The still frame stands at time zero, and the reset keeps frameElapsed() in step with what
    // paintEvent draws. When motion returns, the next tick reads the clock again.
    if (reduced)
        m_frameElapsed = 0;
    inputsChanged();
}

void AudioReactiveParticleField::inputsChanged()
{
    updateTimeline();
    // A running timeline draws the new inputs at its next frame; a still or
    // paused one redraws now, at the time it stands at.
    if (!m_timer.isActive())
        update(bandRect());
}

QRect AudioReactiveParticleField::bandRect() const
{
    const RibbonBand band = RibbonBand::forSize(QSizeF(size()), m_inputs.verticalPosition);
    // The extra row covers a fractional start: a band from 10.9 with height 20 ends at 30.9, so
    // rows 10 to 30 are needed, which is 21 and not 20. The margin then widens this to rows 8 to
    // 32.
    return QRect(0, int(std::floor(band.minY)), width(), int(std::ceil(band.height)) + 1)
        .adjusted(0, -kRepaintMargin, 0, kRepaintMargin);
}

void AudioReactiveParticleField::updateTimeline()
{
    const bool active = isVisible() && window()->isActiveWindow();
    if (!Ribbon::runsTimeline(m_reducedMotion, active, m_inputs.isPlaying, m_inputs.animatesWhenIdle)) {
        m_timer.stop();
        return;
    }
    const int interval = int(Ribbon::frameInterval(m_inputs.isPlaying).count());
    // Frequent level changes come through here, and restarting a timer that already has the right
    // interval would shift its rhythm and add a frame for each change.
    if (m_timer.isActive() && m_timer.interval() == interval)
        return;
    m_timer.start(interval);
    // Draws at once, so a start or a change of rate does not wait a full interval for its first
    // frame.
    tick();
}

void AudioReactiveParticleField::tick()
{
    m_frameElapsed = std::max(0.0, double(m_clock.nsecsElapsed()) / 1e9);
    update(bandRect());
}

bool AudioReactiveParticleField::event(QEvent *event)
{
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
        updateTimeline();
        break;
    default:
        break;
    }
    return result;
}

void AudioReactiveParticleField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimeline();
}

void AudioReactiveParticleField::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

void AudioReactiveParticleField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The strip's place depends on the widget's size, so the whole widget repaints to clear the
    // old strip too.
    update();
}

void AudioReactiveParticleField::paintEvent(QPaintEvent *)
{
    const RibbonBand band = RibbonBand::forSize(QSizeF(size()), m_inputs.verticalPosition);
    const double elapsed = m_reducedMotion ? 0.0 : m_frameElapsed;
    const RibbonFrame frame = Ribbon::frame(width(), band, m_inputs, elapsed);
    if (frame.isEmpty())
        return;
    const RibbonColors colors{CWColor::of(CWColor::Name::marigold, this), CWColor::of(CWColor::Name::rose, this),
                              CWColor::of(CWColor::Name::ink, this)};
    QPainter painter(this);
    // The frame is laid out from the top of the band, so the painter's origin moves there.
    painter.translate(0, band.minY);
    Ribbon::paint(painter, frame, m_inputs, colors);
}

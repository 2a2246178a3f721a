/*
 * Draws a spinning arc whose timer runs only between show and hide, so a hidden indicator costs no
 * ticks.
 */
#include "DesignSystem/Components/CWBusyIndicator.h"

#include <QPainter>

#include "DesignSystem/Colors.h"

CWBusyIndicator::CWBusyIndicator(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(16, 16);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 50 ms make a turn in about 0.6 seconds.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void CWBusyIndicator::showEvent(QShowEvent *)
{
    m_timer.start();
}

void CWBusyIndicator::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void CWBusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(CWColor::of(CWColor::Name::muted, this), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the negated start angle
    // turns clockwise.
    painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
}

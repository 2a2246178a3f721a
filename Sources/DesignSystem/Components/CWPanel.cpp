/*
 * Paints a rounded box in a palette colour with an optional outline. Setters store a value and ask
 * for a repaint, and paintEvent() looks the colours up each time.
 */
#include "DesignSystem/Components/CWPanel.h"

#include <QPainter>
#include <QPainterPath>

CWPanel::CWPanel(qreal radius, CWColor::Name fill, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(fill)
{}

void CWPanel::setFillOpacity(qreal opacity)
{
    m_fillOpacity = opacity;
    update();
}

void CWPanel::setOutline(std::optional<CWColor::Name> outline)
{
    m_outline = outline;
    update();
}

void CWPanel::setHairlineInset(bool inset)
{
    m_hairlineInset = inset;
    update();
}

void CWPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor fill = CWColor::withOpacity(CWColor::of(m_fill, this), m_fillOpacity);
    // Square corners without an outline need no path or smoothing.
    if (m_radius <= 0 && !m_outline) {
        painter.fillRect(rect(), fill);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // In a box 100 wide the path runs from 0.5 to 99.5, so a 1-pixel pen covers 0 to 1 and 99 to
    // 100 and stays inside the widget.
    const qreal inset = m_outline || m_hairlineInset ? 0.5 : 0;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
    painter.fillPath(path, fill);
    if (m_outline) {
        painter.setPen(QPen(CWColor::of(*m_outline, this), 1));
        painter.drawPath(path);
    }
}

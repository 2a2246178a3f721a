/*
 * Draws a separator by filling its whole one-pixel-high area, looking the colour up at each paint.
 */
#include "DesignSystem/Components/CWDivider.h"

#include <QPainter>

#include "DesignSystem/Colors.h"

CWDivider::CWDivider(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CWDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), CWColor::of(CWColor::Name::lineSoft, this));
}

/*
 * Paints a small capsule with an optional symbol and a title, in accent colours when prominent and
 * muted ones otherwise. The setters renew the size hint and repaint. sizeHint() adds up the same
 * padding, symbol and spacing that paintEvent() steps through, so the two must change together.
 */
#include "DesignSystem/Components/CWStatusLabel.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/CWShape.h"
#include "DesignSystem/Colors.h"

namespace {

constexpr int kHeight = 24;
constexpr qreal kPadding = 9;
constexpr qreal kSymbolSide = 11;
constexpr qreal kSymbolSpacing = 4;
constexpr qreal kProminentStrokeOpacity = 0.7;

QFont labelFont()
{
    return CWFont::font(11, QFont::DemiBold);
}

} // namespace

CWStatusLabel::CWStatusLabel(const QString &title, const QString &systemImage, bool isProminent, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_systemImage(systemImage)
    , m_prominent(isProminent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CWStatusLabel::setTitle(const QString &title)
{
    m_title = title;
    // Title and symbol both count towards the hinted width, so a layout has to be told when either
    // changes.
    updateGeometry();
    update();
}

void CWStatusLabel::setSystemImage(const QString &systemImage)
{
    m_systemImage = systemImage;
    updateGeometry();
    update();
}

QSize CWStatusLabel::sizeHint() const
{
    qreal width = 2 * kPadding + QFontMetricsF(labelFont()).horizontalAdvance(m_title);
    // A title 50 wide with a symbol gives 18 + 50 + 11 + 4 = 83. Without a title the gap after the
    // symbol is left out as well.
    if (!m_systemImage.isEmpty())
        width += kSymbolSide + (m_title.isEmpty() ? 0 : kSymbolSpacing);
    return {int(std::ceil(width)), kHeight};
}

QSize CWStatusLabel::minimumSizeHint() const
{
    // Room for the padding and the symbol alone: 2 * 9 + 11 = 29.
    return {int(2 * kPadding + kSymbolSide), kHeight};
}

void CWStatusLabel::paintEvent(QPaintEvent *)
{
    using CWColor::Name;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // Half a pixel inside the bounds, so that the 1-pixel stroke centred on this edge is not cut
    // off by the widget.
    const QPainterPath capsule = CWShape::capsule(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.fillPath(capsule, CWColor::of(m_prominent ? Name::marigoldWash : Name::raised, this));
    const QColor stroke = m_prominent
                              ? CWColor::withOpacity(CWColor::of(Name::marigoldDim, this), kProminentStrokeOpacity)
                              : CWColor::of(Name::line, this);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(capsule);

    const QColor foreground = CWColor::of(m_prominent ? Name::marigold : Name::muted, this);
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    qreal x = kPadding;
    const qreal right = bounds.width() - kPadding;
    if (!m_systemImage.isEmpty()) {
        CWIcon::paint(painter, QRectF(x, (bounds.height() - kSymbolSide) / 2, kSymbolSide, kSymbolSide), m_systemImage,
                      foreground);
        // With a symbol the title starts at 9 + 11 + 4 = 24, without one at 9.
        x += kSymbolSide + kSymbolSpacing;
    }
    // The room drops below zero in a very narrow label, so it is held at zero before eliding.
    const QString shown = metrics.elidedText(m_title, Qt::ElideRight, std::max<qreal>(0, right - x));
    painter.setFont(font);
    painter.setPen(foreground);
    // One pixel wider than the room used for eliding, which leaves the shortened text a little
    // slack.
    const QRectF textRect(x, 0, right - x + 1, bounds.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

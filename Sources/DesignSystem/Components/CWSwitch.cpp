/*
 * Paints a two-state button by hand and leaves toggling, input and the label string to
 * QAbstractButton. Each paint reads the checked, enabled and text state afresh, so nothing is
 * stored here. The size hint and the painting share the track and gap constants, which keeps the
 * label clear of the track at the hinted width.
 */
#include "DesignSystem/Components/CWSwitch.h"

#include <QPainter>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"

namespace {

using CWColor::Name;

constexpr int kTrackWidth = 36;
constexpr int kTrackHeight = 20;
constexpr int kLabelGap = 12;

} // namespace

CWSwitch::CWSwitch(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(CWFont::font(13, QFont::Medium));
}

QSize CWSwitch::sizeHint() const
{
    return QSize(fontMetrics().horizontalAdvance(text()) + kLabelGap + kTrackWidth, 24);
}

void CWSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    painter.setPen(CWColor::of(Name::ink, this));
    painter.drawText(rect().adjusted(0, 0, -kTrackWidth - kLabelGap, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    // Flush with the right edge and centred vertically: at the hinted height of 24 the track
    // starts 2 pixels down.
    const QRectF track(width() - kTrackWidth, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    painter.setPen(isChecked() ? Qt::NoPen : QPen(CWColor::of(Name::line, this), 1));
    painter.setBrush(isChecked() ? CWColor::of(Name::marigold, this) : CWColor::of(Name::sunken, this));
    painter.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    // The knob is 16 pixels wide with a 2 pixel inset, so it starts 2 pixels into the track when
    // off and 18 when on.
    const qreal knob = kTrackHeight - 4;
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? CWColor::of(Name::base, this) : CWColor::of(Name::muted, this));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

/*
 * Draws a round button in a card's corner and turns a click into one export followed by a menu.
 * The click starts share(), which holds m_exporting while the JPEG is written, then emits
 * exported() and opens the menu on success. Hover events only change the circle's fill, through
 * setHovering().
 */
#include "TableCards/TableCardShareButton.h"

#include <QPainter>

#include "DesignSystem/CWIcon.h"
#include "DesignSystem/PlainText.h"
#include "Platform/ShareMenu.h"
#include "TableCards/TableCardSharing.h"
#include "TableCards/TableCardView.h"

namespace {

QColor rgb(qreal r, qreal g, qreal b, qreal alpha = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}

} // namespace

TableCardShareButton::TableCardShareButton(TableCardView *card)
    : QAbstractButton(card)
    , m_card(card)
{
    setObjectName(QStringLiteral("shareButton"));
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setToolTip(CWText::toolTip(QStringLiteral("Share as image (copy, save, open with…)")));
    setAccessibleName(QStringLiteral("Share ") + card->cardLabel() + QStringLiteral(" QR code"));
    // Measured back from the card's far edges: 220 - 8 - 24 puts the left side at 188, and 278 - 8
    // - 24 puts the top at 246.
    move(TableCardView::kWidth - kInset - kSide, TableCardView::kHeight - kInset - kSide);
    connect(this, &QAbstractButton::clicked, this, [this] { share(); });
}

QColor TableCardShareButton::glyphFill(bool booth, bool hovering)
{
    if (booth)
        return rgb(1, 1, 1, hovering ? 0.28 : 0.16);
    return rgb(0.55, 0.38, 0.15, hovering ? 0.22 : 0.12);
}

QCoro::Task<> TableCardShareButton::share()
{
    // A second click while the first export runs would only write the same file again.
    if (m_exporting)
        co_return;
    m_exporting = true;
    // The button can be deleted during the co_await, so after resuming no member may be touched
    // until self has been checked.
    QPointer<TableCardShareButton> self(this);
    const std::optional<QString> path = co_await TableCardSharing::exportJPEG(*m_card);
    if (!self)
        co_return;
    // Cleared on the failure path too, so a failed export can be tried again with another click.
    m_exporting = false;
    Q_EMIT exported(path.value_or(QString()));
    if (!path)
        co_return;
    if (m_menu)
        m_menu->close();
    m_menu = ShareMenu::popUp(*path, this);
}

void TableCardShareButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glyphFill(m_card->isBooth(), m_hovering));
    painter.drawEllipse(QRectF(0, 0, kSide, kSide));
    const QColor glyph = m_card->isBooth() ? QColor(Qt::white) : rgb(0.45, 0.31, 0.13);
    const qreal side = 12;
    // (24 - 12) / 2 centres the glyph at 6 on both axes; the extra 0.5 lifts its top to 5.5.
    CWIcon::paint(painter, QRectF((kSide - side) / 2, (kSide - side) / 2 - 0.5, side, side),
                  QStringLiteral("square.and.arrow.up"), glyph);
}

void TableCardShareButton::enterEvent(QEnterEvent *event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void TableCardShareButton::leaveEvent(QEvent *event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void TableCardShareButton::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}

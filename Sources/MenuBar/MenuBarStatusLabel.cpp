/*
 * Paints the tray icon, words its tooltip and tells its listeners when either needs fetching
 * again. A change of the hub's list is reduced to its request count, and changed() goes out only
 * if that count differs from the last one announced. icon() and toolTip() ask the hub afresh each
 * time, so they don't depend on the remembered count.
 */
#include "MenuBar/MenuBarStatusLabel.h"

#include <utility>

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "Console/LiveRequestsHub.h"

namespace {

constexpr int kIconSide = 64;
const QColor kInk(0xE8, 0xB8, 0x4B); // marigold: readable on light and dark panels

// Three list lines and a note, drawn for the tray at 64 px.
void drawSymbol(QPainter &painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(kInk);
    painter.drawRoundedRect(QRectF(6, 12, 30, 6), 3, 3);
    painter.drawRoundedRect(QRectF(6, 26, 30, 6), 3, 3);
    painter.drawRoundedRect(QRectF(6, 40, 18, 6), 3, 3);
    painter.drawEllipse(QRectF(30, 42, 16, 13));
    painter.drawRect(QRectF(42, 10, 5, 38));
    QPainterPath flag;
    flag.moveTo(42, 10);
    flag.lineTo(58, 16);
    flag.lineTo(58, 24);
    flag.lineTo(42, 18);
    flag.closeSubpath();
    painter.drawPath(flag);
}

} // namespace

MenuBarStatusLabel::MenuBarStatusLabel(LiveRequestsHub *hub, QObject *parent)
    : QObject(parent)
    , m_hub(hub)
{
    // Redrawn only when the number moves: feeds change their lists far more often.
    connect(m_hub, &LiveRequestsHub::requestsChanged, this, [this] {
        const int count = m_hub->requestCount();
        // The new count is stored before changed() goes out. The stored count starts at 0, so a
        // first list without requests announces nothing.
        if (std::exchange(m_shownCount, count) != count)
            Q_EMIT changed();
    });
}

void MenuBarStatusLabel::shown()
{
    // The exchange returns the old flag, so later calls stop here and the hub is started once.
    if (std::exchange(m_started, true))
        return;
    m_hub->start();
}

QIcon MenuBarStatusLabel::icon() const
{
    return iconFor(m_hub->requestCount());
}

QString MenuBarStatusLabel::toolTip() const
{
    return toolTipFor(m_hub->requestCount());
}

QString MenuBarStatusLabel::toolTipFor(int count)
{
    return count == 1 ? tr("Cratewise, 1 request") : tr("Cratewise, %1 requests").arg(count);
}

QIcon MenuBarStatusLabel::iconFor(int count)
{
    QPixmap pixmap(kIconSide, kIconSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    drawSymbol(painter);
    if (count > 0) {
        // 99 is still drawn as a number; from 100 on the text is "99+", which takes the smaller
        // font below to fit.
        const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
        // Spans x 26 to 64 and y 0 to 28, over the note's upper part; radius 14 is half the height
        // and rounds the ends fully.
        const QRectF badge(kIconSide - 38, 0, 38, 28);
        // The pen is still off from drawSymbol, so the badge gets no outline; the text needs one
        // and sets it below.
        painter.setBrush(QColor(0xB9, 0x96, 0xBC));
        painter.drawRoundedRect(badge, 14, 14);
        QFont font = painter.font();
        font.setPixelSize(text.size() > 2 ? 14 : 20);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0x15, 0x15, 0x13));
        painter.drawText(badge, Qt::AlignCenter, text);
    }
    // Painting has to end before the icon takes the pixmap.
    painter.end();
    return QIcon(pixmap);
}

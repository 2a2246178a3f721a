/*
 * Paints the application's icon, or a drawn tile when there is none, and repaints when that icon
 * changes. Change events arrive either at the mark itself or at its window, which it watches
 * through an event filter. The watched window is looked up again after a reparent and on each
 * show.
 */
#include "DesignSystem/Components/CWBrandMark.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>

#include "DesignSystem/CWIcon.h"
#include "DesignSystem/CWShape.h"
#include "DesignSystem/Colors.h"

CWBrandMark::CWBrandMark(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    watchWindow();
}

namespace {

bool isIconChange(const QEvent *event)
{
    return event->type() == QEvent::ApplicationWindowIconChange || event->type() == QEvent::WindowIconChange;
}

} // namespace

bool CWBrandMark::event(QEvent *event)
{
    if (isIconChange(event))
        update();
    // Its window is known for sure only once it is in the widget tree it shows in.
    else if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchWindow();
    return QWidget::event(event);
}

bool CWBrandMark::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && isIconChange(event))
        update();
    return QWidget::eventFilter(watched, event);
}

void CWBrandMark::watchWindow()
{
    QWidget *top = window();
    if (top == m_window)
        return;
    // Without this, a mark moved to another window would still react to its former one. The
    // pointer is null if that window is gone.
    if (m_window)
        m_window->removeEventFilter(this);
    // A mark that is its own window gets the change in event(), so it needs no filter on itself.
    m_window = top == this ? nullptr : top;
    if (m_window)
        m_window->installEventFilter(this);
}

void CWBrandMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF bounds(rect());
    const QIcon appIcon = QGuiApplication::windowIcon();
    if (!appIcon.isNull()) {
        const qreal ratio = devicePixelRatioF();
        const QPixmap image = appIcon.pixmap(QSize(m_size, m_size), ratio);
        // The source is given in the pixmap's real pixels: a mark of 40 at ratio 2 can draw 80 by
        // 80 pixels into 40 by 40. A smaller pixmap is scaled up to fill.
        painter.drawPixmap(bounds, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
        return;
    }
    painter.fillPath(CWShape::continuousRoundedRect(bounds, m_size * 0.225),
                     CWColor::of(CWColor::Name::marigoldWash, this));
    const qreal inset = m_size * 0.22;
    CWIcon::paint(painter, bounds.adjusted(inset, inset, -inset, -inset), QStringLiteral("music.note.list"),
                  CWColor::of(CWColor::Name::marigold, this));
}

#include "Desktop/WindowEdge.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>

#include "DesignSystem/Colors.h"

WindowEdge::WindowEdge(QWidget *window)
    : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
}

bool WindowEdge::framesAreDrawnByTheApp()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

bool WindowEdge::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            break;
        case QEvent::Show:
        case QEvent::ChildAdded:
            raise();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WindowEdge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(CWColor::of(CWColor::Name::line, this));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

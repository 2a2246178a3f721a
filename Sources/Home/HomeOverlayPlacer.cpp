#include "Home/HomeOverlayPlacer.h"

#include <QEvent>
#include <QWidget>

namespace {

constexpr int kOrbMargin = 18;

} // namespace

HomeOverlayPlacer::HomeOverlayPlacer(QWidget *home, QWidget *ribbon, QWidget *orb)
    : QObject(home)
    , m_home(home)
    , m_ribbon(ribbon)
    , m_orb(orb)
{
    home->installEventFilter(this);
}

bool HomeOverlayPlacer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        m_ribbon->setGeometry(m_home->rect());
        m_ribbon->lower();
        // The orb keeps the fixed width the home gave it, and is as tall as it asks.
        const int height = m_orb->sizeHint().height();
        m_orb->setGeometry(kOrbMargin, m_home->height() - kOrbMargin - height, m_orb->width(), height);
        m_orb->raise();
    }
    return QObject::eventFilter(watched, event);
}

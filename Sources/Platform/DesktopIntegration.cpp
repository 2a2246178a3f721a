#include "Platform/DesktopIntegration.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

DesktopIntegration::DesktopIntegration(QObject *parent) : QObject(parent) {}

DesktopIntegration::~DesktopIntegration()
{
    delete m_panel.data();
    delete m_trayMenu;
}

bool DesktopIntegration::hasTray() const
{
    return m_tray && m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void DesktopIntegration::showTrayItem(const QIcon &icon, const QString &toolTip, QWidget *panel)
{
    delete m_panel.data();
    m_panel = panel;
    if (m_panel)
        m_panel->setWindowFlags(Qt::Popup);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;

    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        m_trayMenu = new QMenu;
        m_trayMenu->addAction(tr("Open Cratewise"), this, &DesktopIntegration::openMainWindowRequested);
        m_trayMenu->addSeparator();
        m_trayMenu->addAction(tr("Quit Cratewise"), this, &DesktopIntegration::quitRequested);
        m_tray->setContextMenu(m_trayMenu);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                togglePanel();
        });
    }
    m_tray->setIcon(icon);
    m_tray->setToolTip(toolTip);
    m_tray->show();
}

void DesktopIntegration::setTrayIcon(const QIcon &icon)
{
    if (m_tray)
        m_tray->setIcon(icon);
}

void DesktopIntegration::setTrayToolTip(const QString &toolTip)
{
    if (m_tray)
        m_tray->setToolTip(toolTip);
}

void DesktopIntegration::setPresence(Presence presence)
{
    if (presence == Presence::trayOnly && !hasTray())
        Q_EMIT quitRequested();
}

void DesktopIntegration::bringForward(QWidget *window)
{
    if (!window)
        return;
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

void DesktopIntegration::togglePanel()
{
    if (!m_panel)
        return;
    if (m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    m_panel->adjustSize();
    // Under the tray item when the desktop says where it is, else at the pointer;
    // kept inside the screen either way.
    const QRect item = m_tray ? m_tray->geometry() : QRect();
    const QPoint anchor = item.isValid() ? item.bottomLeft() : QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(anchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor, m_panel->size());
    QRect frame(anchor, m_panel->size());
    if (frame.bottom() > area.bottom())
        frame.moveBottom((item.isValid() ? item.top() : anchor.y()) - 1);
    frame.moveLeft(qBound(area.left(), frame.left(), qMax(area.left(), area.right() - frame.width())));
    frame.moveTop(qMax(area.top(), frame.top()));
    m_panel->move(frame.topLeft());
    m_panel->show();
    m_panel->activateWindow();
}

#include "Desktop/DesktopIntegration.h"

#include <QCursor>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include "DesignSystem/Colors.h"
#include "Platform/ColorSchemeSetting.h"
#include "Desktop/WindowEdge.h"

namespace {

// A click on the tray item that closed the window-style panel arrives this soon after.
constexpr qint64 kReopenGuardMs = 400;

Appearance appearanceFor(ColorSchemeSetting::Scheme scheme)
{
    return scheme == ColorSchemeSetting::Scheme::light ? Appearance::light : Appearance::dark;
}

Qt::WindowFlags flagsFor(DesktopIntegration::PanelStyle style)
{
    return style == DesktopIntegration::PanelStyle::popup ? Qt::WindowFlags(Qt::Popup)
                                                          : Qt::Window | Qt::FramelessWindowHint;
}

} // namespace

DesktopIntegration::DesktopIntegration(QObject *parent)
    : DesktopIntegration(new ColorSchemeSetting(QDBusConnection::sessionBus()), parent)
{}

DesktopIntegration::DesktopIntegration(ColorSchemeSetting *colorScheme, QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::sessionBus())
    , m_colorScheme(colorScheme)
    , m_panelStyle(defaultPanelStyle())
{
    m_colorScheme->setParent(this);
    CWColor::setSystemAppearance(appearanceFor(m_colorScheme->scheme()));
    connect(m_colorScheme, &ColorSchemeSetting::schemeChanged, this,
            [](ColorSchemeSetting::Scheme scheme) { CWColor::setSystemAppearance(appearanceFor(scheme)); });

    const QString service = QString::fromLatin1(kWatcherService);
    auto *watcher = new QDBusServiceWatcher(
        service, m_bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &DesktopIntegration::lookForTrayHost);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        ++m_hostGeneration;
        setHostReady(false);
    });
    m_bus.connect(service, QString::fromLatin1(kWatcherPath), QString::fromLatin1(kWatcherInterface),
                  QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(onHostRegistered()));
    lookForTrayHost();

    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &DesktopIntegration::onFocusWindowChanged);
}

DesktopIntegration::~DesktopIntegration()
{
    delete m_panel.data();
    delete m_trayMenu;
}

void DesktopIntegration::lookForTrayHost()
{
    // One call answers both questions: is there a watcher, and does it have a host.
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QString::fromLatin1(kWatcherInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
    const quint64 generation = ++m_hostGeneration;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, generation](QDBusPendingCallWatcher *finished) { onHostAnswer(finished, generation); });
}

void DesktopIntegration::onHostAnswer(QDBusPendingCallWatcher *watcher, quint64 generation)
{
    watcher->deleteLater();
    // A later look (or the watcher leaving) has the newer answer.
    if (generation != m_hostGeneration)
        return;
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    const QVariant value = reply.isError() ? QVariant() : reply.value().variant();
    setHostReady(value.metaType() == QMetaType::fromType<bool>() && value.toBool());
    if (!std::exchange(m_hostChecked, true))
        Q_EMIT trayHostChecked();
}

void DesktopIntegration::onHostRegistered()
{
    // A watcher that had no host yet has one now.
    lookForTrayHost();
}

void DesktopIntegration::setHostReady(bool ready)
{
    m_hostReady = ready;
    updateTray();
}

bool DesktopIntegration::hasTray() const
{
    return m_hostReady && m_tray && m_tray->isVisible();
}

bool DesktopIntegration::isPanelOfferedInMenus() const
{
    return m_panel && !hasTray();
}

void DesktopIntegration::showTrayItem(const QIcon &icon, const QString &toolTip, QWidget *panel)
{
    if (panel != m_panel) {
        delete m_panel.data();
        m_panel = panel;
        if (m_panel) {
            applyPanelStyle();
            CWColor::followSystemAppearance(m_panel);
            m_panel->installEventFilter(this);
        }
    }
    m_icon = icon;
    m_toolTip = toolTip;
    m_trayWanted = true;
    updateTray();
}

void DesktopIntegration::updateTray()
{
    // The watcher says a host is there, but Qt asks it in a way of its own and may
    // find none (a watcher that does not describe its properties): then Qt would show
    // no item, and there is no tray.
    if (m_trayWanted && m_hostReady && (m_tray || QSystemTrayIcon::isSystemTrayAvailable())) {
        if (!m_tray) {
            m_tray = new QSystemTrayIcon(this);
            m_trayMenu = new QMenu;
            // Some hosts only ever show the menu, so the panel is in it too.
            m_trayMenu->addAction(tr("Show Requests"), this, &DesktopIntegration::showPanel);
            m_trayMenu->addAction(tr("Open Cratewise"), this, &DesktopIntegration::openMainWindowRequested);
            m_trayMenu->addSeparator();
            m_trayMenu->addAction(tr("Quit Cratewise"), this, &DesktopIntegration::quitRequested);
            m_tray->setContextMenu(m_trayMenu);
            connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    togglePanel();
            });
        }
        m_tray->setIcon(m_icon);
        m_tray->setToolTip(m_toolTip);
        m_tray->show();
    }
    const bool offered = isPanelOfferedInMenus();
    if (offered != std::exchange(m_panelOffered, offered))
        Q_EMIT panelOfferedInMenusChanged(offered);
}

void DesktopIntegration::setTrayIcon(const QIcon &icon)
{
    m_icon = icon;
    if (m_tray)
        m_tray->setIcon(icon);
}

void DesktopIntegration::setTrayToolTip(const QString &toolTip)
{
    m_toolTip = toolTip;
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

DesktopIntegration::PanelStyle DesktopIntegration::defaultPanelStyle()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"), Qt::CaseInsensitive)
               ? PanelStyle::window
               : PanelStyle::popup;
}

void DesktopIntegration::setPanelStyle(PanelStyle style)
{
    if (style == m_panelStyle)
        return;
    m_panelStyle = style;
    applyPanelStyle();
}

void DesktopIntegration::applyPanelStyle()
{
    if (!m_panel)
        return;
    const bool visible = m_panel->isVisible();
    setPanelParent(nullptr);
    m_panel->setWindowFlags(flagsFor(m_panelStyle));
    if (m_panelStyle == PanelStyle::window) {
        if (!m_panelEdge)
            m_panelEdge = new WindowEdge(m_panel);
        m_panelEdge->show();
    } else if (m_panelEdge) {
        m_panelEdge->hide();
    }
    if (visible)
        showPanel();
}

void DesktopIntegration::setPanelParent(QWidget *window)
{
    if (m_panelHangs == (window != nullptr) && m_panelParent == window)
        return;
    // Shown one way, the panel goes before it shows the other way.
    hidePanel();
    if (m_panelParent) {
        m_panelParent->removeEventFilter(this);
        if (QWindow *handle = m_panelParent->windowHandle())
            handle->removeEventFilter(this);
    }
    m_panelParent = window;
    m_panelHangs = window != nullptr;
    if (!m_panelHangs) {
        m_panel->setParent(nullptr, flagsFor(m_panelStyle));
        // The window it hung from may keep its native window across the change.
        if (QWindow *handle = m_panel->windowHandle())
            handle->setTransientParent(nullptr);
        return;
    }
    // A tool window of that window, not a popup: a popup there ends as a drag from
    // a row starts. The compositor keeps it with its transient parent, and the
    // window's own shortcuts still work while the panel has the keyboard.
    m_panel->setParent(window, Qt::Tool | Qt::FramelessWindowHint);
    m_panel->winId();
    window->winId();
    m_panel->windowHandle()->setTransientParent(window->windowHandle());
    window->installEventFilter(this);
    // A compositor may keep the keyboard with the panel on a click in its window.
    window->windowHandle()->installEventFilter(this);
}

void DesktopIntegration::togglePanel()
{
    if (!m_panel)
        return;
    if (m_panel->isVisible()) {
        hidePanel();
        return;
    }
    if (m_closedOnFocusLoss.isValid() && m_closedOnFocusLoss.elapsed() < kReopenGuardMs) {
        m_closedOnFocusLoss.invalidate();
        return;
    }
    showPanel();
}

void DesktopIntegration::showPanel()
{
    openPanel(nullptr);
}

void DesktopIntegration::showPanelFrom(QWidget *window)
{
    // Where popups need a parent window, the panel hangs from the window whose menu opened it.
    openPanel(m_panelStyle == PanelStyle::window && window ? window->window() : nullptr);
}

void DesktopIntegration::openPanel(QWidget *parentWindow)
{
    if (!m_panel)
        return;
    m_closedOnFocusLoss.invalidate();
    setPanelParent(parentWindow);
    if (m_panelHangs)
        placePanelUnder(parentWindow);
    else
        placePanel();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    // Reopened quickly, it may still hold the focus it had: no change will say so.
    m_panelHasFocus = QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == m_panel->windowHandle();
}

void DesktopIntegration::hidePanel()
{
    m_panelHasFocus = false;
    if (m_panel && m_panel->isVisible())
        m_panel->hide();
}

void DesktopIntegration::placePanel()
{
    m_panel->adjustSize();
    // At the pointer (a tray host does not say where its item is). A tray at the
    // bottom of the screen has the pointer in its lower half: the panel hangs
    // above it, its bottom edge fixed as it grows. A compositor that places
    // windows itself ignores this.
    m_panelAnchor = QCursor::pos();
    QScreen *screen = QGuiApplication::screenAt(m_panelAnchor);
    const QRect area = screen ? screen->availableGeometry() : QRect();
    m_panelAbove = area.isValid() && m_panelAnchor.y() > area.center().y();
    keepPanelOnScreen();
}

void DesktopIntegration::placePanelUnder(QWidget *window)
{
    m_panel->adjustSize();
    // Under the menu bar at the window's left edge, where File is.
    const auto *mainWindow = qobject_cast<QMainWindow *>(window);
    const QWidget *bar = mainWindow ? mainWindow->menuWidget() : nullptr;
    const QPoint under = bar && bar->isVisible() ? bar->mapTo(window, QPoint(0, bar->height())) : QPoint();
    m_panel->move(window->mapToGlobal(under));
}

void DesktopIntegration::keepPanelOnScreen()
{
    QScreen *screen = QGuiApplication::screenAt(m_panelAnchor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(m_panelAnchor, m_panel->size());
    // A top-level widget's position and frame geometry include the window manager's frame, if any.
    QRect placed(m_panelAnchor, m_panel->frameGeometry().size());
    if (m_panelAbove)
        placed.moveBottom(m_panelAnchor.y() - 1);
    placed.moveLeft(qBound(area.left(), placed.left(), qMax(area.left(), area.right() - placed.width() + 1)));
    placed.moveTop(qBound(area.top(), placed.top(), qMax(area.top(), area.bottom() - placed.height() + 1)));
    if (placed.topLeft() != m_panel->pos())
        m_panel->move(placed.topLeft());
}

void DesktopIntegration::onFocusWindowChanged(QWindow *focus)
{
    // A popup closes on its own (the window system ends it on a click elsewhere).
    if (!m_panel || !m_panel->isVisible() || m_panelStyle != PanelStyle::window)
        return;
    if (focus && focus == m_panel->windowHandle()) {
        m_panelHasFocus = true;
    } else if (m_panel->property("dragActive").toBool()) {
        // The compositor holds the focus while a drag from the panel runs; the
        // panel stays up until the focus moves again after the drag.
    } else if (std::exchange(m_panelHasFocus, false)) {
        // Another window, or another application, has the focus now.
        m_closedOnFocusLoss.start();
        hidePanel();
    }
}

bool DesktopIntegration::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel) {
        // Rows arriving or leaving resize the shown panel.
        if (event->type() == QEvent::Resize && m_panel->isVisible() && !m_panelHangs)
            keepPanelOnScreen();
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            hidePanel();
            return true;
        }
    }
    // The panel goes with its window, and leaves it before the window may be deleted.
    if (watched == m_panelParent && m_panelHangs && event->type() == QEvent::Hide)
        setPanelParent(nullptr);
    // A click in that window is a click elsewhere.
    if (m_panelHangs && m_panelParent && watched == m_panelParent->windowHandle()
        && event->type() == QEvent::MouseButtonPress)
        hidePanel();
    return QObject::eventFilter(watched, event);
}

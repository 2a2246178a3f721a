#pragma once

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class ColorSchemeSetting;
class QDBusPendingCallWatcher;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class QWindow;

// The application's presence on the desktop: the tray item with its panel, what
// happens when its last window closes, and bringing windows forward. The only
// code that touches QSystemTrayIcon.
//
// Qt looks for a tray host once per process, the first time a tray icon is made or
// asked about, and never again. So no tray icon is made, and Qt is not asked, until
// the session bus has a StatusNotifierWatcher with a host; a desktop whose tray
// starts after the application still gets the item. Qt then asks the host in a way
// of its own, and where it finds none no item is made either. Until there is an
// item (and on a desktop without a tray) the panel is offered from the main
// windows' menus instead.
//
// The panel follows the desktop's colour scheme. It is a popup at the pointer where
// the platform can place one (X11). Where popups need a parent window (Wayland) a
// popup would end as a drag from it starts, so it is a frameless window the
// compositor places: opened from a main window's menu, a tool window of that
// window (its transient parent; the window's shortcuts still work while the panel
// has the keyboard; it closes with the window and on a click in it), opened from
// the tray a window of its own. It closes on Escape or when it loses focus,
// except while a drag from it runs (the compositor takes the focus for the drag):
// a panel with a `dragActive` property says so.
// Either way there it draws its own edge, having no frame or shadow. Whenever its
// size changes while shown at the pointer it is placed again inside the screen's
// available geometry, its edge nearest the pointer staying where it was.
//
// Owner: the application object. Thread: GUI thread only. Pending bus calls are
// dropped with the object; it deletes the panel and the tray menu.
class DesktopIntegration final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopIntegration)

public:
    // `windows`: a window of the application is open (a main window or the browser
    // window). `trayOnly`: the last one closed; with a tray the application lives on
    // there, without one it asks to quit.
    enum class Presence { windows, trayOnly };
    enum class PanelStyle { popup, window };

    static constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
    static constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
    static constexpr char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";

    // Follows the session bus's tray host and settings portal.
    explicit DesktopIntegration(QObject *parent = nullptr);
    // Takes the colour scheme from `colorScheme`, taking ownership of it.
    explicit DesktopIntegration(ColorSchemeSetting *colorScheme, QObject *parent = nullptr);
    ~DesktopIntegration() override;

    // The tray item's face and its panel (owned from now on), shown as soon as the
    // desktop has a tray.
    void showTrayItem(const QIcon &icon, const QString &toolTip, QWidget *panel);
    void setTrayIcon(const QIcon &icon);
    void setTrayToolTip(const QString &toolTip);

    bool hasTray() const;
    // Whether the first look for a tray host has been answered.
    bool isTrayHostChecked() const { return m_hostChecked; }
    // Without a tray the main windows' menus offer the panel.
    bool isPanelOfferedInMenus() const;

    QWidget *panel() const { return m_panel; }
    static PanelStyle defaultPanelStyle();
    PanelStyle panelStyle() const { return m_panelStyle; }
    void setPanelStyle(PanelStyle style);
    void showPanel();
    // Opened from `window`'s menu.
    void showPanelFrom(QWidget *window);
    void hidePanel();
    // The window the shown panel hangs from, if any.
    QWidget *panelParent() const { return m_panelHangs ? m_panelParent.data() : nullptr; }
    void togglePanel();

    void setPresence(Presence presence);

    // show + raise + activate, restoring a minimised window.
    static void bringForward(QWidget *window);

Q_SIGNALS:
    void openMainWindowRequested();
    void quitRequested();
    void trayHostChecked();
    void panelOfferedInMenusChanged(bool offered);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onHostRegistered();

private:
    void lookForTrayHost();
    void onHostAnswer(QDBusPendingCallWatcher *watcher, quint64 generation);
    void setHostReady(bool ready);
    void updateTray();
    void applyPanelStyle();
    void setPanelParent(QWidget *window);
    void openPanel(QWidget *parentWindow);
    void placePanel();
    void placePanelUnder(QWidget *window);
    void keepPanelOnScreen();
    void onFocusWindowChanged(QWindow *focus);

    QDBusConnection m_bus;
    ColorSchemeSetting *m_colorScheme;
    quint64 m_hostGeneration = 0;
    bool m_hostChecked = false;
    bool m_hostReady = false;
    bool m_trayWanted = false;
    bool m_panelOffered = false;
    QIcon m_icon;
    QString m_toolTip;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_panelEdge;
    // The window the panel is a tool window of, while it is one.
    QPointer<QWidget> m_panelParent;
    bool m_panelHangs = false;
    // Where the shown panel was opened, and whether it hangs above that point.
    QPoint m_panelAnchor;
    bool m_panelAbove = false;
    PanelStyle m_panelStyle;
    // When the window-style panel last closed on losing focus: a click on the tray
    // item takes the focus first, and must not open the panel again at once.
    QElapsedTimer m_closedOnFocusLoss;
    bool m_panelHasFocus = false;
};

#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <QCoroTask>

#include "App/AppState.h"

class DeepLinkRouter;
class DesktopIntegration;
class MainWindow;
class ManualDownloadsStore;
class ReducedMotionMonitor;
class UpdateChecker;
class YouTubeBrowserView;
class QWidget;

// Makes the application's windows: any number of main windows, each starting from
// the stored account at the moment it opens, and the one YouTube browser window,
// which answers the application's keys (Quit, Close Window, New Window) though it
// has no menu bar. Each window opens inside the available area of the screen of
// the window it was asked from (else the pointer's).
// Owner: the application object; it deletes the windows still open when it goes.
// Thread: GUI thread only.
class WindowManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowManager)

public:
    static constexpr QSize kBrowserDefaultSize{1280, 820};

    WindowManager(DeepLinkRouter *router, ReducedMotionMonitor *reducedMotion, UpdateChecker *updates,
                  ManualDownloadsStore *downloads, QObject *parent = nullptr);
    ~WindowManager() override;

    // A new main window on screen (New Window), starting from the stored account.
    // Before the stored account was first read (see CratewiseApp::start) the window
    // comes once the read ends, and this returns null.
    MainWindow *openNewMainWindow();
    // A new main window in `state`.
    MainWindow *openMainWindow(const AppState &state);
    // Brings the most recently used main window forward, or opens one when none is
    // open; the tray panel closes first.
    MainWindow *showMainWindow();
    // Opens the browser window, or brings the one that is open forward.
    YouTubeBrowserView *showBrowserWindow();

    // Where the tray panel lives; the main windows offer it in their menus while the
    // desktop has no tray.
    void setDesktopIntegration(DesktopIntegration *desktop);
    bool offersRequestsPanel() const;
    // `from`: the window whose menu asked for it.
    void showRequestsPanel(QWidget *from = nullptr);

    QList<MainWindow *> mainWindows() const;
    YouTubeBrowserView *browserWindow() const;

Q_SIGNALS:
    // The user chose Quit.
    void quitRequested();
    void offersRequestsPanelChanged(bool offered);

private:
    QCoro::Task<> openAfterReadingTheAccount();

    QPointer<DeepLinkRouter> m_router;
    QPointer<ReducedMotionMonitor> m_reducedMotion;
    QPointer<UpdateChecker> m_updates;
    QPointer<ManualDownloadsStore> m_downloads;
    QPointer<DesktopIntegration> m_desktop;
    QList<QPointer<MainWindow>> m_mainWindows;
    QPointer<YouTubeBrowserView> m_browser;
};

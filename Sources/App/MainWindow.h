#pragma once

#include <QMainWindow>

#include "App/AppState.h"

class DeepLinkRouter;
class QAction;
class ReducedMotionMonitor;
class RootView;
class UpdateChecker;

// One main window: a RootView with its own state, the dark appearance, and the
// application's menus (File, with "Show Requests" while the desktop has no tray;
// Downloads; Help with "Check for Updates…").
// The menu entries that reach beyond this window are signals; its owner carries
// them out and shows "Show Requests" when it is offered.
// Owner: WindowManager; deletes itself when closed. Thread: GUI thread only.
class MainWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr QSize kDefaultSize{1180, 760};

    MainWindow(AppState initialState, DeepLinkRouter *router, ReducedMotionMonitor *reducedMotion,
               UpdateChecker *updates);

    RootView *rootView() const { return m_root; }
    QAction *checkForUpdatesAction() const { return m_checkForUpdates; }
    QAction *showRequestsAction() const { return m_showRequests; }

Q_SIGNALS:
    void newWindowRequested();
    void requestsPanelRequested();
    void browserWindowRequested();
    void quitRequested();

private:
    void buildMenus(UpdateChecker *updates);
    void showAbout();

    RootView *m_root;
    QAction *m_checkForUpdates = nullptr;
    QAction *m_showRequests = nullptr;
};

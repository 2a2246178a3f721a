#include "App/WindowManager.h"

#include <QAction>
#include <QApplication>

#include "App/DockPresence.h"
#include "App/MainWindow.h"
#include "Platform/ReducedMotionMonitor.h"
#include "App/RootView.h"
#include "App/UpdateChecker.h"
#include "App/WindowCommands.h"
#include "Auth/DeepLinkRouter.h"
#include "DesignSystem/Colors.h"
#include "Desktop/DesktopIntegration.h"
#include "Desktop/WindowPlacement.h"
#include "YouTube/ManualDownloadsStore.h"
#include "YouTube/YouTubeBrowserButton.h"
#include "YouTube/YouTubeBrowserCommands.h"
#include "YouTube/YouTubeBrowserView.h"

WindowManager::WindowManager(DeepLinkRouter *router, ReducedMotionMonitor *reducedMotion, UpdateChecker *updates,
                             ManualDownloadsStore *downloads, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_reducedMotion(reducedMotion)
    , m_updates(updates)
    , m_downloads(downloads)
{
    YouTubeBrowserButton::setOpenWindowAction([this] { showBrowserWindow(); });
}

WindowManager::~WindowManager()
{
    YouTubeBrowserButton::setOpenWindowAction({});
    for (const QPointer<MainWindow> &window : std::as_const(m_mainWindows))
        delete window.data();
    delete m_browser.data();
}

MainWindow *WindowManager::openNewMainWindow()
{
    const std::optional<AppState> state = RootView::initialState();
    if (!state) {
        openAfterReadingTheAccount();
        return nullptr;
    }
    return openMainWindow(*state);
}

QCoro::Task<> WindowManager::openAfterReadingTheAccount()
{
    QPointer<WindowManager> self(this);
    const AppState state = co_await RootView::loadInitialState();
    if (self)
        openMainWindow(state);
}

MainWindow *WindowManager::openMainWindow(const AppState &state)
{
    auto *window = new MainWindow(state, m_router, m_reducedMotion, m_updates);
    connect(window, &MainWindow::newWindowRequested, this, &WindowManager::openNewMainWindow);
    connect(window, &MainWindow::requestsPanelRequested, this, [this, window] { showRequestsPanel(window); });
    connect(window, &MainWindow::browserWindowRequested, this, &WindowManager::showBrowserWindow);
    connect(window, &MainWindow::quitRequested, this, &WindowManager::quitRequested);
    window->showRequestsAction()->setVisible(offersRequestsPanel());
    connect(this, &WindowManager::offersRequestsPanelChanged, window->showRequestsAction(), &QAction::setVisible);
    m_mainWindows.removeAll(nullptr);
    m_mainWindows.append(window);
    // The window the DJ asked from, if any, says which screen it opens on.
    WindowPlacement::place(window, QApplication::activeWindow());
    DesktopIntegration::bringForward(window);
    return window;
}

void WindowManager::setDesktopIntegration(DesktopIntegration *desktop)
{
    if (m_desktop)
        disconnect(m_desktop, nullptr, this, nullptr);
    m_desktop = desktop;
    if (m_desktop)
        connect(m_desktop, &DesktopIntegration::panelOfferedInMenusChanged, this,
                &WindowManager::offersRequestsPanelChanged);
    Q_EMIT offersRequestsPanelChanged(offersRequestsPanel());
}

bool WindowManager::offersRequestsPanel() const
{
    return m_desktop && m_desktop->isPanelOfferedInMenus();
}

void WindowManager::showRequestsPanel(QWidget *from)
{
    if (m_desktop)
        m_desktop->showPanelFrom(from);
}

MainWindow *WindowManager::showMainWindow()
{
    if (m_desktop)
        m_desktop->hidePanel();
    const QList<MainWindow *> open = mainWindows();
    if (open.isEmpty())
        return openNewMainWindow();
    MainWindow *window = open.last();
    for (MainWindow *candidate : open) {
        if (candidate == QApplication::activeWindow())
            window = candidate;
    }
    DesktopIntegration::bringForward(window);
    return window;
}

YouTubeBrowserView *WindowManager::showBrowserWindow()
{
    if (!m_browser) {
        m_browser = new YouTubeBrowserView(m_downloads);
        // Closing the window ends its page (and anything playing in it).
        m_browser->setAttribute(Qt::WA_DeleteOnClose);
        m_browser->setWindowTitle(tr("YouTube · Cratewise"));
        CWColor::setWindowAppearance(m_browser, Appearance::dark);
        m_browser->resize(kBrowserDefaultSize);
        WindowPlacement::place(m_browser, QApplication::activeWindow());
        // No menu bar, and the application's keys all the same.
        connect(WindowCommands::addNewWindow(m_browser), &QAction::triggered, this, &WindowManager::openNewMainWindow);
        connect(WindowCommands::addCloseWindow(m_browser), &QAction::triggered, m_browser, &QWidget::close);
        connect(WindowCommands::addQuit(m_browser), &QAction::triggered, this, &WindowManager::quitRequested);
        YouTubeBrowserCommands::addOpenBrowser(m_browser, [this] { showBrowserWindow(); });
        // A download may run in it with no main window open: it keeps the application.
        DockPresence::otherWindowAppeared();
        connect(m_browser, &QObject::destroyed, this, [] { DockPresence::otherWindowDisappeared(); });
    }
    DesktopIntegration::bringForward(m_browser);
    return m_browser;
}

YouTubeBrowserView *WindowManager::browserWindow() const
{
    return m_browser;
}

QList<MainWindow *> WindowManager::mainWindows() const
{
    QList<MainWindow *> out;
    for (const QPointer<MainWindow> &window : m_mainWindows) {
        // A closed window lingers until its deferred deletion; it is not open.
        if (window && window->isVisible())
            out.append(window);
    }
    return out;
}

#include "App/CratewiseApp.h"

#include <memory>

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QTimer>

#include "App/AccountSignIn.h"
#include "App/DockPresence.h"
#include "App/MainWindow.h"
#include "App/RootView.h"
#include "Platform/ReducedMotionMonitor.h"
#include "App/RevealFailureMessage.h"
#include "App/UpdateChecker.h"
#include "App/WindowManager.h"
#include "Auth/AccountStore.h"
#include "Audio/YouTubeAudioEngine.h"
#include "Auth/DeepLinkRouter.h"
#include "BuildConfig.h"
#include "DesignSystem/Colors.h"
#include "Console/LiveRequestsHub.h"
#include "MenuBar/MenuBarRequestsView.h"
#include "MenuBar/MenuBarStatusLabel.h"
#include "Platform/ApplicationActivity.h"
#include "Desktop/DesktopIntegration.h"
#include "Desktop/WindowTeardown.h"
#include "Platform/FileManager.h"
#include "Platform/KeyringStatus.h"
#include "Platform/SingleInstance.h"
#include "YouTube/ManualDownloadsStore.h"

namespace {
constexpr int kFinishStartLatestMs = 2000;
// A keyring that does not answer (an unlock prompt nobody answers) must not keep
// the first window away: after this long it opens on the sign-in screen.
constexpr int kStoredAccountLatestMs = 5000;
} // namespace

CratewiseApp::CratewiseApp(const BundleInfo &bundle, QObject *parent)
    : QObject(parent)
    , m_deepLinkRouter(new DeepLinkRouter(this))
    , m_reducedMotion(new ReducedMotionMonitor(this))
    , m_updateChecker(new UpdateChecker(bundle, this))
    , m_manualDownloads(new ManualDownloadsStore(this))
    , m_windows(new WindowManager(m_deepLinkRouter, m_reducedMotion, m_updateChecker, m_manualDownloads, this))
    , m_desktop(new DesktopIntegration(this))
    , m_statusLabel(new MenuBarStatusLabel(LiveRequestsHub::shared(), this))
{
    // The windows are dark, and so are their popups and stock dialogs: windows
    // never pass their palette on to other windows.
    CWColor::setApplicationAppearance(Appearance::dark);
    // Closing the last main window is DockPresence's call, not Qt's.
    QApplication::setQuitOnLastWindowClosed(false);
    // The core library reads whether the application is active from here.
    auto feedActivity = [](Qt::ApplicationState state) {
        ApplicationActivity::shared()->setActive(state == Qt::ApplicationActive);
    };
    feedActivity(QGuiApplication::applicationState());
    connect(qApp, &QGuiApplication::applicationStateChanged, this, feedActivity);
    DockPresence::setPolicyHandler(
        [desktop = QPointer<DesktopIntegration>(m_desktop)](DockPresence::ActivationPolicy policy) {
            if (desktop)
                desktop->setPresence(policy == DockPresence::ActivationPolicy::regular
                                         ? DesktopIntegration::Presence::windows
                                         : DesktopIntegration::Presence::trayOnly);
        });
    m_windows->setDesktopIntegration(m_desktop);
    connect(m_windows, &WindowManager::quitRequested, this, &CratewiseApp::quitRequested);
    connect(m_desktop, &DesktopIntegration::quitRequested, this, &CratewiseApp::quitRequested);
    connect(m_desktop, &DesktopIntegration::openMainWindowRequested, m_windows, &WindowManager::showMainWindow);
    // "Show in Folder" of the manual downloads.
    connect(m_manualDownloads->engine(), &YouTubeAudioEngine::revealFileRequested, &FileManager::shared(),
            &FileManager::showInFolder);
    // Every "Show in Folder" of the app goes through the shared file manager.
    connect(&FileManager::shared(), &FileManager::showFailed, this, &RevealFailureMessage::show);
    connect(m_statusLabel, &MenuBarStatusLabel::changed, this, [this] {
        m_desktop->setTrayIcon(m_statusLabel->icon());
        m_desktop->setTrayToolTip(m_statusLabel->toolTip());
    });
}

CratewiseApp::~CratewiseApp()
{
    // The windows closing now must not ask to quit a process that is already ending.
    DockPresence::setPolicyHandler({});
    // Hidden first, each when the desktop no longer owes it a frame: deleting a
    // window that is being shown a frame can end the process.
    WindowTeardown::hideAll();
    delete m_windows;
}

CratewiseApp::StartResult CratewiseApp::start(const QString &link, const QString &instancePath)
{
    if (!instancePath.isEmpty()) {
        m_instance = new SingleInstance(instancePath, this);
        if (m_instance->listen() == SingleInstance::ListenResult::otherInstance)
            return StartResult::otherInstance;
        connect(m_instance, &SingleInstance::messageReceived, this, &CratewiseApp::openLink);
    }
    // Before any window shows: the brand marks draw it from their first paint.
    // Installed into the icon theme; a build run in place has it in its resources folder.
    QApplication::setWindowIcon(
        QIcon::fromTheme(QString::fromUtf8(BuildConfig::appId),
                         QIcon(BundleInfo::resourcesPath() + QStringLiteral("/icons/")
                               + QString::fromUtf8(BuildConfig::appId) + QStringLiteral(".svg"))));
    // The stored account decides the first window's screen: read from the keyring
    // (the start of main() already asked for it) unless this process knows it.
    if (const std::optional<AppState> state = RootView::initialState())
        openFirstWindow(*state, link);
    else
        openFirstWindowOnceRead(link);
    return StartResult::started;
}

QCoro::Task<> CratewiseApp::openFirstWindowOnceRead(QString link)
{
    QPointer<CratewiseApp> self(this);
    // Whichever comes first opens the window: the stored account, or the limit.
    auto opened = std::make_shared<bool>(false);
    QTimer::singleShot(kStoredAccountLatestMs, this, [this, link, opened] {
        if (std::exchange(*opened, true))
            return;
        // The sign-in screen says why it is there.
        KeyringStatus::report(KeyringStatus::Trouble::notAnswering);
        openFirstWindow(AppState::loggedOut(), link);
    });
    const AppState state = co_await RootView::loadInitialState();
    if (!self)
        co_return;
    if (!std::exchange(*opened, true))
        openFirstWindow(state, link);
    else if (state.account())
        AccountSignIn::shared()->restoreStored(*state.account()); // the keyring answered after all
}

void CratewiseApp::openFirstWindow(const AppState &state, const QString &link)
{
    // The keyring holds no account (not merely one it could not read): nothing
    // of an account is left to keep.
    if (const std::optional<std::optional<AccountSession>> &known = AccountStore::shared().known(); known && !*known)
        AccountSignIn::shared()->forgetLeftRecords();
    MainWindow *window = m_windows->openMainWindow(state);
    m_firstWindow = window;
    m_firstWindowOpened = true;
    // The first window has just read the stored account: the hub follows what it
    // found instead of asking the keyring again once the window is on screen.
    LiveRequestsHub::shared()->setStoredAccount(state.account() ? std::optional<AccountSession>(*state.account())
                                                                : std::nullopt);
    if (!link.isEmpty())
        m_deepLinkRouter->handleLink(link);
    // What the first frame does not need waits until it is on screen; a window that
    // never paints (started minimised) does not hold it back for long.
    m_firstWindow->installEventFilter(this);
    QTimer::singleShot(kFinishStartLatestMs, this, &CratewiseApp::finishStart);
    Q_EMIT firstWindowOpened();
}

void CratewiseApp::openLink(const QString &link)
{
    // Anything that is not a sign-in link has no visible effect at all. Before the
    // first window is open, it is on its way.
    if ((link.isEmpty() || m_deepLinkRouter->handleLink(link)) && m_firstWindowOpened)
        m_windows->showMainWindow();
}

bool CratewiseApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_firstWindow && event->type() == QEvent::Paint) {
        m_firstWindow->removeEventFilter(this);
        QTimer::singleShot(0, this, &CratewiseApp::finishStart);
    }
    return QObject::eventFilter(watched, event);
}

void CratewiseApp::finishStart()
{
    if (std::exchange(m_fullyStarted, true))
        return;
    if (m_firstWindow)
        m_firstWindow->removeEventFilter(this);
    auto *panel = new MenuBarRequestsView(LiveRequestsHub::shared(), [this] { m_windows->showMainWindow(); });
    connect(panel, &MenuBarRequestsView::quitRequested, this, &CratewiseApp::quitRequested);
    m_desktop->showTrayItem(m_statusLabel->icon(), m_statusLabel->toolTip(), panel);
    // With or without a tray, the hub follows the stored account from launch on.
    m_statusLabel->shown();
    Q_EMIT fullyStarted();
}

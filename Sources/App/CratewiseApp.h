#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "App/AppState.h"

#include "Platform/BundleInfo.h"

class DeepLinkRouter;
class DesktopIntegration;
class ManualDownloadsStore;
class MenuBarStatusLabel;
class ReducedMotionMonitor;
class SingleInstance;
class UpdateChecker;
class WindowManager;
class QWidget;

// The application object: creates once what outlives every window (the link
// router, the reduced-motion monitor, the update checker, the manual-downloads
// store), the window manager, the tray item, and the single-instance listener
// through which later launches hand over their links.
//
// Owner: main(). Thread: GUI thread only. It never quits the process itself: it
// asks through quitRequested(), so main() decides.
class CratewiseApp final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CratewiseApp)

public:
    explicit CratewiseApp(const BundleInfo &bundle = BundleInfo::main(), QObject *parent = nullptr);
    ~CratewiseApp() override;

    enum class StartResult { started, otherInstance };

    // Listens for later launches at `instancePath` (none when empty), sets the
    // application icon and opens the first main window (at once when this process
    // knows the stored account, else once it has been read: firstWindowOpened);
    // once that window has painted, shows the tray item and starts the hub. `link` is this launch's own link, if
    // any. When another instance already listens, nothing is opened.
    StartResult start(const QString &link, const QString &instancePath);

    // A link handed to the application by a later launch: a sign-in link is parked in
    // the router and a main window brought forward; anything else changes nothing.
    // An empty text only brings a main window forward.
    void openLink(const QString &link);

    DeepLinkRouter *deepLinkRouter() const { return m_deepLinkRouter; }
    ReducedMotionMonitor *reducedMotion() const { return m_reducedMotion; }
    UpdateChecker *updateChecker() const { return m_updateChecker; }
    ManualDownloadsStore *manualDownloads() const { return m_manualDownloads; }
    WindowManager *windows() const { return m_windows; }
    DesktopIntegration *desktop() const { return m_desktop; }

    // Whether the work that waits for the first painted window has been done.
    bool isFullyStarted() const { return m_fullyStarted; }

Q_SIGNALS:
    void quitRequested();
    void fullyStarted();
    void firstWindowOpened();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finishStart();
    QCoro::Task<> openFirstWindowOnceRead(QString link);
    void openFirstWindow(const AppState &state, const QString &link);

    DeepLinkRouter *m_deepLinkRouter;
    ReducedMotionMonitor *m_reducedMotion;
    UpdateChecker *m_updateChecker;
    ManualDownloadsStore *m_manualDownloads;
    WindowManager *m_windows;
    DesktopIntegration *m_desktop;
    MenuBarStatusLabel *m_statusLabel;
    SingleInstance *m_instance = nullptr;
    QPointer<QWidget> m_firstWindow;
    bool m_firstWindowOpened = false;
    bool m_fullyStarted = false;
};

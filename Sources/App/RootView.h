#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "App/AppState.h"

class ConsoleView;
class DeepLinkRouter;
class HomeView;
class QStackedLayout;
class ReducedMotionMonitor;

// The content of one main window: shows the screen of its AppState (sign-in flow,
// events home, or one event's console) and makes the moves those screens ask for.
// Each window has its own screen, and every window follows the one sign-in of
// the machine (AccountSignIn): a sign-in or sign-out in any window moves them all.
// Nothing here is stored. Creating and destroying a root view counts the window
// for DockPresence.
//
// Owner: its main window. Thread: GUI thread only. A sign-out shows the sign-in
// flow at once; its logout call runs to its end even when the window closes.
class RootView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RootView)

public:
    RootView(AppState initialState, DeepLinkRouter *router, ReducedMotionMonitor *reducedMotion,
             QWidget *parent = nullptr);
    ~RootView() override;

    // The state a new main window starts in: home of the stored account, else signed
    // out; during a sign-out, the home of the account leaving, as in the other
    // windows; nothing while the stored account is not known yet (see loadInitialState).
    static std::optional<AppState> initialState();
    // The same after reading the stored account from the keyring.
    static QCoro::Task<AppState> loadInitialState();

    const AppState &appState() const { return m_state; }
    QWidget *currentScreen() const { return m_screen; }

    // After sign-in (every window on the sign-in flow enters the home) and after
    // the home updates the account (every window showing it takes the change). A
    // failed save is ignored; the windows go on with the account in memory.
    void enterHome(const AccountSession &account);
    // From home: the console of `paired`, with the same account.
    void openConsole(const PairedSession &paired);
    // From the console: back to home.
    void leaveConsole();
    // From home ("Log out"): signs this machine out (AccountSignIn::signOut: the
    // account, what the app kept of it and its downloads go), and every window
    // shows the sign-in flow.
    void signOut();
    // From home or the console, "Sign in again" after the service ended the
    // session: the same, but what the app kept of the account waits for its next
    // sign-in (AccountSignIn::endSession), and the sign-in flow holds its address.
    void signInAgain();

Q_SIGNALS:
    void appStateChanged();

private:
    void setAppState(AppState next);
    void showScreen(const AppState &previous);
    void replaceScreen(QWidget *screen);
    QWidget *makeScreen();

    AppState m_state;
    QPointer<DeepLinkRouter> m_router;
    QPointer<ReducedMotionMonitor> m_reducedMotion; // for the screens that animate
    QStackedLayout *m_stack;
    QPointer<QWidget> m_screen;
};

#include "App/RootView.h"

#include <QApplication>
#include <QStackedLayout>

#include "App/AccountSignIn.h"
#include "App/DockPresence.h"
#include "Platform/ReducedMotionMonitor.h"
#include "Auth/AccountStore.h"
#include "Auth/AuthFlowView.h"
#include "Auth/Steps/RequestCodeView.h"
#include "Auth/DeepLinkRouter.h"
#include "Console/ConsoleView.h"
#include "DesignSystem/Components/CWField.h"
#include "Home/HomeView.h"
#include "Networking/CratewiseEndpoints.h"

RootView::RootView(AppState initialState, DeepLinkRouter *router, ReducedMotionMonitor *reducedMotion, QWidget *parent)
    : QWidget(parent)
    , m_state(std::move(initialState))
    , m_router(router)
    , m_reducedMotion(reducedMotion)
    , m_stack(new QStackedLayout(this))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    replaceScreen(makeScreen());
    // One sign-in for every window: a sign-in or sign-out in any of them moves this one.
    connect(AccountSignIn::shared(), &AccountSignIn::signedIn, this, [this](const AccountSession &account) {
        if (m_state.kind() == AppState::Kind::loggedOut)
            setAppState(AppState::home(account));
    });
    connect(AccountSignIn::shared(), &AccountSignIn::accountUpdated, this, [this](const AccountSession &account) {
        const AccountSession *shown = m_state.account();
        if (!shown || shown->accountKey != account.accountKey)
            return;
        if (const PairedSession *paired = m_state.paired())
            setAppState(AppState::inSession(account, *paired));
        else
            setAppState(AppState::home(account));
    });
    connect(AccountSignIn::shared(), &AccountSignIn::signedOut, this, [this] { setAppState(AppState::loggedOut()); });
    // A sign-out the keyring kept from going through is said in every home, as it
    // would have signed out every window.
    connect(AccountSignIn::shared(), &AccountSignIn::signOutFailed, this, [this](KeyringStatus::Trouble trouble) {
        if (auto *home = qobject_cast<HomeView *>(m_screen))
            home->showSignOutFailure(trouble);
    });
    connect(AccountSignIn::shared(), &AccountSignIn::signingOutChanged, this, [this](bool signingOut) {
        if (auto *home = qobject_cast<HomeView *>(m_screen); home && signingOut)
            home->showSignOutFailure(std::nullopt);
    });
    DockPresence::mainWindowAppeared();
}

RootView::~RootView()
{
    DockPresence::mainWindowDisappeared();
}

std::optional<AppState> RootView::initialState()
{
    // The keyring may yet keep the account: the window shows what the others do.
    if (const std::optional<AccountSession> &leaving = AccountSignIn::shared()->leaving())
        return AppState::home(*leaving);
    const std::optional<std::optional<AccountSession>> &known = AccountStore::shared().known();
    if (!known)
        return std::nullopt;
    return *known ? AppState::home(**known) : AppState::loggedOut();
}

QCoro::Task<AppState> RootView::loadInitialState()
{
    const std::optional<AccountSession> stored = co_await AccountStore::shared().load();
    if (const std::optional<AccountSession> &leaving = AccountSignIn::shared()->leaving())
        co_return AppState::home(*leaving);
    co_return stored ? AppState::home(*stored) : AppState::loggedOut();
}

void RootView::enterHome(const AccountSession &account)
{
    // From the sign-in flow a new sign-in, which every window follows; from a
    // home a change, which every window follows too, and which a sign-out begun
    // meanwhile must not write back.
    if (m_state.kind() == AppState::Kind::loggedOut) {
        AccountSignIn::shared()->signIn(account);
        return;
    }
    AccountSignIn::shared()->update(account);
    setAppState(AppState::home(account));
}

void RootView::openConsole(const PairedSession &paired)
{
    if (m_state.kind() == AppState::Kind::home)
        setAppState(AppState::inSession(*m_state.account(), paired));
}

void RootView::leaveConsole()
{
    if (m_state.kind() == AppState::Kind::inSession)
        setAppState(AppState::home(*m_state.account()));
}

void RootView::signOut()
{
    if (m_state.kind() == AppState::Kind::loggedOut)
        return;
    AccountSignIn::shared()->signOut(*m_state.account());
}

void RootView::signInAgain()
{
    if (m_state.kind() == AppState::Kind::loggedOut)
        return;
    AccountSignIn::shared()->endSession(*m_state.account());
}

void RootView::setAppState(AppState next)
{
    if (next == m_state)
        return;
    const AppState previous = std::exchange(m_state, std::move(next));
    showScreen(previous);
    Q_EMIT appStateChanged();
}

void RootView::showScreen(const AppState &previous)
{
    // Staying in a case keeps its screen: a new account for the same home, or the
    // console of the same event. Entering a case builds its screen afresh.
    if (previous.kind() == m_state.kind() && m_screen) {
        if (auto *home = qobject_cast<HomeView *>(m_screen)) {
            home->setAccount(*m_state.account());
            return;
        }
        if (auto *console = qobject_cast<ConsoleView *>(m_screen);
            console && console->session().token == m_state.paired()->token) {
            return;
        }
        if (m_state.kind() == AppState::Kind::loggedOut)
            return;
    }
    replaceScreen(makeScreen());
}

QWidget *RootView::makeScreen()
{
    switch (m_state.kind()) {
    case AppState::Kind::loggedOut: {
        auto *flow = new AuthFlowView(CratewiseEndpoints::builtInAPIOrigin(), m_router,
                                      [this](const AccountSession &account) { enterHome(account); });
        if (m_reducedMotion) {
            flow->setReducedMotion(m_reducedMotion->isReduced());
            connect(m_reducedMotion, &ReducedMotionMonitor::isReducedChanged, flow, &AuthFlowView::setReducedMotion);
        }
        // After a session ended, the same DJ most likely signs in again.
        if (const std::optional<AccountSession> &ended = AccountSignIn::shared()->endedSession())
            flow->requestCodeView()->emailField()->setText(ended->accountKey);
        return flow;
    }
    case AppState::Kind::home: {
        auto *home = new HomeView(
            *m_state.account(), [this](const PairedSession &paired) { openConsole(paired); },
            [this](const AccountSession &account) {
                // A home answering late (a profile save) must not sign a signed-out DJ back in.
                if (m_state.kind() == AppState::Kind::home)
                    enterHome(account);
            },
            [this] { signOut(); });
        connect(home, &HomeView::signInAgainRequested, this, &RootView::signInAgain);
        if (m_reducedMotion) {
            home->setReducedMotion(m_reducedMotion->isReduced());
            connect(m_reducedMotion, &ReducedMotionMonitor::isReducedChanged, home, &HomeView::setReducedMotion);
        }
        return home;
    }
    case AppState::Kind::inSession: {
        auto *console = new ConsoleView(
            *m_state.paired(), [this] { leaveConsole(); }, m_reducedMotion);
        connect(console, &ConsoleView::signInAgainRequested, this, &RootView::signInAgain);
        return console;
    }
    }
    Q_UNREACHABLE();
}

void RootView::replaceScreen(QWidget *screen)
{
    // The keyboard focus must not stay with, or wander off from, a screen that is
    // going: the new screen takes it, so its shortcuts work at once.
    QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == this || isAncestorOf(focus));
    const bool replacing = !m_screen.isNull();
    // The old screen may be the one whose button asked for this: it goes later.
    if (m_screen) {
        if (focus && m_screen->isAncestorOf(focus))
            focus->clearFocus();
        if (auto *console = qobject_cast<ConsoleView *>(m_screen))
            console->disappear();
        m_stack->removeWidget(m_screen);
        m_screen->hide();
        m_screen->deleteLater();
    }
    m_screen = screen;
    m_stack->addWidget(screen);
    m_stack->setCurrentWidget(screen);
    // After a sign-out the DJ types the address at once, whichever window or
    // sheet the sign-out came from (an inactive window's field takes it when
    // the window is next active).
    auto *flow = qobject_cast<AuthFlowView *>(screen);
    if (flow && replacing && flow->requestCodeView())
        flow->requestCodeView()->emailField()->setFocus(Qt::OtherFocusReason);
    else if (hadFocus)
        screen->setFocus(Qt::OtherFocusReason);
}

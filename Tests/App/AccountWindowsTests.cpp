#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QNetworkCookie>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "Auth/AuthFlowView.h"
#include "Console/ConsoleView.h"
#include "Console/ConsoleViewModel.h"
#include "Home/HomeView.h"
#include "Home/SessionRowView.h"
#include "Console/LiveRequestsHub.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Profile/ProfileView.h"
#include "ShellTestSupport.h"
#include "Support/FakeCratewiseService.h"

// One sign-in for every main window, driven as the DJ drives it: File → New
// Window with its keys, the buttons of the home, the console and the profile sheet.

namespace {

const QString kEmail = QStringLiteral("nova@example.com");
constexpr int kWaitMs = 20000;

bool hasSessionCookie(const QUrl &url)
{
    for (const QNetworkCookie &cookie : NetworkSession::cookieStore()->cookiesForUrl(url)) {
        if (cookie.name() == FakeCratewiseService::kSessionCookieName)
            return true;
    }
    return false;
}

HomeView *homeOf(MainWindow *window)
{
    return qobject_cast<HomeView *>(window->rootView()->currentScreen());
}

bool showsSignIn(MainWindow *window)
{
    return window->rootView()->appState() == AppState::loggedOut()
           && qobject_cast<AuthFlowView *>(window->rootView()->currentScreen());
}

// The page the home shows in place of its list, by name.
QString shownPage(HomeView *home)
{
    auto *pages = home ? home->findChild<QStackedWidget *>() : nullptr;
    return pages && pages->currentWidget() ? pages->currentWidget()->objectName() : QString();
}

void click(QAbstractButton *button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

QAbstractButton *visibleButton(QWidget *root, const char *name)
{
    for (auto *button : root->findChildren<QAbstractButton *>(QString::fromLatin1(name))) {
        if (button->isVisible())
            return button;
    }
    return nullptr;
}

class AccountWindowsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("DJ Nova"));
        token = service.addEvent(kEmail, QStringLiteral("Gala"));
        cookieValue = service.signIn(kEmail);
        account = AccountSession::make(service.baseUrl(), QStringLiteral("DJ Nova"), kEmail, QStringLiteral("seed"));
        ASSERT_EQ(await(AccountStore::shared().save(account)), std::nullopt);
        QNetworkCookie cookie(FakeCratewiseService::kSessionCookieName, cookieValue);
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
        NetworkSession::cookieStore()->setCookiesFromUrl({cookie}, service.baseUrl());
    }

    // The first window, its home showing the event list.
    MainWindow *start()
    {
        app->start(QString(), QString());
        const QList<MainWindow *> windows = app->windows()->mainWindows();
        if (windows.size() != 1)
            return nullptr;
        return waitForList(windows.first()) ? windows.first() : nullptr;
    }

    static bool waitForList(MainWindow *window)
    {
        return QTest::qWaitFor([&] { return homeOf(window) && homeOf(window)->model()->hasList(); }, kWaitMs);
    }

    // File → New Window with its keys, from `from`.
    MainWindow *newWindow(MainWindow *from)
    {
        from->activateWindow();
        if (!QTest::qWaitForWindowActive(from))
            return nullptr;
        QTest::keyClick(from, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        const QList<MainWindow *> windows = app->windows()->mainWindows();
        if (windows.size() != 2 || windows.last() == from)
            return nullptr;
        return waitForList(windows.last()) ? windows.last() : nullptr;
    }

    // The profile sheet's "Log out", as the DJ reaches it from the home.
    static void logOut(MainWindow *window)
    {
        HomeView *home = homeOf(window);
        ASSERT_NE(home, nullptr);
        click(home->findChild<QAbstractButton *>(QStringLiteral("profileOrb")));
        ProfileView *sheet = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (sheet = home->findChild<ProfileView *>()) && sheet->isVisible(); }, kWaitMs));
        click(sheet->findChild<QAbstractButton *>(QStringLiteral("logOut")));
    }

    QByteArray statePath() const { return "/api/dj/" + token.toLatin1() + "/state"; }

    FakeCratewiseService service;
    QString token;
    QByteArray cookieValue;
    AccountSession account;
};

} // namespace

TEST_F(AccountWindowsTest, LoggingOutInOneWindowSignsEveryWindowOutAndClosesTheirConsoles)
{
    MainWindow *first = start();
    ASSERT_NE(first, nullptr);
    MainWindow *second = newWindow(first);
    ASSERT_NE(second, nullptr);

    // The second window opens the event's console from its row.
    HomeView *secondHome = homeOf(second);
    QAbstractButton *openConsole = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *row = secondHome->findChild<SessionRowView *>();
            return row && (openConsole = visibleButton(row, "primaryAction"));
        },
        kWaitMs));
    click(openConsole);
    const QPointer<ConsoleView> console = qobject_cast<ConsoleView *>(second->rootView()->currentScreen());
    ASSERT_FALSE(console.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->viewModel()->payload().has_value(); }, kWaitMs));

    logOut(first);

    ASSERT_TRUE(QTest::qWaitFor([&] { return showsSignIn(first); }, kWaitMs));
    EXPECT_TRUE(showsSignIn(second));
    flushDeletions();
    EXPECT_TRUE(console.isNull()) << "the console of the account that went is still open";
    EXPECT_EQ(LiveRequestsHub::shared()->account(), std::nullopt);
    EXPECT_TRUE(LiveRequestsHub::shared()->feeds().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hasSessionCookie(service.baseUrl()); }, kWaitMs));
    EXPECT_EQ(await(AccountStore::shared().load()), std::nullopt);
    // No call went out for the account without its session.
    for (const FakeCratewiseService::RecordedRequest &request : service.requestsTo(statePath()))
        EXPECT_EQ(request.cookie(FakeCratewiseService::kSessionCookieName), cookieValue);

    // The next sign-in, in either window, shows the home in both.
    QNetworkCookie cookie(FakeCratewiseService::kSessionCookieName, service.signIn(kEmail));
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    NetworkSession::cookieStore()->setCookiesFromUrl({cookie}, service.baseUrl());
    second->rootView()->enterHome(account);
    EXPECT_EQ(first->rootView()->appState(), AppState::home(account));
    EXPECT_EQ(second->rootView()->appState(), AppState::home(account));
    EXPECT_NE(homeOf(first), nullptr);
    EXPECT_NE(homeOf(second), nullptr);
}

TEST_F(AccountWindowsTest, AnEndedSessionIsToldAndSignInAgainSignsEveryWindowOut)
{
    MainWindow *first = start();
    ASSERT_NE(first, nullptr);
    MainWindow *second = newWindow(first);
    ASSERT_NE(second, nullptr);
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->account() == account && hub->feed(token); }, kWaitMs));

    // The service restarted and lost the sign-in; the DJ refreshes the first window.
    service.forgetSessionsOf(kEmail);
    click(homeOf(first)->findChild<QAbstractButton *>(QStringLiteral("refreshButton")));

    for (MainWindow *window : {first, second}) {
        SCOPED_TRACE(window == first ? "the window refreshed" : "the other window");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shownPage(homeOf(window)) == QStringLiteral("sessionEndedState"); }, kWaitMs))
            << shownPage(homeOf(window)).toStdString();
        EXPECT_NE(visibleButton(homeOf(window), "signInAgainButton"), nullptr);
        EXPECT_EQ(visibleButton(homeOf(window), "tryAgainButton"), nullptr);
    }
    // The tray's hub has let go of the session: opening its panel calls nothing.
    EXPECT_EQ(hub->account(), std::nullopt);
    EXPECT_TRUE(hub->feeds().isEmpty());
    const qsizetype calls = service.requests().size();
    hub->menuDidOpen();
    QCoreApplication::processEvents();
    hub->menuDidClose();
    EXPECT_EQ(service.requests().size(), calls);
    // A home shown again does not bring it back.
    second->hide();
    second->show();
    EXPECT_EQ(hub->account(), std::nullopt);

    click(visibleButton(homeOf(second), "signInAgainButton"));

    ASSERT_TRUE(QTest::qWaitFor([&] { return showsSignIn(first); }, kWaitMs));
    EXPECT_TRUE(showsSignIn(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hasSessionCookie(service.baseUrl()); }, kWaitMs));
    EXPECT_EQ(await(AccountStore::shared().load()), std::nullopt);
    EXPECT_EQ(hub->account(), std::nullopt);
}

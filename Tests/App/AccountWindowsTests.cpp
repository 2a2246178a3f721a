#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QNetworkReply>
#include <QNetworkCookie>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "Auth/AuthFlowView.h"
#include "Auth/DeepLinkRouter.h"
#include "Auth/Steps/EnterCodeView.h"
#include "Auth/Steps/RequestCodeView.h"
#include "Console/ConsoleView.h"
#include "Console/ConsoleViewModel.h"
#include "Home/EventListModel.h"
#include "Home/HomeView.h"
#include "Home/SessionRowView.h"
#include "Console/ConsoleSettingsKey.h"
#include "Console/ConsoleSettingsWriter.h"
#include "Console/LiveRequestsHub.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWField.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Platform/NotificationCenter.h"
#include "Profile/AvatarPortraitCell.h"
#include "Profile/ProfileAvatarEditorView.h"
#include "Profile/ProfileOrbButton.h"
#include "Profile/ProfileView.h"
#include "ShellTestSupport.h"
#include "RecordingNotificationServer.h"
#include "Support/FakeCratewiseService.h"
#include "Support/PrivateBus.h"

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

QByteArray statePathOf(const QString &token)
{
    return "/api/dj/" + token.toLatin1() + "/state";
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

// The DJ signs in on `service`, typing the address and the e-mailed code;
// the account goes to `window` as its own sign-in screen would hand it (that
// screen speaks to the built-in service, which tests cannot reach).
void signInOn(FakeCratewiseService &service, MainWindow *window, const QString &address = kEmail)
{
    DeepLinkRouter router;
    AuthFlowView flow(service.baseUrl(), &router,
                      [window](const AccountSession &signedIn) { window->rootView()->enterHome(signedIn); });
    flow.setReducedMotion(true);
    flow.show();
    CWField *email = flow.requestCodeView()->emailField();
    email->lineEdit()->setFocus();
    QTest::keyClicks(email->lineEdit(), address);
    QTest::keyClick(email->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return flow.stage() == AuthFlowView::Stage::enterCode; }, kWaitMs));
    CWField *code = flow.enterCodeView()->codeField();
    code->lineEdit()->setFocus();
    QTest::keyClicks(code->lineEdit(), service.codeFor(address));
    QTest::keyClick(code->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return homeOf(window) != nullptr; }, kWaitMs));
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
        ASSERT_TRUE(await(AccountStore::shared().save(account)).ok());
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

    // The profile sheet, opened from the home's orb; null when none came.
    static ProfileView *openProfile(MainWindow *window)
    {
        HomeView *home = homeOf(window);
        if (!home)
            return nullptr;
        // A sheet closed just now goes first, as it would before the DJ clicks again.
        flushDeletions();
        home->findChild<QAbstractButton *>(QStringLiteral("profileOrb"))->click();
        ProfileView *sheet = nullptr;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (sheet = home->findChild<ProfileView *>()) && sheet->isVisible(); }, kWaitMs));
        return sheet;
    }

    // A portrait other than the account's, chosen in the profile sheet's picture
    // editor and saved, the sheet then closed; its seed, or empty when it failed.
    QString choosePortrait(MainWindow *window)
    {
        ProfileView *sheet = openProfile(window);
        if (!sheet || !QTest::qWaitFor([&] { return sheet->avatarButton()->isVisible(); }, kWaitMs))
            return {};
        sheet->avatarButton()->click();
        ProfileAvatarEditorView *editor = sheet->avatarEditor();
        if (!editor)
            return {};
        AvatarPortraitCell *portrait = editor->cells().at(3);
        const QString seed = portrait->seed();
        if (seed == account.avatarSeed)
            return {};
        portrait->click();
        for (auto *button : editor->findChildren<QAbstractButton *>()) {
            if (button->text() == QStringLiteral("Save picture"))
                button->click();
        }
        sheet->findChild<QAbstractButton *>(QStringLiteral("cancelButton"))->click();
        return seed;
    }

    // The profile sheet's "Log out", as the DJ reaches it from the home.
    static void logOut(MainWindow *window)
    {
        ProfileView *sheet = openProfile(window);
        ASSERT_NE(sheet, nullptr);
        click(sheet->findChild<QAbstractButton *>(QStringLiteral("logOut")));
    }

    void signInAgain(MainWindow *window) { signInOn(service, window); }

    QByteArray statePath() const { return statePathOf(token); }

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

TEST_F(AccountWindowsTest, ALateLogoutReplyLeavesTheNextSessionSignedIn)
{
    MainWindow *window = start();
    ASSERT_NE(window, nullptr);
    // The logout reply, which clears the session cookie, comes after the DJ has signed in again.
    std::atomic<bool> logoutAnswered = false;
    const QMetaObject::Connection watch = QObject::connect(
        NetworkSession::shared(), &QNetworkAccessManager::finished, NetworkSession::shared(),
        [&](QNetworkReply *reply) {
            if (reply->url().path() == QStringLiteral("/api/auth/logout"))
                logoutAnswered = true;
        },
        Qt::DirectConnection);
    service.delayNext("/api/auth/logout", 6000);

    logOut(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsSignIn(window); }, kWaitMs));
    signInAgain(window);
    ASSERT_FALSE(logoutAnswered) << "the sign-in took longer than the logout reply's delay";
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(logoutAnswered); }, kWaitMs));
    QObject::disconnect(watch);

    EXPECT_TRUE(hasSessionCookie(service.baseUrl()));
    QSignalSpy refreshed(homeOf(window)->model(), &EventListModel::refreshFinished);
    click(homeOf(window)->findChild<QAbstractButton *>(QStringLiteral("refreshButton")));
    ASSERT_TRUE(refreshed.wait(kWaitMs));
    const QByteArray sent = service.requestsTo("/api/sessions").last().cookie(FakeCratewiseService::kSessionCookieName);
    EXPECT_TRUE(service.isSignedIn(sent)) << "the list was asked for without the new session";
    EXPECT_EQ(shownPage(homeOf(window)), QStringLiteral("eventList"));
}

TEST_F(AccountWindowsTest, APictureOrNameChangedInOneWindowReachesTheOtherAndStaysStored)
{
    MainWindow *first = start();
    ASSERT_NE(first, nullptr);
    MainWindow *second = newWindow(first);
    ASSERT_NE(second, nullptr);
    const auto orbOf = [](MainWindow *window) {
        return homeOf(window)->findChild<ProfileOrbButton *>(QStringLiteral("profileOrb"));
    };

    // A new picture in the first window.
    const QString seed = choosePortrait(first);
    ASSERT_FALSE(seed.isEmpty());
    EXPECT_EQ(orbOf(second)->avatarSeed(), seed);

    // A new name in the second window, whose save carries the new picture.
    ProfileView *sheet = openProfile(second);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->saveButton()->isEnabled(); }, kWaitMs));
    QLineEdit *name = sheet->field(ProfileView::Field::displayName)->lineEdit();
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Vega"));
    QSignalSpy saved(sheet, &ProfileView::saveFinished);
    click(sheet->saveButton());
    ASSERT_TRUE(saved.wait(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return orbOf(first)->displayName() == QStringLiteral("Vega"); }, kWaitMs));
    EXPECT_EQ(orbOf(first)->avatarSeed(), seed);
    EXPECT_EQ(orbOf(second)->avatarSeed(), seed);

    const std::optional<AccountSession> stored = await(AccountStore::shared().load());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->displayName, QStringLiteral("Vega"));
    EXPECT_EQ(stored->avatarSeed, seed);
}

TEST_F(AccountWindowsTest, AnOpenConsoleSaysTheSessionEndedAndSignsInAgain)
{
    MainWindow *window = start();
    ASSERT_NE(window, nullptr);
    QAbstractButton *openConsole = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *row = homeOf(window)->findChild<SessionRowView *>();
            return row && (openConsole = visibleButton(row, "primaryAction"));
        },
        kWaitMs));
    click(openConsole);
    auto *console = qobject_cast<ConsoleView *>(window->rootView()->currentScreen());
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->viewModel()->payload().has_value(); }, kWaitMs));

    // The service restarted and lost the sign-in; the console's next poll hears it.
    service.forgetSessionsOf(kEmail);
    QAbstractButton *signInAgain = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (signInAgain = visibleButton(console, "signInAgainButton")); }, kWaitMs));
    EXPECT_EQ(console->syncText(), QStringLiteral("Session ended"));
    EXPECT_EQ(console->errorBannerText(), QStringLiteral("Your session has ended. Sign in again to continue."));

    click(signInAgain);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsSignIn(window); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hasSessionCookie(service.baseUrl()); }, kWaitMs));
    EXPECT_EQ(await(AccountStore::shared().load()), std::nullopt);
}

TEST_F(AccountWindowsTest, TheSignInScreenAfterASignOutTakesTheAddressAtOnce)
{
    MainWindow *window = start();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    struct Case {
        const char *name;
        std::function<void()> signOut;
    };
    const Case cases[] = {
        {"Log out in the profile sheet",
         [&] {
             logOut(window);
             // As the desktop does once the sheet has gone.
             window->activateWindow();
         }},
        {"Sign in again after the session ended",
         [&] {
             service.forgetSessionsOf(kEmail);
             click(homeOf(window)->findChild<QAbstractButton *>(QStringLiteral("refreshButton")));
             QAbstractButton *again = nullptr;
             ASSERT_TRUE(QTest::qWaitFor([&] { return (again = visibleButton(homeOf(window), "signInAgainButton")); },
                                         kWaitMs));
             click(again);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!homeOf(window))
            signInAgain(window);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        c.signOut();
        ASSERT_TRUE(QTest::qWaitFor([&] { return showsSignIn(window); }, kWaitMs));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        auto *flow = qobject_cast<AuthFlowView *>(window->rootView()->currentScreen());
        QLineEdit *email = flow->requestCodeView()->emailField()->lineEdit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == email; }, kWaitMs))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
        // What the DJ types goes to the field.
        const QString before = email->text();
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_A);
        EXPECT_EQ(email->text(), before + QLatin1Char('a'));
    }
}

TEST_F(AccountWindowsTest, TheSameDJSignsInAgainToTheSamePicture)
{
    MainWindow *window = start();
    ASSERT_NE(window, nullptr);
    const QString seed = choosePortrait(window);
    ASSERT_FALSE(seed.isEmpty());

    logOut(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsSignIn(window); }, kWaitMs));
    // The choice is kept, under no address.
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(kEmail.toUtf8()));

    signInAgain(window);
    auto *orb = homeOf(window)->findChild<ProfileOrbButton *>(QStringLiteral("profileOrb"));
    EXPECT_EQ(orb->avatarSeed(), seed);
    EXPECT_EQ(window->rootView()->appState().account()->avatarSeed, seed);
}

namespace {

// The desktop's notifications recorded on a bus of the test's own, set up
// before the application first speaks to the bus.
class SessionEndTest : public SharedAccountTest {
protected:
    void SetUp() override
    {
        SharedAccountTest::SetUp();
        ASSERT_TRUE(bus.isRunning());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        ASSERT_TRUE(notifications.registerOn(bus.connect(QStringLiteral("notifications"))));
        QSettings().setValue(QString::fromLatin1(NotificationCenter::kAuthorizationKey), QStringLiteral("authorized"));
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("DJ Nova"));
        token = service.addEvent(kEmail, QStringLiteral("Gala"));
        QNetworkCookie cookie(FakeCratewiseService::kSessionCookieName, service.signIn(kEmail));
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
        NetworkSession::cookieStore()->setCookiesFromUrl({cookie}, service.baseUrl());
        const AccountSession account =
            AccountSession::make(service.baseUrl(), QStringLiteral("DJ Nova"), kEmail, QStringLiteral("seed"));
        ASSERT_TRUE(await(AccountStore::shared().save(account)).ok());
        app = std::make_unique<CratewiseApp>(BundleInfo());
    }
    void TearDown() override
    {
        app.reset();
        SharedAccountTest::TearDown();
    }

    // The service restarted and lost the sign-in; the DJ refreshes the home and
    // chooses "Sign in again".
    void endSessionAndSignInAgain(MainWindow *window)
    {
        service.forgetSessionsOf(kEmail);
        click(homeOf(window)->findChild<QAbstractButton *>(QStringLiteral("refreshButton")));
        QAbstractButton *again = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (again = visibleButton(homeOf(window), "signInAgainButton")); }, kWaitMs));
        click(again);
        ASSERT_TRUE(QTest::qWaitFor([&] { return showsSignIn(window); }, kWaitMs));
    }

    QStringList shown(const QString &summary) const
    {
        QStringList bodies;
        for (const RecordingNotificationServer::Call &call : notifications.calls) {
            if (call.summary == summary)
                bodies.append(call.body);
        }
        return bodies;
    }

    PrivateBus bus;
    RecordingNotificationServer notifications;
    FakeCratewiseService service;
    QString token;
    std::unique_ptr<CratewiseApp> app;
};

} // namespace

TEST_F(SessionEndTest, ARequestMadeWhileTheDJSignsInAgainIsAnnouncedOnce)
{
    app->start(QString(), QString());
    MainWindow *window = app->windows()->mainWindows().first();
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    // The tray follows the event from its first state on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->feed(token) && hub->feed(token)->payload(); }, kWaitMs));

    endSessionAndSignInAgain(window);
    auto *flow = qobject_cast<AuthFlowView *>(window->rootView()->currentScreen());
    EXPECT_EQ(flow->requestCodeView()->email(), kEmail);

    // A guest asks for a song meanwhile.
    ASSERT_TRUE(service.addRequest(token, QStringLiteral("guest-song"), QStringLiteral("Gap Song"),
                                   QStringLiteral("Nova Band")));
    signInOn(service, window);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(QStringLiteral("New song request")).isEmpty(); }, kWaitMs));
    EXPECT_TRUE(shown(QStringLiteral("New song request")).first().contains(QStringLiteral("Gap Song")));
    // The next state tells nothing more: it was read once the poll after it goes out.
    hub->menuDidOpen();
    const qsizetype polls = service.requestsTo(statePathOf(token)).size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestsTo(statePathOf(token)).size() > polls + 1; }, kWaitMs));
    hub->menuDidClose();
    EXPECT_EQ(shown(QStringLiteral("New song request")).size(), 1);
}

TEST_F(SessionEndTest, AnotherAccountSigningInLetsGoOfWhatWasKept)
{
    app->start(QString(), QString());
    MainWindow *window = app->windows()->mainWindows().first();
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->feed(token) && hub->feed(token)->payload(); }, kWaitMs));
    // The counts the event's first state was taken with.
    const QString counts = ConsoleSettingsKey::make(ConsoleSettingsKey::kCountsPrefix, token);
    const auto stored = [&] {
        ConsoleSettingsWriter::waitForWrites();
        return ConsoleSettingsWriter::read(counts).isValid();
    };
    ASSERT_TRUE(QTest::qWaitFor(stored, kWaitMs));

    endSessionAndSignInAgain(window);
    EXPECT_TRUE(stored()) << "kept for the same account";
    const QString other = QStringLiteral("vega@example.com");
    service.addAccount(other, QStringLiteral("DJ Vega"));
    signInOn(service, window, other);

    EXPECT_FALSE(stored());
}

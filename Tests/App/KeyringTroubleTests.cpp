#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QNetworkCookie>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <ostream>

#include "App/AccountSignIn.h"
#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "Auth/AccountStore.h"
#include "Auth/AuthFlowView.h"
#include "Auth/DeepLinkRouter.h"
#include "Home/HomeView.h"
#include "Networking/AccountClient.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Platform/SecretStore.h"
#include "Profile/ProfileView.h"
#include "Support/Await.h"
#include "Support/FakeCratewiseService.h"
#include "Support/PrivateBus.h"

// What the DJ is told when the keyring is locked or silent. Each test runs in a
// process of its own, with a session bus (and keyring) of its own.

namespace {

constexpr int kWaitMs = 20000;
const QString kEmail = QStringLiteral("nova@example.com");
const QString kLoginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

QDBusMessage secretServiceCall(const QString &method)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    return QDBusMessage::createMethodCall(kSecretService, QStringLiteral("/org/freedesktop/secrets"),
                                          QStringLiteral("org.freedesktop.Secret.Service"), method);
}

// An unlocked keyring daemon on a bus of the test's own, which becomes the
// process's session bus unless `asSessionBus` is false. The bus starts nothing,
// so an unlock prompt fails at once. Kept to the end of the process (the bus ends
// with it, and the daemon with the bus): the keyring's client library ends the
// process when its bus goes.
class OwnKeyring {
public:
    explicit OwnKeyring(bool asSessionBus = true)
    {
        if (!m_bus.isRunning() || !m_home.isValid())
            return;
        if (asSessionBus)
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        QProcess daemon;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        // A daemon of its own, not the session's.
        environment.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
        environment.remove(QStringLiteral("SSH_AUTH_SOCK"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        daemon.setProcessEnvironment(environment);
        daemon.start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--daemonize")});
        if (!daemon.waitForStarted(10000))
            return;
        daemon.write("cratewise-test");
        daemon.closeWriteChannel();
        if (!daemon.waitForFinished(10000))
            return;
        // Ready once it answers on the bus.
        m_connection = m_bus.connect(QStringLiteral("keyring-user"));
        m_ready = QTest::qWaitFor(
            [this] {
                QDBusMessage search = secretServiceCall(QStringLiteral("SearchItems"));
                search << QVariant::fromValue(QMap<QString, QString>());
                return m_connection.call(search).type() == QDBusMessage::ReplyMessage;
            },
            kWaitMs);
    }
    Q_DISABLE_COPY_MOVE(OwnKeyring)

    bool isReady() const { return m_ready; }
    // A connection to the keyring's bus.
    const QDBusConnection &connection() const { return m_connection; }

    bool lock()
    {
        QDBusMessage call = secretServiceCall(QStringLiteral("Lock"));
        call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kLoginCollection)});
        return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
    }

    // How many locked items the keyring holds for `service` and `key`.
    static int lockedItems(const QString &service, const QString &key)
    {
        QDBusMessage search = secretServiceCall(QStringLiteral("SearchItems"));
        search << QVariant::fromValue(
            QMap<QString, QString>{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}});
        const QDBusMessage reply = QDBusConnection::sessionBus().call(search);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return -1;
        return int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size());
    }

private:
    PrivateBus m_bus;
    QTemporaryDir m_home;
    QDBusConnection m_connection{QString()};
    bool m_ready = false;
};

// The Secret Service on the process's session bus (a bus of the test's own) as a
// keyring that answers the account's removal late: every call goes on to a real
// keyring on a bus of its own and its answer comes back, but a Delete of the
// account's item waits until the test has it go on, or answered as done with the
// item left in place. Calls are passed on from a thread of their own, so no
// blocking call of the test or the app waits on the GUI thread. Kept to the end
// of the process, as OwnKeyring.
class LateRemovalKeyring final : public QDBusVirtualObject {
public:
    LateRemovalKeyring()
        : m_keyring(false)
    {
        if (!m_keyring.isReady() || !m_bus.isRunning())
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        m_front = m_bus.connect(QStringLiteral("late-keyring"));
        // Registered before it moves: the registration gives it a child of this thread.
        if (!m_front.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath))
            return;
        m_thread.start();
        moveToThread(&m_thread);
        m_ready = m_front.registerService(kSecretService);
    }
    Q_DISABLE_COPY_MOVE(LateRemovalKeyring)

    bool isReady() const { return m_ready; }
    // How many Deletes of the account's item have come.
    int heldRemovals() const { return m_heldCount; }
    // The Deletes waiting go on to the keyring (`removes`), or are answered as
    // done while the item stays.
    void answerRemovals(bool removes)
    {
        QMetaObject::invokeMethod(this, [this, removes] {
            for (const QDBusMessage &message : std::exchange(m_held, {})) {
                if (removes)
                    passOn(message);
                else
                    m_front.send(message.createReply(QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))));
            }
        });
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // Taken on the object's thread, whichever thread the bus delivers on.
        QMetaObject::invokeMethod(this, [this, message] {
            if (isAccountRemoval(message)) {
                m_held.append(message);
                ++m_heldCount;
                return;
            }
            passOn(message);
        });
        return true;
    }

private:
    bool isAccountRemoval(const QDBusMessage &message) const
    {
        if (message.interface() != QLatin1String("org.freedesktop.Secret.Item")
            || message.member() != QLatin1String("Delete"))
            return false;
        QDBusMessage get = QDBusMessage::createMethodCall(
            kSecretService, message.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Attributes");
        const QDBusMessage reply = m_keyring.connection().call(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        const QVariant attributes = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
        return qdbus_cast<QMap<QString, QString>>(attributes).value(QStringLiteral("server"))
               == AccountStore::defaultService();
    }

    void passOn(const QDBusMessage &message)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kSecretService, message.path(), message.interface(), message.member());
        call.setArguments(message.arguments());
        auto *watcher = new QDBusPendingCallWatcher(m_keyring.connection().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, message, watcher] {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            m_front.send(reply.type() == QDBusMessage::ReplyMessage
                             ? message.createReply(reply.arguments())
                             : message.createErrorReply(reply.errorName(), reply.errorMessage()));
        });
    }

    OwnKeyring m_keyring;
    PrivateBus m_bus;
    QDBusConnection m_front{QString()};
    QThread m_thread;
    QList<QDBusMessage> m_held; // the thread's own
    std::atomic<int> m_heldCount = 0;
    bool m_ready = false;
};

// A Secret Service that finds a locked item for every search and answers
// nothing else, as one waiting on an unlock prompt nobody answers.
class StuckSecretService final : public QDBusVirtualObject {
public:
    explicit StuckSecretService(QDBusConnection bus)
        : m_bus(std::move(bus))
    {}

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.member() == QLatin1String("SearchItems")) {
            const QList<QDBusObjectPath> unlocked;
            const QList<QDBusObjectPath> locked{QDBusObjectPath(kLoginCollection + QStringLiteral("/1"))};
            m_bus.send(message.createReply({QVariant::fromValue(unlocked), QVariant::fromValue(locked)}));
        }
        return true; // taken, never answered
    }

private:
    QDBusConnection m_bus;
};

// This process's session bus becomes a private one whose Secret Service finds
// a locked item and answers nothing else. Kept to the end of the process, as
// the keyring's client library needs.
void useStuckKeyring()
{
    static PrivateBus *bus = new PrivateBus;
    ASSERT_TRUE(bus->isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    QDBusConnection keyring = bus->connect(QStringLiteral("stuck-keyring"));
    static StuckSecretService *stuck = new StuckSecretService(keyring);
    ASSERT_TRUE(keyring.registerVirtualObject(QStringLiteral("/"), stuck, QDBusConnection::SubPath));
    ASSERT_TRUE(keyring.registerService(QStringLiteral("org.freedesktop.secrets")));
}

void click(QAbstractButton *button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
}

// The sample account signed in with `service`: its session cookie (its value in
// `cookieValue` when given) and the stored account.
AccountSession storeSignIn(FakeCratewiseService &service, QByteArray *cookieValue = nullptr)
{
    service.addAccount(kEmail, QStringLiteral("DJ Nova"));
    QNetworkCookie cookie(FakeCratewiseService::kSessionCookieName, service.signIn(kEmail));
    if (cookieValue)
        *cookieValue = cookie.value();
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    NetworkSession::cookieStore()->setCookiesFromUrl({cookie}, service.baseUrl());
    const AccountSession account =
        AccountSession::make(service.baseUrl(), QStringLiteral("DJ Nova"), kEmail, QStringLiteral("seed"));
    EXPECT_TRUE(await(AccountStore::shared().save(account)).ok());
    EXPECT_TRUE(await(NetworkSession::cookieStore()->flush()));
    return account;
}

// The profile sheet's "Log out", as the DJ reaches it from `home`.
void logOut(HomeView *home)
{
    ASSERT_NE(home, nullptr);
    click(home->findChild<QAbstractButton *>(QStringLiteral("profileOrb")));
    ProfileView *sheet = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (sheet = home->findChild<ProfileView *>()) && sheet->isVisible(); }, kWaitMs));
    click(sheet->findChild<QAbstractButton *>(QStringLiteral("logOut")));
}

} // namespace

// The DJ logs out from the profile sheet while the keyring is locked (its unlock
// prompt fails): the home says so and stays, the account stays stored and
// signed in, and the service is not told.
TEST(KeyringTrouble, ALockedKeyringKeepsTheDJSignedInAndSaysSo)
{
    static OwnKeyring *ownKeyring = new OwnKeyring;
    OwnKeyring &keyring = *ownKeyring;
    ASSERT_TRUE(keyring.isReady());
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.addAccount(kEmail, QStringLiteral("DJ Nova"));
    QNetworkCookie cookie(FakeCratewiseService::kSessionCookieName, service.signIn(kEmail));
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    NetworkSession::cookieStore()->setCookiesFromUrl({cookie}, service.baseUrl());
    const AccountSession account =
        AccountSession::make(service.baseUrl(), QStringLiteral("DJ Nova"), kEmail, QStringLiteral("seed"));
    ASSERT_TRUE(await(AccountStore::shared().save(account)).ok());
    ASSERT_TRUE(await(NetworkSession::cookieStore()->flush()));

    DeepLinkRouter router;
    RootView root(AppState::home(account), &router, nullptr);
    root.resize(1100, 760);
    root.show();
    auto *home = qobject_cast<HomeView *>(root.currentScreen());
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(keyring.lock());
    ASSERT_EQ(OwnKeyring::lockedItems(AccountStore::shared().service(), AccountStore::shared().account()), 1);

    click(home->findChild<QAbstractButton *>(QStringLiteral("profileOrb")));
    ProfileView *sheet = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (sheet = home->findChild<ProfileView *>()) && sheet->isVisible(); }, kWaitMs));
    click(sheet->findChild<QAbstractButton *>(QStringLiteral("logOut")));

    auto *failure = home->findChild<QLabel *>(QStringLiteral("signOutFailure"));
    ASSERT_NE(failure, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure->isVisible(); }, kWaitMs));
    EXPECT_TRUE(failure->text().startsWith(QStringLiteral("The keyring is locked"))) << failure->text().toStdString();
    EXPECT_EQ(root.currentScreen(), home);
    EXPECT_EQ(root.appState(), AppState::home(account));
    EXPECT_EQ(OwnKeyring::lockedItems(AccountStore::shared().service(), AccountStore::shared().account()), 1);
    ASSERT_TRUE(AccountStore::shared().known().has_value());
    EXPECT_EQ(*AccountStore::shared().known(), account);
    EXPECT_TRUE(service.requestsTo("/api/auth/logout").isEmpty());
    EXPECT_TRUE(service.isSignedIn(cookie.value()));
}

// A keyring that finds the stored sign-in but never unlocks it: the first
// window comes on the sign-in screen, which says the keyring is not answering.
TEST(KeyringTrouble, ASilentKeyringAtStartIsNamedOnTheSignInScreen)
{
    useStuckKeyring();
    if (::testing::Test::HasFatalFailure())
        return;
    AccountStore::shared().prefetch();

    CratewiseApp app{BundleInfo()};
    ASSERT_EQ(app.start(QString(), QString()), CratewiseApp::StartResult::started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.windows()->mainWindows().isEmpty(); }, 30000));
    auto *flow = qobject_cast<AuthFlowView *>(app.windows()->mainWindows().first()->rootView()->currentScreen());
    ASSERT_NE(flow, nullptr);
    auto *notice = flow->findChild<QLabel *>(QStringLiteral("keyringNotice"));
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }, kWaitMs));
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("The keyring is not answering")))
        << notice->text().toStdString();
}

// The sign-in calls carry no account, so a keyring that is slow to hand over
// the stored cookies does not hold them: the code is asked for and checked at
// once, and the new session cookie outlives the late read of the stored ones.
TEST(KeyringTrouble, ASilentKeyringDoesNotHoldTheSignInCalls)
{
    useStuckKeyring();
    if (::testing::Test::HasFatalFailure())
        return;
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.addAccount(kEmail, QStringLiteral("DJ Nova"));

    CookieStore *jar = NetworkSession::cookieStore();
    ASSERT_FALSE(jar->isLoaded());
    const AccountClient client(service.baseUrl());
    const auto requested = await(client.requestCode(kEmail));
    ASSERT_TRUE(requested.ok()) << requested.errorDescription().toStdString();
    EXPECT_FALSE(jar->isLoaded()) << "the code was asked for only once the stored cookies were read";
    const auto verified = await(client.verifyCode(kEmail, service.codeFor(kEmail)));
    ASSERT_TRUE(verified.ok()) << verified.errorDescription().toStdString();
    EXPECT_FALSE(jar->isLoaded()) << "the code was checked only once the stored cookies were read";

    ASSERT_TRUE(QTest::qWaitFor([&] { return jar->isLoaded(); }, kWaitMs));
    const QList<QNetworkCookie> sent = jar->cookiesForUrl(service.baseUrl());
    EXPECT_TRUE(std::any_of(sent.cbegin(), sent.cend(), [&](const QNetworkCookie &cookie) {
        return cookie.name() == FakeCratewiseService::kSessionCookieName && service.isSignedIn(cookie.value());
    }));
}

// The DJ logs out with the keyring locked and opens File → New Window before it
// has refused: the new window shows the home the others show, and says why.
TEST(KeyringTrouble, AWindowOpenedDuringARefusedSignOutShowsTheSameHome)
{
    static OwnKeyring *ownKeyring = new OwnKeyring;
    ASSERT_TRUE(ownKeyring->isReady());
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    const AccountSession account = storeSignIn(service);
    CratewiseApp app{BundleInfo()};
    ASSERT_EQ(app.start(QString(), QString()), CratewiseApp::StartResult::started);
    ASSERT_EQ(app.windows()->mainWindows().size(), 1);
    MainWindow *first = app.windows()->mainWindows().first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<HomeView *>(first->rootView()->currentScreen()); }, kWaitMs));
    ASSERT_TRUE(ownKeyring->lock());

    logOut(qobject_cast<HomeView *>(first->rootView()->currentScreen()));
    ASSERT_TRUE(AccountSignIn::shared()->isSigningOut());
    auto *newWindow = first->findChild<QAction *>(QStringLiteral("newWindow"));
    ASSERT_NE(newWindow, nullptr);
    newWindow->trigger();
    ASSERT_EQ(app.windows()->mainWindows().size(), 2);

    for (MainWindow *window : app.windows()->mainWindows()) {
        SCOPED_TRACE(window == first ? "the window logged out from" : "the window opened meanwhile");
        auto *home = qobject_cast<HomeView *>(window->rootView()->currentScreen());
        ASSERT_NE(home, nullptr);
        auto *failure = home->findChild<QLabel *>(QStringLiteral("signOutFailure"));
        ASSERT_NE(failure, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return failure->isVisible(); }, kWaitMs));
        EXPECT_TRUE(failure->text().startsWith(QStringLiteral("The keyring is locked")))
            << failure->text().toStdString();
        EXPECT_EQ(window->rootView()->appState(), AppState::home(account));
    }
}

// The DJ logs out in one of two windows and the keyring answers the removal only
// after the app stopped waiting for it (every home then says the DJ is still
// signed in). What the app shows follows what the keyring did: once it removed
// the account after all, every window signs out, the service is told, and no
// session cookie stays stored; once it refused, the DJ stays signed in and every
// home says why.
struct LateRemovalCase {
    const char *name;
    bool removes;

    friend void PrintTo(const LateRemovalCase &c, std::ostream *out) { *out << c.name; }
};

class LateRemoval : public ::testing::TestWithParam<LateRemovalCase> {};

TEST_P(LateRemoval, WhatTheWindowsShowFollowsWhatTheKeyringDid)
{
    const LateRemovalCase &late = GetParam();
    static LateRemovalKeyring *keyring = new LateRemovalKeyring;
    ASSERT_TRUE(keyring->isReady());
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    QByteArray cookie;
    const AccountSession account = storeSignIn(service, &cookie);
    CratewiseApp app{BundleInfo()};
    ASSERT_EQ(app.start(QString(), QString()), CratewiseApp::StartResult::started);
    ASSERT_EQ(app.windows()->mainWindows().size(), 1);
    MainWindow *first = app.windows()->mainWindows().first();
    const auto homeOf = [](MainWindow *window) {
        return qobject_cast<HomeView *>(window->rootView()->currentScreen());
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return homeOf(first); }, kWaitMs));
    auto *newWindow = first->findChild<QAction *>(QStringLiteral("newWindow"));
    ASSERT_NE(newWindow, nullptr);
    newWindow->trigger();
    const QList<MainWindow *> windows = app.windows()->mainWindows();
    ASSERT_EQ(windows.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return homeOf(windows.last()); }, kWaitMs));

    logOut(homeOf(first));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyring->heldRemovals() > 0; }, kWaitMs));
    // The keyring's time limit comes first.
    const auto homesSay = [&](const QString &text) {
        return std::all_of(windows.begin(), windows.end(), [&](MainWindow *window) {
            HomeView *home = homeOf(window);
            auto *failure = home ? home->findChild<QLabel *>(QStringLiteral("signOutFailure")) : nullptr;
            return failure && failure->isVisible() && failure->text().startsWith(text);
        });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return homesSay(QStringLiteral("The keyring is not answering")); }, 30000));
    keyring->answerRemovals(late.removes);

    SecretStore secrets;
    if (late.removes) {
        for (MainWindow *window : windows) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return window->rootView()->appState() == AppState::loggedOut()
                           && qobject_cast<AuthFlowView *>(window->rootView()->currentScreen());
                },
                kWaitMs));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !service.isSignedIn(cookie); }, kWaitMs)) << "told at the service";
    } else {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return homesSay(QStringLiteral("The keyring could not be used")); }, kWaitMs));
        for (MainWindow *window : windows)
            EXPECT_EQ(window->rootView()->appState(), AppState::home(account));
        EXPECT_TRUE(service.requestsTo("/api/auth/logout").isEmpty());
        EXPECT_TRUE(service.isSignedIn(cookie));
    }
    // What the next launch finds.
    ASSERT_TRUE(await(NetworkSession::cookieStore()->flush()));
    const SecretStore::Lookup cookies =
        await(secrets.lookup(NetworkSession::cookieItemService(), NetworkSession::cookieItemKey()));
    EXPECT_EQ(cookies.data.contains(cookie), !late.removes);
    AccountStore relaunched(secrets);
    EXPECT_EQ(await(relaunched.load()), late.removes ? std::nullopt : std::make_optional(account));
}

INSTANTIATE_TEST_SUITE_P(KeyringTrouble, LateRemoval,
                         ::testing::Values(LateRemovalCase{"RemovedAfterAll", true}, LateRemovalCase{"Refused", false}),
                         [](const ::testing::TestParamInfo<LateRemovalCase> &info) { return info.param.name; });

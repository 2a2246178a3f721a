#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QDir>

#include "Support/Await.h"

#include "Networking/AccountClient.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Platform/SecretStore.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include "Support/FakeCratewiseService.h"
#include "Support/PrivateBus.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");

QList<QByteArray> cookieNames(const QUrl &url)
{
    QList<QByteArray> names;
    for (const QNetworkCookie &cookie : NetworkSession::cookieStore()->cookiesForUrl(url))
        names.append(cookie.name());
    return names;
}

std::optional<QByteArray> storedItem()
{
    SecretStore secrets;
    const SecretStore::Lookup item =
        await(secrets.lookup(NetworkSession::cookieItemService(), NetworkSession::cookieItemKey()));
    if (item.status != SecretStore::Status::found)
        return std::nullopt;
    return item.data;
}

// A new manager and jar, with the stored cookies read, as the next launch has them.
void relaunch()
{
    NetworkSession::reset();
    ASSERT_TRUE(await(NetworkSession::cookieStore()->flush()));
}

// Files of this test's own folders that contain `needle`.
QStringList filesHolding(const QByteArray &needle)
{
    QStringList found;
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        QDirIterator files(qEnvironmentVariable(variable), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                found.append(file.fileName());
        }
    }
    return found;
}

QByteArray signIn(FakeCratewiseService &service)
{
    const AccountClient client(service.baseUrl());
    EXPECT_TRUE(await(client.requestCode(kEmail)).ok());
    EXPECT_TRUE(await(client.verifyCode(kEmail, service.codeFor(kEmail))).ok());
    EXPECT_TRUE(await(client.fetchSessions()).ok());
    return service.lastRequest().cookie("qv_dj");
}

class CookieSession : public ::testing::Test {
protected:
    void TearDown() override
    {
        NetworkSession::reset();
        await(SecretStore().remove(NetworkSession::cookieItemService(), NetworkSession::cookieItemKey()));
    }
};

TEST_F(CookieSession, TheSignInCookieLivesInTheKeyringOnlyAndSurvivesARestart)
{
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.addAccount(kEmail, QStringLiteral("DJ"));
    const QByteArray cookie = signIn(service);
    ASSERT_FALSE(cookie.isEmpty());
    await(NetworkSession::cookieStore()->flush());

    EXPECT_TRUE(storedItem().value_or(QByteArray()).contains(cookie));
    EXPECT_EQ(filesHolding(cookie), QStringList());
    EXPECT_FALSE(QFileInfo::exists(NetworkSession::cookieFilePath()));

    // A new manager reads the keyring again, as the next launch would.
    NetworkSession::reset();
    ASSERT_TRUE(await(AccountClient(service.baseUrl()).fetchSessions()).ok());
    EXPECT_EQ(service.lastRequest().cookie("qv_dj"), cookie);
}

TEST_F(CookieSession, SignOutLeavesNoCookieInTheKeyring)
{
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.addAccount(kEmail, QStringLiteral("DJ"));
    const QByteArray cookie = signIn(service);
    await(NetworkSession::cookieStore()->flush());
    ASSERT_TRUE(storedItem().has_value());

    // As a sign-out does: the session cookie leaves the keyring at once and is
    // sent, from memory, with the logout call alone; the reply's own deletion
    // cookie is not what removes it (a late one must not touch a newer session).
    NetworkSession::cookieStore()->holdInMemory(QStringLiteral("qv_dj"), service.baseUrl());
    await(NetworkSession::cookieStore()->flush());
    EXPECT_EQ(storedItem(), std::nullopt);
    ASSERT_TRUE(await(AccountClient(service.baseUrl()).logout()).ok());
    EXPECT_EQ(service.lastRequest().cookie("qv_dj"), cookie);
    NetworkSession::cookieStore()->releaseHeld(QStringLiteral("qv_dj"), service.baseUrl());
    await(NetworkSession::cookieStore()->flush());
    EXPECT_EQ(storedItem(), std::nullopt);
    EXPECT_TRUE(cookieNames(service.baseUrl()).isEmpty());

    relaunch();
    EXPECT_TRUE(cookieNames(service.baseUrl()).isEmpty());
    EXPECT_EQ(filesHolding(cookie), QStringList());
}

// Whatever runs while the stored cookies are being read (a timer, a reply) finds
// the same manager and jar, and its calls go out with the stored session cookie.
TEST_F(CookieSession, CallsMadeWhileTheStoredCookiesAreReadShareOneSession)
{
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.addAccount(kEmail, QStringLiteral("DJ"));
    const QByteArray cookie = signIn(service);
    ASSERT_TRUE(await(NetworkSession::cookieStore()->flush()));

    NetworkSession::reset();
    QPointer<NetworkSession> duringTheRead;
    bool fired = false;
    QTimer::singleShot(0, [&] {
        duringTheRead = NetworkSession::shared();
        fired = true;
    });
    QPointer<NetworkSession> first = NetworkSession::shared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, 10000));
    EXPECT_EQ(duringTheRead, first);
    EXPECT_EQ(NetworkSession::shared(), first);
    ASSERT_TRUE(await(AccountClient(service.baseUrl()).fetchSessions()).ok());
    EXPECT_EQ(service.lastRequest().cookie("qv_dj"), cookie);
}

TEST_F(CookieSession, DeletingTheSessionCookieLeavesEveryOtherCookie)
{
    const QUrl api(QStringLiteral("https://api.example.test"));
    const QUrl other(QStringLiteral("https://other.example.test"));
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(7);
    auto persistent = [&](const char *name) {
        QNetworkCookie cookie(name, "v");
        cookie.setExpirationDate(expiry);
        return cookie;
    };
    CookieStore *jar = NetworkSession::cookieStore();
    jar->setCookiesFromUrl({persistent("qv_dj"), persistent("theme")}, api);
    jar->setCookiesFromUrl({persistent("qv_dj")}, other);

    jar->deleteCookie(QStringLiteral("qv_dj"), api);
    EXPECT_EQ(cookieNames(api), QList<QByteArray>{"theme"});
    EXPECT_EQ(cookieNames(other), QList<QByteArray>{"qv_dj"});

    ASSERT_TRUE(await(jar->flush()));
    relaunch();
    EXPECT_EQ(cookieNames(api), QList<QByteArray>{"theme"});
    EXPECT_EQ(cookieNames(other), QList<QByteArray>{"qv_dj"});
}

TEST_F(CookieSession, SessionCookiesAndDamagedLinesAreNotRestored)
{
    const QUrl api(QStringLiteral("https://api.example.test"));
    NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("transient", "1")}, api);
    EXPECT_EQ(cookieNames(api), QList<QByteArray>{"transient"});
    await(NetworkSession::cookieStore()->flush());
    EXPECT_EQ(storedItem(), std::nullopt);

    ASSERT_TRUE(await(SecretStore().write(NetworkSession::cookieItemService(), NetworkSession::cookieItemKey(),
                                          "\x01garbage;;;=\n"))
                    .ok);
    relaunch();
    EXPECT_TRUE(cookieNames(api).isEmpty());
}

TEST_F(CookieSession, AnOldCookieFileIsMovedIntoTheKeyringOnceAndDeleted)
{
    NetworkSession::reset();
    const QByteArray line =
        "qv_dj=old-session; expires=" + QDateTime::currentDateTimeUtc().addDays(20).toString(Qt::RFC2822Date).toLatin1()
        + "; domain=127.0.0.1; path=/";
    QDir().mkpath(QFileInfo(NetworkSession::cookieFilePath()).absolutePath());
    QFile file(NetworkSession::cookieFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(line + '\n');
    file.close();

    NetworkSession::cookieStore();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QFileInfo::exists(NetworkSession::cookieFilePath()); }, 10000));
    EXPECT_EQ(cookieNames(QUrl(QStringLiteral("http://127.0.0.1:1/"))), QList<QByteArray>{"qv_dj"});
    EXPECT_FALSE(QFileInfo::exists(NetworkSession::cookieFilePath()));
    EXPECT_TRUE(storedItem().value_or(QByteArray()).contains("old-session"));
    EXPECT_EQ(filesHolding("old-session"), QStringList());
}

// However many cookies the service sets, the jar keeps a bounded few: every
// later request still carries the session cookie, in a Cookie header a server
// takes, a renewed session cookie is taken, and the keyring item stays small.
TEST_F(CookieSession, TheServicesCookiesAreBounded)
{
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.addAccount(kEmail, QStringLiteral("DJ"));
    ASSERT_FALSE(signIn(service).isEmpty());
    const QByteArray path = service.lastRequest().path;
    const AccountClient client(service.baseUrl());
    for (int i = 0; i < 80; ++i) {
        service.setCookieNext(path,
                              "extra" + QByteArray::number(i) + '=' + QByteArray(1000, 'x') + "; Path=/; Max-Age=3600");
        ASSERT_TRUE(await(client.fetchSessions()).ok()) << i;
    }
    service.setCookieNext(path, "huge=" + QByteArray(CookieStore::kMaxCookieBytes, 'x') + "; Path=/; Max-Age=3600");
    ASSERT_TRUE(await(client.fetchSessions()).ok());
    const QByteArray renewed = signIn(service);

    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch ? "after a relaunch" : "in this run");
        ASSERT_TRUE(await(client.fetchSessions()).ok());
        EXPECT_EQ(service.lastRequest().cookie("qv_dj"), renewed);
        EXPECT_LE(service.lastRequest().header("Cookie").size(), 8 * 1024);
        EXPECT_TRUE(service.lastRequest().cookie("huge").isEmpty());
        ASSERT_TRUE(await(NetworkSession::cookieStore()->flush()));
        EXPECT_LE(storedItem().value_or(QByteArray()).size(), 16 * 1024);
        relaunch();
    }
}

// The bus has no Secret Service: this test case runs in a process of its own,
// and nothing has connected to the harness's bus before.
TEST(CookieSessionWithoutKeyring, SignInWorksForThisRunSaysSoOnceAndWritesNothing)
{
    // Kept to the end of the process: the keyring's client library ends the
    // process when its bus goes.
    static PrivateBus *bus = new PrivateBus;
    ASSERT_TRUE(bus->isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());

    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.addAccount(kEmail, QStringLiteral("DJ"));
    QSignalSpy failed(NetworkSession::cookieStore(), &CookieStore::rememberingFailed);
    const QByteArray cookie = signIn(service);
    ASSERT_FALSE(cookie.isEmpty());
    await(NetworkSession::cookieStore()->flush());
    // A later change is not announced again.
    QNetworkCookie theme("theme", "dark");
    theme.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    NetworkSession::cookieStore()->setCookiesFromUrl({theme}, service.baseUrl());
    await(NetworkSession::cookieStore()->flush());

    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(NetworkSession::cookieStore()->canRemember());
    EXPECT_EQ(filesHolding(cookie), QStringList());
    ASSERT_TRUE(await(AccountClient(service.baseUrl()).fetchSessions()).ok());
    EXPECT_EQ(service.lastRequest().cookie("qv_dj"), cookie);
}

} // namespace

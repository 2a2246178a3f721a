#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkCookie>

#include "Support/Await.h"

#include "Networking/AccountClient.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Support/FakeCratewiseService.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");

QList<QByteArray> cookieNames(const QUrl &url)
{
    QList<QByteArray> names;
    for (const QNetworkCookie &cookie : NetworkSession::cookieStore()->cookiesForUrl(url))
        names.append(cookie.name());
    return names;
}

TEST(CookieSession, TheSignInCookieIsSentLaterAndSurvivesARestart)
{
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.addAccount(kEmail, QStringLiteral("DJ"));
    const AccountClient client(service.baseUrl());

    ASSERT_TRUE(await(client.requestCode(kEmail)).ok());
    ASSERT_TRUE(await(client.verifyCode(kEmail, service.codeFor(kEmail))).ok());
    ASSERT_TRUE(await(client.fetchSessions()).ok());
    EXPECT_TRUE(service.lastRequest().header("cookie").contains("qv_dj="));

    // A new manager reads the jar file again, as the next launch would.
    NetworkSession::reset();
    ASSERT_TRUE(await(AccountClient(service.baseUrl()).fetchSessions()).ok());
    EXPECT_TRUE(service.lastRequest().header("cookie").contains("qv_dj="));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(NetworkSession::cookieFilePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(CookieSession, DeletingTheSessionCookieLeavesEveryOtherCookie)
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

    NetworkSession::reset();
    EXPECT_EQ(cookieNames(api), QList<QByteArray>{"theme"});
    EXPECT_EQ(cookieNames(other), QList<QByteArray>{"qv_dj"});
}

TEST(CookieSession, SessionCookiesAndDamagedLinesAreNotRestored)
{
    const QUrl api(QStringLiteral("https://api.example.test"));
    NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("transient", "1")}, api);
    EXPECT_EQ(cookieNames(api), QList<QByteArray>{"transient"});

    QFile file(NetworkSession::cookieFilePath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\x01garbage;;;=\n");
    file.close();

    NetworkSession::reset();
    EXPECT_TRUE(cookieNames(api).isEmpty());
}

} // namespace

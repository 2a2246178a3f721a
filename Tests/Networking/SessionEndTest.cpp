/*
 * Checks when a 401 answer marks a DJ's session as ended, using the client calls, the shared
 * cookie jar and the shared SessionEndMonitor against a fake service. Each row signs in, makes the
 * service forget that sign-in, starts a delayed call and may change the jar before or during it.
 * The monitor's state and its signal are then compared with the row's expectation. TearDown clears
 * the shared session and the stored cookie, so that a later test does not inherit a sign-in.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>

#include "Networking/AccountClient.h"
#include "Networking/NetworkSession.h"
#include "Networking/SessionEndMonitor.h"
#include "Platform/CookieStore.h"
#include "Platform/SecretStore.h"
#include "Support/Await.h"
#include "Support/FakeCratewiseService.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");

// Signs in through the service's own calls; the jar keeps the cookie it sets.
void signIn(FakeCratewiseService &service)
{
    // A failed ASSERT in here leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. The code is read from the service after requestCode, since that
    // call creates it.
    const AccountClient client(service.baseUrl());
    ASSERT_TRUE(await(client.requestCode(kEmail)).ok());
    ASSERT_TRUE(await(client.verifyCode(kEmail, service.codeFor(kEmail))).ok());
}

QByteArray heldSession(const QUrl &url)
{
    // Empty when the jar holds no session for url, which includes one that has expired.
    return SessionEndMonitor::sessionOf(NetworkSession::cookieStore(), url);
}

class SessionEnd : public ::testing::Test {
protected:
    void TearDown() override
    {
        NetworkSession::reset();
        await(SecretStore().remove(NetworkSession::cookieItemService(), NetworkSession::cookieItemKey()));
    }
};

} // namespace

// A signed-in call answered 401 ends the session the call carried, if the jar
// still holds it; an answer about a session left meanwhile ends nothing.
TEST_F(SessionEnd, A401EndsTheSessionTheCallCarriedWhileItIsStillHeld)
{
    struct Case {
        const char *name;
        // After the service forgot the DJ's sign-in, before the call.
        std::function<void(FakeCratewiseService &)> before;
        // While the call is on its way.
        std::function<void(FakeCratewiseService &)> meanwhile;
        bool ends;
    };
    const Case cases[] = {
        {"the service forgot the session", {}, {}, true},
        {"the cookie expired on this computer",
         [](FakeCratewiseService &service) {
             // With an expiry 60 seconds in the past, setting the cookie leaves the jar without a
             // session. The call then carries none and the jar still holds none when the 401
             // arrives, which counts as unchanged, so the session ends.
             QNetworkCookie expired(FakeCratewiseService::kSessionCookieName, heldSession(service.baseUrl()));
             expired.setPath(QStringLiteral("/"));
             expired.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(-60));
             NetworkSession::cookieStore()->setCookiesFromUrl({expired}, service.baseUrl());
             ASSERT_TRUE(heldSession(service.baseUrl()).isEmpty());
         },
         {},
         true},
        {"the DJ signed in again meanwhile", {}, [](FakeCratewiseService &service) { signIn(service); }, false},
        {"the DJ signed out meanwhile",
         {},
         [](FakeCratewiseService &service) {
             NetworkSession::cookieStore()->deleteCookie(SessionEndMonitor::kSessionCookie, service.baseUrl());
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeCratewiseService service;
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("DJ"));
        ASSERT_NO_FATAL_FAILURE(signIn(service));
        const QByteArray carried = heldSession(service.baseUrl());
        ASSERT_FALSE(carried.isEmpty());
        QSignalSpy ended(SessionEndMonitor::shared(), &SessionEndMonitor::sessionEnded);

        service.forgetSessionsOf(kEmail);
        if (c.before) {
            ASSERT_NO_FATAL_FAILURE(c.before(service));
        }
        // The half second leaves room for the meanwhile step between the arrival of the request
        // and its answer.
        service.delayNext("/api/sessions", 500);
        QCoro::Task<ServiceResult<QList<SessionSummary>>> call = AccountClient(service.baseUrl()).fetchSessions();
        // Once the service has the request, the session it carries is settled, and changing the
        // jar can no longer alter it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.requestsTo("/api/sessions").isEmpty(); }, 10000));
        if (c.meanwhile) {
            ASSERT_NO_FATAL_FAILURE(c.meanwhile(service));
        }
        const ServiceResult<QList<SessionSummary>> result = await(std::move(call));

        ASSERT_FALSE(result.ok());
        // The caller gets this error in all four rows; the monitor's state and its signal are what
        // tell them apart.
        EXPECT_EQ(result.error(), ServiceError(CratewiseError::sessionEnded()));
        EXPECT_EQ(SessionEndMonitor::shared()->hasEnded(service.baseUrl()), c.ends);
        EXPECT_EQ(ended.count(), c.ends ? 1 : 0);
        if (!c.ends)
            continue;
        EXPECT_EQ(ended.first().first().toUrl(), service.baseUrl());

        // Heard once; then a new sign-in is a session that has not ended.
        EXPECT_FALSE(await(AccountClient(service.baseUrl()).fetchSessions()).ok());
        EXPECT_EQ(ended.count(), 1);
        ASSERT_NO_FATAL_FAILURE(signIn(service));
        EXPECT_FALSE(SessionEndMonitor::shared()->hasEnded(service.baseUrl()));
        EXPECT_TRUE(await(AccountClient(service.baseUrl()).fetchSessions()).ok());
    }
}

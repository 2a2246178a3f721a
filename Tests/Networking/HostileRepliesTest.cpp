#include <cctype>
#include <functional>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include <QTest>
#include <QNetworkCookie>

#include "Support/Await.h"

#include "Networking/AccountClient.h"
#include "Networking/HTTPSupport.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Support/EndlessBodyServer.h"
#include "Support/FakeCratewiseService.h"
#include "Support/NetworkThreadStall.h"
#include "Support/ProcessMemory.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");

// How long the body's reader is held up while the body pours in: unbounded,
// Qt's HTTP thread gathers hundreds of megabytes meanwhile.
constexpr std::chrono::milliseconds kReaderStall(1000);
// The limit, what Qt's HTTP thread may read ahead of it, and room for the
// sanitizers, which keep freed memory aside for a while before reusing it.
// Gathering the body ahead of the reader took 500-750 MiB here, bounded 35-40.
constexpr qint64 kFloodPeakBound = 4 * HTTPSupport::kMaxReplyBytes + qint64(64) * 1024 * 1024;

// A signed-in DJ with one event on the service, and a second service on
// another origin that a hostile reply may point at.
class HostileReplies : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        ASSERT_TRUE(elsewhere.start());
        service.addAccount(kEmail, QStringLiteral("DJ Test"));
        QNetworkCookie cookie("qv_dj", service.signIn(kEmail));
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
        NetworkSession::cookieStore()->setCookiesFromUrl({cookie}, service.baseUrl());
        token = service.addEvent(kEmail, QStringLiteral("Summer Party"));
        (void)await(AccountClient(service.baseUrl()).requestCode(kEmail));
        service.clearRequests();
        callBase = service.baseUrl();
    }
    void TearDown() override { HTTPSupport::setTimeoutOverride(std::nullopt); }

    AccountClient client() const { return AccountClient(callBase); }

    FakeCratewiseService service;
    QUrl callBase; // where client() sends its calls
    FakeCratewiseService elsewhere;
    QString token;
};

struct Call {
    const char *name; // the two sign-in calls end in " code"
    QByteArray method;
    std::function<QByteArray(const HostileReplies &)> path;
    std::function<ServiceError *(HostileReplies &, ServiceError &)> run; // null: success
};

template <typename T>
ServiceError *settle(QCoro::Task<ServiceResult<T>> task, ServiceError &out)
{
    const ServiceResult<T> result = await(std::move(task));
    if (result.ok())
        return nullptr;
    out = result.error();
    return &out;
}

std::vector<Call> calls()
{
    return {
        {"event list", "GET", [](const HostileReplies &) { return QByteArray("/api/sessions"); },
         [](HostileReplies &t, ServiceError &e) { return settle(t.client().fetchSessions(), e); }},
        {"summary", "GET", [](const HostileReplies &t) { return ("/api/dj/" + t.token + "/summary").toUtf8(); },
         [](HostileReplies &t, ServiceError &e) { return settle(t.client().fetchSummary(t.token), e); }},
        {"create event", "POST", [](const HostileReplies &) { return QByteArray("/api/sessions"); },
         [](HostileReplies &t, ServiceError &e) {
             return settle(t.client().createSession(QStringLiteral("Gala"), QrMode::single), e);
         }},
        {"request code", "POST", [](const HostileReplies &) { return QByteArray("/api/auth/request-code"); },
         [](HostileReplies &t, ServiceError &e) { return settle(t.client().requestCode(kEmail), e); }},
        {"verify code", "POST", [](const HostileReplies &) { return QByteArray("/api/auth/verify-code"); },
         [](HostileReplies &t, ServiceError &e) {
             return settle(t.client().verifyCode(kEmail, t.service.codeFor(kEmail)), e);
         }},
    };
}

struct HostileCase {
    const char *name;
    std::function<void(HostileReplies &, const Call &)> script;
    // The failure's text for a call; empty: any network failure.
    std::function<QString(const Call &)> expected;
    // Qt's HTTP client sends a GET again, once, on a new connection, when its
    // connection closes before any reply: harmless for a GET, so the service may
    // see it twice. A POST never goes twice.
    bool getMayGoTwice = false;
};

std::vector<HostileCase> hostileCases()
{
    const QString timedOut = QStringLiteral("The request timed out.");
    const QString tooLarge = QStringLiteral("The server's reply was too large.");
    const QByteArray hugeCode = R"({"ok":false,"error":")" + QByteArray(1024 * 1024, 'x') + R"("})";

    return {
        {"cross-origin 302",
         [](HostileReplies &t, const Call &c) {
             t.service.redirectNext(c.path(t), 302, t.elsewhere.baseUrl().resolved(QUrl(QString::fromUtf8(c.path(t)))));
         },
         [](const Call &) { return CratewiseError::server(302).errorDescription(); }},
        {"cross-origin 307",
         [](HostileReplies &t, const Call &c) {
             t.service.redirectNext(c.path(t), 307, t.elsewhere.baseUrl().resolved(QUrl(QString::fromUtf8(c.path(t)))));
         },
         [](const Call &) { return CratewiseError::server(307).errorDescription(); }},
        {"connection lost after the service acted",
         [](HostileReplies &t, const Call &c) {
             if (c.method == "POST") {
                 t.service.closeAfterHandlingNext(c.path(t));
             } else {
                 // The GET sent again is dropped too, whether or not the service
                 // recognises it as the same call, so the call always fails.
                 t.service.dropNext(c.path(t));
                 t.service.dropNext(c.path(t));
             }
         },
         [](const Call &) { return QString(); }, true},
        {"a body that drips past the time-out",
         [](HostileReplies &t, const Call &c) {
             HTTPSupport::setTimeoutOverride(std::chrono::milliseconds(800));
             t.service.dripNext(c.path(t), 100);
         },
         [timedOut](const Call &) { return timedOut; }},
        {"a body shorter than its length",
         [](HostileReplies &t, const Call &c) { t.service.shortBodyNext(c.path(t), "[]", 100000); },
         [](const Call &) { return QString(); }},
        {"a body that never ends", [](HostileReplies &t, const Call &c) { t.service.endlessBodyNext(c.path(t)); },
         [tooLarge](const Call &) { return tooLarge; }},
        {"a 1 MB error code",
         [hugeCode](HostileReplies &t, const Call &c) { t.service.replyNext(c.path(t), 400, hugeCode); },
         [](const Call &c) {
             return QByteArray(c.name).endsWith(" code")
                        ? QStringLiteral("Something went wrong (") + QString(119, QLatin1Char('x')) + QChar(0x2026)
                              + QStringLiteral(").")
                        : CratewiseError::server(400).errorDescription();
         }},
    };
}

// Each hostile reply to each call runs in its own test process: the slow ones
// (16 MiB streamed under the sanitizers) must not eat the others' time, and a
// service still pouring out an endless body must not hold up the next call.
class HostileReply : public HostileReplies, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(HostileReply, FailsPlainlyWithOneRequestAndNothingLeavesTheOrigin)
{
    const HostileCase c = hostileCases().at(std::get<0>(GetParam()));
    const Call call = calls().at(std::get<1>(GetParam()));
    const qint64 residentAtStart = ProcessMemory::residentBytes();
    SCOPED_TRACE(std::string(c.name) + " / " + call.name);
    service.clearRequests();
    const int eventsBefore = service.eventTokensOf(kEmail).size();
    c.script(*this, call);
    ServiceError error = CratewiseError::invalidURL();
    const ServiceError *failure = call.run(*this, error);
    HTTPSupport::setTimeoutOverride(std::nullopt);

    ASSERT_NE(failure, nullptr);
    const QString expected = c.expected(call);
    if (expected.isEmpty()) {
        const auto *network = std::get_if<CratewiseError>(failure);
        ASSERT_NE(network, nullptr);
        EXPECT_EQ(network->kind(), CratewiseError::Kind::Network) << errorDescription(*failure).toStdString();
        EXPECT_FALSE(errorDescription(*failure).isEmpty());
    } else {
        EXPECT_EQ(errorDescription(*failure), expected);
    }
    const qsizetype sent = service.requestsTo(call.path(*this)).size();
    if (c.getMayGoTwice && call.method == "GET") {
        EXPECT_GE(sent, 1);
        EXPECT_LE(sent, 2);
    } else {
        EXPECT_EQ(sent, 1);
    }
    EXPECT_LE(service.eventTokensOf(kEmail).size(), eventsBefore + 1);
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    // Replies past the limit are dropped as they arrive, not gathered.
    EXPECT_LT(ProcessMemory::residentBytes() - residentAtStart, qint64(256) * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Replies, HostileReply,
                         ::testing::Combine(::testing::Range(0, int(hostileCases().size())),
                                            ::testing::Range(0, int(calls().size()))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &info) {
                             std::string name;
                             const std::string full = std::string(hostileCases().at(std::get<0>(info.param)).name) + " "
                                                      + calls().at(std::get<1>(info.param)).name;
                             for (const char ch : full)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A server that sends an endless body as fast as loopback carries it, from a
// thread the client's threads do not pace, while the reader is held up for a
// moment: Qt's HTTP thread must read no faster than the call takes the body, so
// the call ends at the limit with memory near it, and gives that memory back.
// Each call runs in its own process, for the peak.
class FloodedReply : public HostileReplies, public ::testing::WithParamInterface<int> {};

TEST_P(FloodedReply, EndsAsTooLargeWithThePeakNearTheLimit)
{
    const Call call = calls().at(GetParam());
    EndlessBodyServer flood;
    ASSERT_TRUE(flood.start());
    callBase = flood.baseUrl();
    const qint64 residentAtStart = ProcessMemory::residentBytes();
    ASSERT_TRUE(ProcessMemory::resetPeak());

    stallNetworkThreadOnceRequested(&flood, kReaderStall);
    ServiceError error = CratewiseError::invalidURL();
    const ServiceError *failure = call.run(*this, error);
    const qint64 peak = ProcessMemory::peakResidentBytes() - residentAtStart;

    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(errorDescription(*failure), QStringLiteral("The server's reply was too large."));
    EXPECT_EQ(flood.requestLines().size(), 1);
    EXPECT_LT(peak, kFloodPeakBound) << peak / (1024 * 1024) << " MiB";
    // The aborted reply goes on the network thread's next turn; nothing it read stays.
    QTest::qWait(200);
    const qint64 left = ProcessMemory::residentBytes() - residentAtStart;
    EXPECT_LT(left, kFloodPeakBound) << left / (1024 * 1024) << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Calls, FloodedReply, ::testing::Range(0, int(calls().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             std::string name;
                             for (const char ch : std::string(calls().at(info.param).name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST_F(HostileReplies, ALargeValidReplyWithinTheLimitStillArrives)
{
    QByteArray notes = "[";
    for (int i = 0; i < 2000; ++i)
        notes += (i ? "," : "") + QByteArray(R"({"id":"e)") + QByteArray::number(i)
                 + R"(","eventName":"Event","code":"C","consoleToken":"t","mode":"dancing","qrMode":"single",)"
                   R"("createdAt":"2025-06-14T09:00:00Z","expiresAt":"2025-06-14T21:00:00Z"})";
    notes += "]";
    service.replyNext("/api/sessions", 200, notes);
    const auto result = await(client().fetchSessions());
    ASSERT_TRUE(result.ok()) << result.errorDescription().toStdString();
    EXPECT_EQ(result.value().size(), 2000);
}

} // namespace

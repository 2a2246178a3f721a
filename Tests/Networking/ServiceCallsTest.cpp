/*
 * Runs AccountClient and CratewiseClient against a fake service and checks both directions: the
 * request a call puts on the wire, and the value or error text a reply turns into. The fixture
 * signs a DJ in, puts the cookie into the jar of the shared NetworkSession and adds one event,
 * whose token the console client needs. Several tests are tables whose rows make a call, often
 * after scripting its reply, and compare the outcome with an expected text. A reply must be
 * scripted before the call it is meant for.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>

#include "Support/Await.h"

#include "Networking/AccountClient.h"
#include "Networking/CratewiseClient.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Support/FakeCratewiseService.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");

// A fake service with a signed-in DJ who has one live event.
class ServiceCalls : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("DJ Test"));
        const QByteArray cookie = service.signIn(kEmail);
        // The jar belongs to the shared NetworkSession, not to a client, so clients made later are
        // signed in without being handed the cookie.
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", cookie)}, service.baseUrl());
        token = service.addEvent(kEmail, QStringLiteral("Summer Party"));
        service.addRequest(token, QStringLiteral("https://youtu.be/abc?t=1"), QStringLiteral("Song"),
                           QStringLiteral("Artist"), QStringLiteral("7"));
        // Leaves the record empty at the start of a test; the test of refused URLs relies on this
        // when it expects no request at all.
        service.clearRequests();
    }

    AccountClient account() const { return AccountClient(service.baseUrl()); }
    CratewiseClient console() const { return CratewiseClient(service.baseUrl(), token); }

    FakeCratewiseService service;
    QString token;
};

// Awaits the task and folds its result into one string, so that calls with different value types
// fit the same table. The value itself is dropped: a test that needs it awaits the call and looks
// at the ServiceResult.
template <typename T>
QString outcome(QCoro::Task<ServiceResult<T>> task)
{
    const ServiceResult<T> result = await(std::move(task));
    return result.ok() ? QStringLiteral("ok") : result.errorDescription();
}

// One row of the table below: run makes the call and returns its outcome, the other fields are
// what must have been sent. An empty contentType expects an empty header value, and timeoutSeconds
// is compared in milliseconds, so 60 means 60000.
struct Call {
    const char *name;
    std::function<QString(ServiceCalls &)> run;
    QByteArray method;
    QString path; // %1 is the console token
    bool clientHeader;
    QByteArray contentType;
    int timeoutSeconds;
    QByteArray body; // "*": not checked
};

TEST_F(ServiceCalls, EveryCallSendsItsMethodPathHeadersTimeoutAndBody)
{
    // Fields left empty are still sent, as instagram= and the like. The set tipPrompt becomes 1,
    // and the empty list of review links becomes %5B%5D, which is [] percent-encoded.
    ProfilePayload profile = ProfilePayload::empty();
    profile.displayName = QStringLiteral("DJ Test");
    profile.tipPrompt = true;

    // The rows run in order against one service and one jar, so the event is ended and the DJ
    // logged out last. The form bodies fix the encoding: a space becomes +, reserved characters
    // are percent-encoded, as in https%3A%2F%2F, and É stays as its two UTF-8 bytes. A missing
    // guest count is still sent, as an empty value, and a post without fields keeps the form
    // content type.
    const Call calls[] = {
        {"requestCode",
         [](ServiceCalls &t) { return outcome(t.account().requestCode(QStringLiteral("new@example.com"))); }, "POST",
         QStringLiteral("/api/auth/request-code"), false, "application/json", 120, R"({"email":"new@example.com"})"},
        {"verifyCode",
         [](ServiceCalls &t) {
             (void)await(t.account().requestCode(kEmail));
             // A code has to be requested before it can be verified; that first request is taken
             // off the record so that just the verification remains.
             t.service.clearRequests();
             return outcome(t.account().verifyCode(kEmail, t.service.codeFor(kEmail)));
         },
         "POST", QStringLiteral("/api/auth/verify-code"), false, "application/json", 60, "*"},
        {"saveDisplayName",
         [](ServiceCalls &t) { return outcome(t.account().saveDisplayName(QStringLiteral("DJ Émile"))); }, "POST",
         QStringLiteral("/api/welcome"), true, "application/x-www-form-urlencoded", 60, "displayName=DJ+\xC3\x89mile"},
        {"saveProfile", [profile](ServiceCalls &t) { return outcome(t.account().saveProfile(profile)); }, "POST",
         QStringLiteral("/api/profile"), true, "application/x-www-form-urlencoded", 60,
         "displayName=DJ+Test&instagram=&website=&tipLink=&tipHandle=&tipPrompt=1&reviewLinks=%5B%5D"},
        {"createSession",
         [](ServiceCalls &t) { return outcome(t.account().createSession(QStringLiteral("Gala"), QrMode::single)); },
         "POST", QStringLiteral("/api/sessions"), true, "application/x-www-form-urlencoded", 60,
         "eventName=Gala&qrMode=single"},
        {"fetchProfile", [](ServiceCalls &t) { return outcome(t.account().fetchProfile()); }, "GET",
         QStringLiteral("/api/profile"), true, "", 60, ""},
        {"fetchSessions", [](ServiceCalls &t) { return outcome(t.account().fetchSessions()); }, "GET",
         QStringLiteral("/api/sessions"), true, "", 60, ""},
        {"fetchSummary", [](ServiceCalls &t) { return outcome(t.account().fetchSummary(t.token, 12)); }, "GET",
         QStringLiteral("/api/dj/%1/summary?tables=12"), false, "", 60, ""},
        {"fetchState", [](ServiceCalls &t) { return outcome(t.console().fetchState()); }, "GET",
         QStringLiteral("/api/dj/%1/state"), true, "", 60, ""},
        {"markPlayed",
         [](ServiceCalls &t) { return outcome(t.console().markPlayed(QStringLiteral("https://youtu.be/abc?t=1"))); },
         "POST", QStringLiteral("/api/dj/%1/queue"), true, "application/x-www-form-urlencoded", 60,
         "trackKey=https%3A%2F%2Fyoutu.be%2Fabc%3Ft%3D1&action=played"},
        {"setMode", [](ServiceCalls &t) { return outcome(t.console().setMode(SessionMode::paused)); }, "POST",
         QStringLiteral("/api/dj/%1/mode"), true, "application/x-www-form-urlencoded", 60, "mode=paused"},
        {"setGuestCount", [](ServiceCalls &t) { return outcome(t.console().setGuestCount(std::nullopt)); }, "POST",
         QStringLiteral("/api/dj/%1/guests"), true, "application/x-www-form-urlencoded", 60, "guestCount="},
        {"endEvent", [](ServiceCalls &t) { return outcome(t.console().endEvent()); }, "POST",
         QStringLiteral("/api/dj/%1/end"), true, "application/x-www-form-urlencoded", 60, ""},
        {"logout", [](ServiceCalls &t) { return outcome(t.account().logout()); }, "POST",
         QStringLiteral("/api/auth/logout"), true, "application/x-www-form-urlencoded", 60, ""},
    };

    for (const Call &call : calls) {
        SCOPED_TRACE(call.name);
        service.clearRequests();
        QList<int> timeouts;
        // The timeout is an attribute of the outgoing request and not something the service
        // receives, so it is picked up from the signal sent when a request starts.
        const auto connection =
            QObject::connect(NetworkSession::shared(), &NetworkSession::requestStarted,
                             [&](const QNetworkRequest &request, const QByteArray &) {
                                 timeouts.append(request.attribute(HTTPSupport::kTimeoutAttribute).toInt());
                             });
        EXPECT_EQ(call.run(*this), QStringLiteral("ok"));
        // The lambda refers to the local list, so the connection is cut before an ASSERT or the
        // end of the iteration can destroy it.
        QObject::disconnect(connection);

        const auto request = service.lastRequest();
        EXPECT_EQ(request.method, call.method);
        const QString expectedPath = call.path.contains(QLatin1String("%1")) ? call.path.arg(token) : call.path;
        const QString sentPath =
            QString::fromUtf8(request.path)
            + (request.query.isEmpty() ? QString() : QLatin1Char('?') + QString::fromUtf8(request.query));
        EXPECT_EQ(sentPath, expectedPath);
        EXPECT_EQ(request.header("x-cratewise-client"), call.clientHeader ? QByteArray("fetch") : QByteArray());
        EXPECT_EQ(request.header("content-type"), call.contentType);
        // A row may start two requests: verifyCode first asks for a code, which gives 120000 and
        // then 60000, and the last entry belongs to the call under test. last() needs a non-empty
        // list, hence the ASSERT.
        ASSERT_FALSE(timeouts.isEmpty());
        EXPECT_EQ(timeouts.last(), call.timeoutSeconds * 1000);
        if (call.body != "*") {
            EXPECT_EQ(request.body, call.body);
        }
        if (call.method == "POST") {
            // Holds for posts without a body too: endEvent and logout must send a length of 0.
            EXPECT_EQ(request.header("content-length"), QByteArray::number(request.body.size()));
        }
    }
}

TEST_F(ServiceCalls, FailuresBecomeTheUsersTexts)
{
    // These two texts come from CratewiseError itself, so the cases check which error was chosen
    // and not its wording.
    const QString notFound = CratewiseError::notFound().errorDescription();
    const QString decoding = CratewiseError::decoding({}).errorDescription();

    struct Case {
        const char *name;
        std::function<void(ServiceCalls &)> script;
        std::function<QString(ServiceCalls &)> run;
        QString expected;
    };
    // An empty 204 is a success for saveDisplayName, while a 200 is a decoding failure when its
    // body is not JSON or lacks a needed key.
    const Case cases[] = {
        {"404 on an account path", [](ServiceCalls &t) { t.service.failNext(QByteArrayLiteral("/api/sessions"), 404); },
         [](ServiceCalls &t) { return outcome(t.account().fetchSessions()); }, notFound},
        {"500 on a form post", [](ServiceCalls &t) { t.service.failNext(QByteArrayLiteral("/api/welcome"), 500); },
         [](ServiceCalls &t) { return outcome(t.account().saveDisplayName(QStringLiteral("x"))); },
         QStringLiteral("The console server returned an error (HTTP 500).")},
        {"204 with no body", [](ServiceCalls &t) { t.service.replyNext(QByteArrayLiteral("/api/welcome"), 204, {}); },
         [](ServiceCalls &t) { return outcome(t.account().saveDisplayName(QStringLiteral("x"))); },
         QStringLiteral("ok")},
        {"200 with a record missing a key",
         [](ServiceCalls &t) { t.service.replyNext(QByteArrayLiteral("/api/profile"), 200, R"({"reviewLinks":[]})"); },
         [](ServiceCalls &t) { return outcome(t.account().fetchProfile()); }, decoding},
        {"200 with a 10 MB body that is not JSON",
         [](ServiceCalls &t) { t.service.hugeBodyNext(QStringLiteral("/api/dj/%1/state").arg(t.token).toUtf8()); },
         [](ServiceCalls &t) { return outcome(t.console().fetchState()); }, decoding},
        {"unknown console token", [](ServiceCalls &) {},
         [](ServiceCalls &t) {
             return outcome(CratewiseClient(t.service.baseUrl(), QStringLiteral("nope")).fetchState());
         },
         notFound},
        {"create reply without a console token",
         [](ServiceCalls &t) {
             // A code alone is not enough: without a consoleToken there is nothing to address the
             // new event's console with, so the reply counts as undecodable.
             t.service.replyNext(QByteArrayLiteral("/api/sessions"), 200, R"({"code":"ABCD","extra":1})");
         },
         [](ServiceCalls &t) { return outcome(t.account().createSession(QStringLiteral("x"), QrMode::perTable)); },
         decoding},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.script(*this);
        EXPECT_EQ(c.run(*this), c.expected);
    }
}

TEST_F(ServiceCalls, ADroppedConnectionIsANetworkFailure)
{
    // Qt's HTTP client sends the GET again, once, on a new connection: that one
    // is dropped too, whether or not the service recognises it as the same call.
    const QByteArray path = QStringLiteral("/api/dj/%1/state").arg(token).toUtf8();
    service.dropNext(path);
    service.dropNext(path);
    const ServiceResult<ConsolePayload> result = await(console().fetchState());
    ASSERT_FALSE(result.ok());
    // The error is a variant; the pointer is null if it holds another alternative, and otherwise
    // points into result, which must outlive it.
    const auto *error = std::get_if<CratewiseError>(&result.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), CratewiseError::Kind::Network);
    EXPECT_FALSE(result.errorDescription().isEmpty());
}

// The exchange runs on the manager's thread: a manager dropped mid-call must
// still end the call, or its caller would wait forever.
TEST_F(ServiceCalls, ACallRunningWhenTheManagerGoesEndsAsANetworkFailure)
{
    const QByteArray path = QStringLiteral("/api/dj/%1/state").arg(token).toUtf8();
    // Holds the reply back for ten seconds so that the call is still open when the manager goes.
    service.delayNext(path, 10'000);
    // A QCoro task starts running when it is created, not when it is awaited, so the request goes
    // out during the wait below. The client is a temporary that is gone after this statement.
    QCoro::Task<ServiceResult<ConsolePayload>> call = console().fetchState();
    // Without this wait the reset could come before the request has left, and the test would no
    // longer cover a call in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.requestsTo(path).isEmpty(); }, 10'000));
    NetworkSession::reset();
    const ServiceResult<ConsolePayload> result = await(std::move(call));
    ASSERT_FALSE(result.ok());
    const auto *error = std::get_if<CratewiseError>(&result.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind(), CratewiseError::Kind::Network);
}

TEST_F(ServiceCalls, CreateSessionEchoesWhatWasSent)
{
    // The reply names another event: token and code are taken from it, but the name and QR mode
    // must be those passed in, so Wedding wins over Other.
    service.replyNext(QByteArrayLiteral("/api/sessions"), 200,
                      R"({"consoleToken":"tok1","code":"QX7","eventName":"Other"})");
    const auto result = await(account().createSession(QStringLiteral("Wedding"), QrMode::perTable));
    ASSERT_TRUE(result.ok());
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    EXPECT_EQ(result.value(), (CreateSessionResult{QStringLiteral("tok1"), QStringLiteral("QX7"),
                                                   QStringLiteral("Wedding"), QrMode::perTable}));
}

// The new event's code opens its console and is shown there: cleaned and
// bounded as the codes of the event list are.
TEST_F(ServiceCalls, ANewEventsCodeIsCleanedAndBoundedAsTheListsCodesAre)
{
    // A right-to-left override character, which would reverse the text shown after it, followed by
    // far more letters than the bound allows.
    const QByteArray code = "\u202E" + QByteArray(600'000, 'W');
    service.replyNext(QByteArrayLiteral("/api/sessions"), 200,
                      R"({"consoleToken":"tok1","code":")" + code + R"(","eventName":"Other"})");
    const auto result = await(account().createSession(QStringLiteral("Wedding"), QrMode::perTable));
    ASSERT_TRUE(result.ok());
    // The override character is gone and the ellipsis counts towards the bound: kMaxCode - 1
    // letters plus one ellipsis make exactly kMaxCode characters.
    EXPECT_EQ(result.value().code, QString(GuestText::kMaxCode - 1, u'W') + QChar(0x2026));
}

TEST_F(ServiceCalls, ResolvesAgainstTheOriginOnlyAndKeepsTheTokenOneSegment)
{
    // A base URL with a path and a query of its own: the call must keep just its origin and go to
    // /api/sessions, without /base/dir and without q=1.
    QUrl withPath = service.baseUrl();
    withPath.setPath(QStringLiteral("/base/dir"));
    withPath.setQuery(QStringLiteral("q=1"));
    EXPECT_EQ(outcome(AccountClient(withPath).fetchSessions()), QStringLiteral("ok"));
    EXPECT_EQ(service.lastRequest().path, QByteArray("/api/sessions"));
    EXPECT_TRUE(service.lastRequest().query.isEmpty());

    struct Case {
        QString token;
        QByteArray path;
    };
    // Unescaped, the slash would add a path segment, and ? and # would start a query and a
    // fragment. Escaped they become %2F, %3F and %23, while = may stand in a path as it is.
    const Case cases[] = {
        {QStringLiteral("a/b"), "/api/dj/a%2Fb/state"},
        {QStringLiteral("x?tables=1#f"), "/api/dj/x%3Ftables=1%23f/state"},
    };
    for (const Case &c : cases) {
        (void)await(CratewiseClient(service.baseUrl(), c.token).fetchState());
        EXPECT_EQ(service.lastRequest().path, c.path) << c.token.toStdString();
    }
}

TEST_F(ServiceCalls, BaseURLsAndTokensThatWouldLeaveTheServicesPathsAreRefusedBeforeSending)
{
    // Percent-encoding leaves dots as they are, and URL resolution removes such segments:
    // /api/dj/../state would become /api/state. These tokens therefore cannot be escaped like the
    // ones above and have to be refused.
    for (const QString &token : {QStringLiteral(".."), QStringLiteral(".")}) {
        EXPECT_EQ(outcome(CratewiseClient(service.baseUrl(), token).fetchState()),
                  CratewiseError::invalidURL().errorDescription());
    }
    const QUrl bases[] = {QUrl(QStringLiteral("file:///etc")), QUrl(), QUrl(QStringLiteral("ftp://127.0.0.1/"))};
    for (const QUrl &base : bases) {
        EXPECT_EQ(outcome(AccountClient(base).fetchSessions()), CratewiseError::invalidURL().errorDescription());
    }
    // Since SetUp cleared the record, an empty one shows that all five calls failed before
    // sending.
    EXPECT_TRUE(service.requests().isEmpty());
}

struct SignInCase {
    const char *name;
    int status;
    QByteArray body;
    QByteArray contentType;
    QString expected;
};

TEST_F(ServiceCalls, SignInRepliesAreReadWhateverTheirStatus)
{
    const QString decoding = CratewiseError::decoding({}).errorDescription();
    // The body decides, not the status: a 500 with sent true is a success, and a 200 with sent
    // false is a failure. A known error code picks its own text; a reply without a readable one,
    // such as an HTML page, a number as the error or no error at all, ends as a decoding failure.
    const SignInCase requestCases[] = {
        {"rate limited", 429, R"({"ok":false,"error":"rate"})", "application/json",
         QStringLiteral("Too many attempts. Wait a bit and try again.")},
        {"bad address", 400, R"({"ok":false,"error":"bad_email"})", "application/json",
         QStringLiteral("That doesn't look like a valid email address.")},
        {"mail failed", 502, R"({"error":"mail_failed"})", "application/json",
         QStringLiteral("We couldn't send the email. Try again in a moment.")},
        {"nothing sent, with a code", 200, R"({"sent":false,"error":"mail_interrupted"})", "application/json",
         QStringLiteral("Email delivery was interrupted. Try again in a moment.")},
        {"nothing sent, no code", 200, R"({"sent":false})", "application/json", decoding},
        {"sent with an error status", 500, R"({"sent":true})", "application/json", QStringLiteral("ok")},
        {"HTML gateway page", 502, "<html><body>Bad gateway</body></html>", "text/html", decoding},
        {"error of the wrong type", 400, R"({"ok":false,"error":7})", "application/json", decoding},
    };
    for (const SignInCase &c : requestCases) {
        SCOPED_TRACE(c.name);
        service.replyNext(QByteArrayLiteral("/api/auth/request-code"), c.status, c.body, c.contentType);
        EXPECT_EQ(outcome(account().requestCode(kEmail)), c.expected);
    }

    // An unrecognised code is put into the general text, as in (expired), and an empty string
    // still counts as a code and gives (). A null or absent code with ok false is a decoding
    // failure instead. needsName may be missing from a refusal.
    const SignInCase verifyCases[] = {
        {"wrong code", 400, R"({"ok":false,"needsName":false,"error":"invalid"})", "application/json",
         QStringLiteral("That code is wrong or has expired.")},
        {"ok false without a code", 200, R"({"ok":false,"needsName":false})", "application/json", decoding},
        {"unknown code", 400, R"({"ok":false,"error":"expired"})", "application/json",
         QStringLiteral("Something went wrong (expired).")},
        {"empty code", 400, R"({"ok":false,"error":""})", "application/json",
         QStringLiteral("Something went wrong ().")},
        {"null code", 400, R"({"ok":false,"error":null})", "application/json", decoding},
        {"HTML gateway page", 502, "<html>502</html>", "text/html", decoding},
        {"accepted", 200, R"({"ok":true,"needsName":true})", "application/json", QStringLiteral("ok")},
    };
    // No code is requested first, because the scripted reply stands in for the service's own check
    // of ABC123.
    for (const SignInCase &c : verifyCases) {
        SCOPED_TRACE(c.name);
        service.replyNext(QByteArrayLiteral("/api/auth/verify-code"), c.status, c.body, c.contentType);
        EXPECT_EQ(outcome(account().verifyCode(kEmail, QStringLiteral("ABC123"))), c.expected);
    }
}

} // namespace

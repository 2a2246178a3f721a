/*
 * Runs the fake service against real HTTP clients and checks the answers that come back, the state
 * it keeps and the requests it records. The FakeService fixture hosts the service in the test's
 * own thread, so client and server make progress only while an event loop spins, as await does.
 * The DevServiceRestart fixture instead launches a separate process and talks to it over HTTP, its
 * standard input and its standard output. There start must come before any call, because it reads
 * the address from the banner. State carries over from one start to the next only through the
 * state file and the cookie the fixture holds.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "Support/FakeCratewiseService.h"

// Checks the fake service's own contract, the one the client tests rely on, through a
// plain network manager with its own cookie jar.

namespace {

// An upper limit for a single wait, not a pause: each wait ends as soon as its signal or output
// arrives.
constexpr int kReplyWaitMs = 20000;

// A copy of what a reply held, so tests can go on using it after the QNetworkReply is deleted.
// Both places that build it use positional braces, so the order of the fields must match them.
struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0; // 0: no HTTP reply at all
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // Gives an empty object when the body is not JSON or is a JSON array, so a lookup in it yields
    // an undefined value instead of failing. Replies that are lists have to be parsed from body
    // directly.
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// The service is declared before the network manager, so it is destroyed after it and outlives the
// client side.
class FakeService : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a service
    // that is not listening.
    void SetUp() override { ASSERT_TRUE(m_service.start()); }

    QNetworkReply *send(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                        const QByteArray &contentType = QByteArrayLiteral("application/x-www-form-urlencoded"))
    {
        // The URL is joined from encoded bytes so that an escape such as %2F reaches the service
        // as written and does not turn into a path separator.
        QNetworkRequest request(QUrl::fromEncoded(m_service.baseUrl().toEncoded() + path));
        // The default type is the one form posts need; calls with a JSON body have to pass
        // application/json themselves.
        if (method == "POST")
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        return m_network.sendCustomRequest(request, method, body);
    }

    // Waits for the reply, copies it and schedules its deletion, so the caller must not use the
    // pointer's contents afterwards. After a timeout the failure is recorded but the copy is still
    // made, and the test carries on.
    static Answer await(QNetworkReply *reply)
    {
        // A reply that has already finished will not emit the signal again, and waiting for it
        // would run into the full timeout. This happens when another await has spun the event loop
        // in the meantime.
        if (!reply->isFinished()) {
            QSignalSpy finished(reply, &QNetworkReply::finished);
            EXPECT_TRUE(finished.wait(kReplyWaitMs));
        }
        // Without an HTTP response the status attribute is an invalid QVariant, which toInt turns
        // into 0.
        Answer answer{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->readAll(), reply->rawHeaderPairs()};
        reply->deleteLater();
        return answer;
    }

    Answer call(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                const QByteArray &contentType = QByteArrayLiteral("application/x-www-form-urlencoded"))
    {
        return await(send(method, path, body, contentType));
    }

    // Signs the client in without the code exchange, using a value from the service's signIn. The
    // path / makes the jar send the cookie with every later call to the service, so it must be set
    // before the calls that need it.
    void putSessionCookie(const QByteArray &value)
    {
        QNetworkCookie cookie(FakeCratewiseService::kSessionCookieName, value);
        cookie.setPath(QStringLiteral("/"));
        m_network.cookieJar()->setCookiesFromUrl({cookie}, m_service.baseUrl());
    }

    FakeCratewiseService m_service;
    QNetworkAccessManager m_network;
};

TEST_F(FakeService, EncodedPathIsRecordedAsSent)
{
    // No cookie is set, so 401 is the normal answer even though the token is unknown: sign-in is
    // checked before the token.
    const auto answer = call("GET", "/api/dj/a%2Fb/state?x=%2F");

    EXPECT_EQ(answer.status, 401);
    ASSERT_EQ(m_service.requests().size(), 1);
    EXPECT_EQ(m_service.lastRequest().path, QByteArray("/api/dj/a%2Fb/state"));
    EXPECT_EQ(m_service.lastRequest().query, QByteArray("x=%2F"));
    EXPECT_EQ(m_service.lastRequest().method, QByteArray("GET"));
}

TEST_F(FakeService, DroppedCallFailsWithoutReplyAndTheNextCallIsAnswered)
{
    m_service.dropNext("/api/sessions");

    const auto dropped = call("GET", "/api/sessions");
    const auto next = call("GET", "/api/sessions");

    EXPECT_EQ(dropped.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(dropped.status, 0);
    EXPECT_EQ(next.status, 401);
    // One record for the dropped call and one for the next. A recorded resend by Qt would make it
    // three, while the 401 above shows that the second, identical call was not itself taken for a
    // resend.
    EXPECT_EQ(m_service.requestsTo("/api/sessions").size(), 2);
}

TEST_F(FakeService, DelayedReplyComesAfterALaterCall)
{
    m_service.delayNext("/api/profile", 500);

    auto *delayed = send("GET", "/api/profile");
    auto *prompt = send("GET", "/api/sessions");
    QList<QNetworkReply *> order;
    // Connecting after both sends is early enough, since neither reply can finish before the event
    // loop runs.
    for (auto *reply : {delayed, prompt})
        QObject::connect(reply, &QNetworkReply::finished, reply, [&order, reply] { order.append(reply); });
    // Waiting for the delayed reply first keeps the loop running long enough for both; the prompt
    // one should already be finished when its turn comes.
    const auto delayedAnswer = await(delayed);
    await(prompt);

    EXPECT_EQ(delayedAnswer.status, 401); // the normal answer, late
    // Only the pointer values are compared; the replies are already marked for deletion.
    EXPECT_EQ(order, (QList<QNetworkReply *>{prompt, delayed}));
}

TEST_F(FakeService, HugeBodyIsTenMegabytesOfNonJson)
{
    m_service.hugeBodyNext("/api/sessions");

    const auto answer = call("GET", "/api/sessions");

    EXPECT_EQ(answer.status, 200);
    // 10 * 1024 * 1024 is 10485760 bytes, and the client must receive all of them.
    EXPECT_EQ(answer.body.size(), FakeCratewiseService::kDefaultHugeBodySize);
    QJsonParseError parseError;
    QJsonDocument::fromJson(answer.body, &parseError);
    EXPECT_NE(parseError.error, QJsonParseError::NoError);
}

// Overrides and cookies wait in separate queues. The first call takes the 500 and the only cookie,
// the second takes the 429, and the third finds both queues empty and gets the normal answer.
TEST_F(FakeService, ScriptedRepliesApplyOnceInOrder)
{
    m_service.failNext("/api/auth/request-code", 500);
    m_service.replyNext("/api/auth/request-code", 429, R"({"ok":false,"error":"rate"})");
    m_service.setCookieNext("/api/auth/request-code", "extra=1; Path=/");
    const QByteArray body = R"({"email":"dj@example.com"})";

    const auto failed = call("POST", "/api/auth/request-code", body, "application/json");
    const auto limited = call("POST", "/api/auth/request-code", body, "application/json");
    const auto normal = call("POST", "/api/auth/request-code", body, "application/json");

    EXPECT_EQ(failed.status, 500);
    // Compared as a QJsonValue because a missing field would also read as false through toBool.
    EXPECT_EQ(failed.object().value(QStringLiteral("ok")), QJsonValue(false));
    EXPECT_EQ(failed.header("Set-Cookie"), QByteArray("extra=1; Path=/"));
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.object().value(QStringLiteral("error")).toString(), QStringLiteral("rate"));
    EXPECT_EQ(normal.status, 200);
    EXPECT_EQ(normal.object(), (QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("sent"), true}}));
    // The code comes from the third call, as overridden requests change no state. The different
    // letter case checks that the lookup normalises the address.
    EXPECT_FALSE(m_service.codeFor(QStringLiteral("DJ@example.com")).isEmpty());
}

TEST_F(FakeService, VerifiedCodeSetsALongLivedSessionCookie)
{
    call("POST", "/api/auth/request-code", R"({"email":"Dj@Example.com"})", "application/json");
    const auto code = m_service.codeFor(QStringLiteral("dj@example.com"));
    ASSERT_EQ(code.size(), 6);

    // The wrong code goes first, so the success that follows also shows that a failed try does not
    // use up the real code.
    const auto wrong =
        call("POST", "/api/auth/verify-code", R"({"email":"dj@example.com","code":"NOPE00"})", "application/json");
    const auto right = call("POST", "/api/auth/verify-code",
                            QJsonDocument(QJsonObject{{QStringLiteral("email"), QStringLiteral("dj@example.com")},
                                                      {QStringLiteral("code"), code}})
                                .toJson(QJsonDocument::Compact),
                            "application/json");

    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.object().value(QStringLiteral("error")).toString(), QStringLiteral("invalid"));
    EXPECT_EQ(right.status, 200);
    EXPECT_EQ(right.object(), (QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("needsName"), true}}));
    const auto cookies = QNetworkCookie::parseCookies(right.header("Set-Cookie"));
    ASSERT_EQ(cookies.size(), 1);
    EXPECT_EQ(cookies.first().name(), FakeCratewiseService::kSessionCookieName);
    EXPECT_TRUE(cookies.first().isHttpOnly());
    EXPECT_EQ(cookies.first().path(), QStringLiteral("/"));
    // The cookie lasts 30 days from the moment of the reply, which is already slightly in the past
    // here, so the check leaves a day of margin.
    EXPECT_GT(cookies.first().expirationDate(), QDateTime::currentDateTimeUtc().addDays(29));
    EXPECT_TRUE(right.header("Set-Cookie").contains("SameSite=Lax"));
    // The jar now carries the session.
    EXPECT_EQ(call("POST", "/api/welcome", "displayName=DJ+Nova").status, 200);
    // The form's '+' arrives as a space, and the name is found under an address in other letter
    // case than the one used to sign in.
    EXPECT_EQ(m_service.displayNameOf(QStringLiteral("DJ@EXAMPLE.COM")), QStringLiteral("DJ Nova"));
}

TEST_F(FakeService, DjCallsWithoutSessionAreUnauthorized)
{
    // The event is real so that the summary call at the end has something to open with its token.
    const auto token = m_service.addEvent(QStringLiteral("dj@example.com"), QStringLiteral("Gala")).toLatin1();
    struct Case {
        QByteArray method;
        QByteArray path;
    };
    const Case cases[] = {
        {"POST", "/api/welcome"},
        {"POST", "/api/auth/logout"},
        {"GET", "/api/profile"},
        {"POST", "/api/profile"},
        {"GET", "/api/sessions"},
        {"POST", "/api/sessions"},
        {"GET", "/api/dj/" + token + "/state"},
        {"POST", "/api/dj/" + token + "/queue"},
        {"POST", "/api/dj/" + token + "/mode"},
        {"POST", "/api/dj/" + token + "/guests"},
        {"POST", "/api/dj/" + token + "/end"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.method + ' ' + c.path).toStdString());
        // The posts carry no form fields, so a 401 here also shows that sign-in is checked before
        // the input, which would otherwise give 400.
        const auto answer = call(c.method, c.path);
        EXPECT_EQ(answer.status, 401);
        EXPECT_EQ(answer.object(), (QJsonObject{{QStringLiteral("ok"), false},
                                                {QStringLiteral("error"), QStringLiteral("unauthorized")}}));
    }
    // The summary link works with the console token alone.
    EXPECT_EQ(call("GET", "/api/dj/" + token + "/summary?tables=4").object().value(QStringLiteral("tableCount")),
              QJsonValue(4));
}

TEST_F(FakeService, ConsoleCallsChangeTheEventState)
{
    const auto email = QStringLiteral("dj@example.com");
    putSessionCookie(m_service.signIn(email));
    const auto created = call("POST", "/api/sessions", "eventName=Spring+Gala&qrMode=single").object();
    const auto token = created.value(QStringLiteral("consoleToken")).toString();
    const auto base = "/api/dj/" + token.toLatin1();
    ASSERT_FALSE(token.isEmpty());
    m_service.addRequest(token, QStringLiteral("dQw4w9WgXcQ"), QStringLiteral("Song"), QStringLiteral("Artist"),
                         QStringLiteral("3"));
    // The second request names no table. The card must therefore show 2 requests in total, table
    // "3" once in its list, and 1 untabled.
    m_service.addRequest(token, QStringLiteral("dQw4w9WgXcQ"), QStringLiteral("Song"), QStringLiteral("Artist"));

    // Taken before the posts below, so this snapshot still holds the pending card and the mode
    // "dancing", while modeOf reads "paused" at the end.
    const auto state = call("GET", base + "/state").object();
    EXPECT_EQ(call("POST", base + "/mode", "mode=paused").status, 200);
    EXPECT_EQ(call("POST", base + "/guests", "guestCount=120").status, 200);
    EXPECT_EQ(call("POST", base + "/queue", "trackKey=dQw4w9WgXcQ&action=played").status, 200);
    // The service refuses this mode from the console, although setModeOf can set it directly. The
    // later check for "paused" shows that the refused post left the mode alone.
    EXPECT_EQ(call("POST", base + "/mode", "mode=dinner").status, 400);
    EXPECT_EQ(call("GET", base + "/queue").status, 405);
    EXPECT_EQ(call("GET", "/api/dj/unknown/state").status, 404);
    // Fetched before the event is ended, so the checks on the list describe an event that is still
    // running.
    const auto list = call("GET", "/api/sessions").body;
    EXPECT_EQ(call("POST", base + "/end").status, 200);

    const auto card = state.value(QStringLiteral("pending")).toArray().at(0).toObject();
    EXPECT_EQ(card.value(QStringLiteral("requests")), QJsonValue(2));
    EXPECT_EQ(card.value(QStringLiteral("untabled")), QJsonValue(1));
    EXPECT_EQ(card.value(QStringLiteral("tables")), QJsonValue(QJsonArray{QStringLiteral("3")}));
    EXPECT_EQ(state.value(QStringLiteral("mode")).toString(), QStringLiteral("dancing"));
    EXPECT_EQ(m_service.modeOf(token), QStringLiteral("paused"));
    EXPECT_EQ(m_service.guestCountOf(token), std::optional<qint64>(120));
    EXPECT_EQ(m_service.playedOf(token), QStringList{QStringLiteral("dQw4w9WgXcQ")});
    EXPECT_TRUE(m_service.isEnded(token));
    const auto event = QJsonDocument::fromJson(list).array().at(0).toObject();
    EXPECT_EQ(event.value(QStringLiteral("consoleToken")).toString(), token);
    EXPECT_EQ(event.value(QStringLiteral("eventName")).toString(), QStringLiteral("Spring Gala"));
    EXPECT_EQ(event.value(QStringLiteral("qrMode")).toString(), QStringLiteral("single"));
    EXPECT_EQ(event.value(QStringLiteral("code")), created.value(QStringLiteral("code")));
    const auto createdAt =
        QDateTime::fromString(event.value(QStringLiteral("createdAt")).toString(), Qt::ISODateWithMs);
    const auto expiresAt =
        QDateTime::fromString(event.value(QStringLiteral("expiresAt")).toString(), Qt::ISODateWithMs);
    EXPECT_EQ(createdAt.secsTo(expiresAt), 18 * 3600) << "as long as the new-event sheet says";
    // Checked on the text itself, because the difference between the two times would be the same
    // in any time zone they shared.
    EXPECT_TRUE(event.value(QStringLiteral("expiresAt")).toString().endsWith(QStringLiteral("Z")));
}

// The development service as `scripts/run` starts it: a real process with a state
// file, stopped and started again as a DJ does between two tries of the app.
class DevServiceRestart : public ::testing::Test {
protected:
    // Runs even when an assertion has ended the test early, so the process is stopped before the
    // fixture goes away.
    void TearDown() override { stop(); }

    // Starts the process on the fixture's state file and learns its address. Port 0 lets each
    // start land on a different port, so m_base is only valid until the next one. A failed
    // assertion leaves only this method, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void start()
    {
        // Old output has to go, or the banner of the previous run would match and give a port
        // nobody listens on.
        m_output.clear();
        m_process.setProgram(QStringLiteral(CRATEWISE_DEVSERVICE_PATH));
        m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--dev-code"),
                                QStringLiteral("--state"), statePath()});
        m_process.start();
        ASSERT_TRUE(m_process.waitForStarted(kReplyWaitMs));
        // The space after the digits matters: output can arrive in pieces, and without it a chunk
        // ending in the middle of the port number would match with a port cut short.
        const auto banner = waitForOutput(QRegularExpression(QStringLiteral("on (http://127\\.0\\.0\\.1:\\d+) ")));
        ASSERT_TRUE(banner.hasMatch()) << m_output.toStdString();
        m_base = banner.captured(1).toUtf8();
    }

    // Does nothing when the process is not running, so a test may call it before TearDown does.
    // Waiting for the exit keeps two processes from sharing the state file and frees m_process for
    // another start.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // as scripts/run's exit trap does
        EXPECT_TRUE(m_process.waitForFinished(kReplyWaitMs));
    }

    QString statePath() const { return m_dir.filePath(QStringLiteral("devservice-state.json")); }

    // Reads the service's output until `pattern` shows; QProcess's own wait, no event loop.
    QRegularExpressionMatch waitForOutput(const QRegularExpression &pattern)
    {
        QRegularExpressionMatch match;
        // Text already collected is tried before reading more. The loop gives up when no output
        // comes within the limit or the process ends, and then returns a match without a result.
        // The limit applies to each piece of output, not to the whole wait.
        while (!(match = pattern.match(m_output)).hasMatch() && m_process.waitForReadyRead(kReplyWaitMs))
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return match;
    }

    // Sends one command line to the process. QProcess buffers the write and passes it on while a
    // wait function or the event loop runs, so follow it with waitForOutput.
    void type(const QByteArray &line) { m_process.write(line + '\n'); }

    Answer call(const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                const QByteArray &contentType = QByteArrayLiteral("application/x-www-form-urlencoded"))
    {
        QNetworkRequest request(QUrl::fromEncoded(m_base + path));
        if (!m_cookie.isEmpty())
            request.setRawHeader("Cookie", FakeCratewiseService::kSessionCookieName + '=' + m_cookie);
        if (method == "POST")
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        auto *reply = m_network.sendCustomRequest(request, method, body);
        // The event loop has not run since the send, so the signal cannot have been missed and no
        // check for a finished reply is needed.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        EXPECT_TRUE(finished.wait(kReplyWaitMs));
        Answer answer{reply->error(), reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      reply->readAll(), reply->rawHeaderPairs()};
        reply->deleteLater();
        return answer;
    }

    // Goes through the real code exchange over HTTP, since a separate process offers no codeFor.
    // It relies on the --dev-code argument, which puts the code into the reply.
    void signIn()
    {
        // A fragment without braces, so it can stand alone in the first body and be followed by
        // the code field in the second.
        const QByteArray email = R"("email":"dj@example.com")";
        const auto sent = call("POST", "/api/auth/request-code", "{" + email + "}", "application/json");
        const auto code = sent.object().value(QStringLiteral("devCode")).toString().toUtf8();
        const auto verified =
            call("POST", "/api/auth/verify-code", "{" + email + R"(,"code":")" + code + "\"}", "application/json");
        ASSERT_EQ(verified.status, 200) << verified.body.toStdString();
        const auto cookie = verified.header("Set-Cookie");
        // Cuts the value out of the header: "qv_dj=abc; Path=/" becomes "abc; Path=/" after the
        // first '=', and then "abc". Later attributes contain '=' too, so only the first one
        // counts.
        m_cookie = cookie.mid(cookie.indexOf('=') + 1).split(';').first();
        ASSERT_FALSE(m_cookie.isEmpty());
    }

    // One directory for the whole test, so every start finds the file the previous run left. It is
    // removed with the fixture.
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
    QByteArray m_base;
    QByteArray m_cookie;
    QNetworkAccessManager m_network;
};

TEST_F(DevServiceRestart, KeepsTheSessionTheEventsAndTheRequests)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(signIn());
    const auto created = call("POST", "/api/sessions", "eventName=Garden+Party&qrMode=per_table");
    ASSERT_EQ(created.status, 200);
    const auto guestCode = created.object().value(QStringLiteral("code")).toString().toUtf8();
    type("request " + guestCode + " trk1 Song -- Band");
    // Waiting for the echo makes sure the command was handled before the process is stopped.
    ASSERT_TRUE(waitForOutput(QRegularExpression(QStringLiteral("requests for it: 1"))).hasMatch());
    const auto before = call("GET", "/api/sessions");
    ASSERT_EQ(before.status, 200);

    stop();
    ASSERT_NO_FATAL_FAILURE(start());

    const auto after = call("GET", "/api/sessions");
    EXPECT_EQ(after.status, 200);
    // Parsed documents are compared, so spacing and key order do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(after.body), QJsonDocument::fromJson(before.body));
    // A count of 2 is possible only if the request made before the restart was kept; a lost one
    // would give 1. The output was cleared by start, so the text must come from the new process.
    type("request " + guestCode + " trk1 Song -- Band");
    EXPECT_TRUE(waitForOutput(QRegularExpression(QStringLiteral("requests for it: 2"))).hasMatch())
        << m_output.toStdString();
}

TEST_F(DevServiceRestart, BrokenStateStartsFreshAndKeepsTheFileAside)
{
    // Each entry fails at a different depth: text that breaks off, valid JSON whose session names
    // an account that is not there, and an object where a list belongs.
    const std::pair<const char *, QByteArray> cases[] = {
        {"not JSON", QByteArrayLiteral("{\"version\":1,\"accounts\":[")},
        {"a session of no account",
         QByteArrayLiteral(R"({"version":1,"sessions":[{"cookie":"abc","account":"x@y.z"}]})")},
        {"a list that is not one", QByteArrayLiteral(R"({"version":1,"events":{"a":1}})")},
    };
    for (const auto &[label, content] : cases) {
        SCOPED_TRACE(label);
        // A file set aside in an earlier round must not stand in for the one this round expects.
        QFile::remove(statePath() + QStringLiteral(".broken"));
        QFile file(statePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing writes the buffered content out before the process reads the file.
        file.close();

        ASSERT_NO_FATAL_FAILURE(start());

        EXPECT_TRUE(m_output.contains(QStringLiteral("could not be read"))) << m_output.toStdString();
        m_cookie = "abc";
        EXPECT_EQ(call("GET", "/api/sessions").status, 401);
        QFile aside(statePath() + QStringLiteral(".broken"));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        // The file set aside must hold the very same bytes, so nothing of the unreadable state is
        // lost.
        EXPECT_EQ(aside.readAll(), content);
        m_cookie.clear();
        ASSERT_NO_FATAL_FAILURE(signIn()); // and the fresh service works
        // Stopped inside the loop because the next round rewrites the state file and starts the
        // process again.
        stop();
    }
}

} // namespace

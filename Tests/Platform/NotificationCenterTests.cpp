/*
 * Exercises NotificationCenter against a recording server on a private bus, covering
 * authorization, the fields of a Notify call, replacement by identifier, markup escaping and a
 * server or centre that goes away. The fixture starts with no saved authorization and no server,
 * and most tests call authorize() first because posts are refused until a server has answered.
 * Posts then travel through the bus to the server's list of calls, where the tests read the ids
 * asked for and given. For overlapping posts the server can hold its answers back and release them
 * together.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "Support/Await.h"

#include "Platform/NotificationCenter.h"
#include "Support/PrivateBus.h"
#include "RecordingNotificationServer.h"

namespace {

using Status = NotificationCenter::AuthorizationStatus;

// Sound is on by default. The default body also serves as a marker: the test of answers arriving
// together picks out the repeated identifier's calls by their body not being "Body".
NotificationCenter::Notification notification(const QString &identifier, const QString &body = QStringLiteral("Body"))
{
    return {identifier, QStringLiteral("New song request"), body, true};
}

// A private bus, a recording server that is not yet on it, and a centre on a
// connection of its own.
class Notifications : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        // Authorization outlives a centre through the settings, so the key is cleared before the
        // centre is built; otherwise an earlier test's answer would make this one start
        // authorized.
        QSettings().remove(QString::fromLatin1(NotificationCenter::kAuthorizationKey));
        center = std::make_unique<NotificationCenter>(bus.connect(QStringLiteral("app")));
    }

    void startServer() { ASSERT_TRUE(server.registerOn(bus.connect(QStringLiteral("server")))); }

    void authorize()
    {
        // The server has to be on the bus first, since without its answer the request returns
        // false and the status stays undetermined.
        startServer();
        ASSERT_TRUE(await(center->requestAuthorization()));
    }

    // Members are destroyed in reverse order, so the centre goes first, then the server, and the
    // bus outlives both.
    PrivateBus bus;
    RecordingNotificationServer server;
    std::unique_ptr<NotificationCenter> center;
};

// An unanswered request is not a refusal: the status stays notDetermined and nothing is saved, so
// asking again once a server is there can still succeed.
TEST_F(Notifications, WithoutAServerAskingChangesNothing)
{
    QSignalSpy changed(center.get(), &NotificationCenter::authorizationStatusChanged);
    EXPECT_EQ(center->authorizationStatus(), Status::notDetermined);
    EXPECT_FALSE(await(center->requestAuthorization()));
    EXPECT_EQ(center->authorizationStatus(), Status::notDetermined);
    EXPECT_FALSE(QSettings().contains(QString::fromLatin1(NotificationCenter::kAuthorizationKey)));
    EXPECT_FALSE(await(center->add(notification(QStringLiteral("a")))));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(Notifications, TheFirstAnswerOfAServerAuthorizesForGood)
{
    QSignalSpy changed(center.get(), &NotificationCenter::authorizationStatusChanged);
    startServer();
    EXPECT_TRUE(await(center->requestAuthorization()));
    // Asking is done by calling GetServerInformation, and the answer to that one call is what
    // authorizes.
    EXPECT_EQ(server.serverInformationCalls, 1);
    EXPECT_EQ(center->authorizationStatus(), Status::authorized);
    EXPECT_EQ(changed.count(), 1);

    // Kept in the settings: a new centre starts authorized, even with the server gone.
    server.unregister();
    NotificationCenter later(bus.connect(QStringLiteral("later")));
    EXPECT_EQ(later.authorizationStatus(), Status::authorized);
    EXPECT_TRUE(await(later.requestAuthorization()));
    // The spy watches only the first centre, whose status changed once, when the server answered.
    EXPECT_EQ(changed.count(), 1);
}

// The server is present here, so the empty call list shows that the centre itself holds the post
// back, and no id is kept for it.
TEST_F(Notifications, NothingIsShownUntilAuthorized)
{
    startServer();
    EXPECT_FALSE(await(center->add(notification(QStringLiteral("a")))));
    EXPECT_TRUE(server.calls.isEmpty());
    EXPECT_FALSE(center->serverId(QStringLiteral("a")).has_value());
}

TEST_F(Notifications, NotifySendsTheAppTextsSoundAndServerTimeout)
{
    authorize();
    const NotificationCenter::Notification sent{QStringLiteral("request.t1.abc.1"), QStringLiteral("New song request"),
                                                QStringLiteral("\u201CSong One\u201D \u2014 Band Two"), true};
    EXPECT_TRUE(await(center->add(sent)));

    ASSERT_EQ(server.calls.size(), 1);
    const RecordingNotificationServer::Call &call = server.calls.at(0);
    EXPECT_EQ(call.appName, QStringLiteral("Cratewise"));
    // Zero asks the server to replace nothing.
    EXPECT_EQ(call.replacesId, 0u);
    // The installed desktop entry and icon, both named by the application's id.
    EXPECT_EQ(call.appIcon, QStringLiteral("app.cratewise.Cratewise"));
    const QString entry = call.hints.value(QStringLiteral("desktop-entry")).toString();
    EXPECT_EQ(entry, QStringLiteral("app.cratewise.Cratewise"));
    EXPECT_EQ(call.summary, sent.title);
    EXPECT_EQ(call.body, sent.body);
    EXPECT_TRUE(call.actions.isEmpty());
    EXPECT_EQ(call.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    // In the notification protocol -1 leaves the display time to the server.
    EXPECT_EQ(call.expireTimeout, -1);
    EXPECT_EQ(center->serverId(sent.identifier), call.id);

    // The desktop entry the package installs, which names the icon.
    QFile desktopFile(qEnvironmentVariable("CRATEWISE_SOURCE_DIR") + QStringLiteral("/packaging/") + entry
                      + QStringLiteral(".desktop"));
    // The path is built from CRATEWISE_SOURCE_DIR, which has to name the source tree in the test's
    // environment, and from the entry name that was just sent, so renaming either side alone fails
    // here.
    ASSERT_TRUE(desktopFile.open(QIODevice::ReadOnly)) << desktopFile.fileName().toStdString();
    // The newlines on both sides match the whole line, so an icon name that merely begins with the
    // expected one does not pass.
    EXPECT_TRUE(QString::fromUtf8(desktopFile.readAll()).contains(QStringLiteral("\nIcon=") + call.appIcon + u'\n'));

    NotificationCenter::Notification silent = notification(QStringLiteral("quiet"));
    silent.playsSound = false;
    EXPECT_TRUE(await(center->add(silent)));
    EXPECT_FALSE(server.calls.last().hints.contains(QStringLiteral("sound-name")));
}

// On a fresh server the first post gets id 1 and the second, under another identifier, id 2. The
// third repeats the first identifier, so it is sent with replacesId 1 and keeps id 1.
TEST_F(Notifications, TheSameIdentifierReplacesWhatItShowed)
{
    authorize();
    ASSERT_TRUE(await(center->add(notification(QStringLiteral("ready.t1.abc")))));
    ASSERT_TRUE(await(center->add(notification(QStringLiteral("request.t1.abc.2")))));
    ASSERT_TRUE(await(center->add(notification(QStringLiteral("ready.t1.abc"), QStringLiteral("again")))));

    ASSERT_EQ(server.calls.size(), 3);
    EXPECT_EQ(server.calls.at(0).replacesId, 0u);
    EXPECT_EQ(server.calls.at(1).replacesId, 0u);
    EXPECT_NE(server.calls.at(1).id, server.calls.at(0).id);
    EXPECT_EQ(server.calls.at(2).replacesId, server.calls.at(0).id);
    EXPECT_EQ(server.calls.at(2).id, server.calls.at(0).id);
}

TEST_F(Notifications, TwoPostsOfOneIdentifierInFlightShowOnce)
{
    authorize();
    // Both posts are started before either is awaited. The second needs the id from the first
    // one's answer; sent straight away it would carry replacesId 0 and show a second notification.
    QCoro::Task<bool> first = center->add(notification(QStringLiteral("request.t1.abc.1")));
    QCoro::Task<bool> second = center->add(notification(QStringLiteral("request.t1.abc.1"), QStringLiteral("twice")));
    // Awaiting the later post first shows that the order on the bus does not come from the order
    // of awaiting.
    EXPECT_TRUE(await(std::move(second)));
    EXPECT_TRUE(await(std::move(first)));

    ASSERT_EQ(server.calls.size(), 2);
    EXPECT_EQ(server.calls.at(0).replacesId, 0u);
    EXPECT_EQ(server.calls.at(1).replacesId, server.calls.at(0).id);
    EXPECT_EQ(server.calls.at(1).body, QStringLiteral("twice"));
}

// Posts of one identifier wait for the answer to the one before; answers to
// several calls arriving together must hand each waiting post its turn once, in
// order, and each waiting post must then replace what the first one showed.
TEST_F(Notifications, PostsOfOneIdentifierAnsweredTogetherReachTheServerInOrder)
{
    authorize();
    // Switched on after authorizing, so that it affects just the posts below.
    server.holdsAnswers = true;
    const QString repeated = QStringLiteral("ready.t1.abc");
    std::vector<QCoro::Task<bool>> posts;
    // Posts under other identifiers stand before and after the repeated ones, so their answers
    // surround the one that the waiting posts need.
    posts.push_back(center->add(notification(QStringLiteral("request.t1.a.1"))));
    for (const char *body : {"first", "second", "third"})
        posts.push_back(center->add(notification(repeated, QString::fromLatin1(body))));
    posts.push_back(center->add(notification(QStringLiteral("request.t1.b.1"))));
    // The first of the repeated posts is on its way; the other two wait for its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() == 3; }, 10000));

    // The answers to the three calls arrive together; what the waiting posts send
    // next is answered at once.
    server.holdsAnswers = false;
    ASSERT_TRUE(server.releaseAnswers());
    for (QCoro::Task<bool> &post : posts)
        EXPECT_TRUE(await(std::move(post)));

    // Three calls were held, and the two posts that waited follow after the release.
    ASSERT_EQ(server.calls.size(), 5);
    QList<RecordingNotificationServer::Call> shown; // the repeated identifier's
    for (const RecordingNotificationServer::Call &call : std::as_const(server.calls)) {
        if (call.body != QStringLiteral("Body"))
            shown.append(call);
    }
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(0).body, QStringLiteral("first"));
    EXPECT_EQ(shown.at(1).body, QStringLiteral("second"));
    EXPECT_EQ(shown.at(2).body, QStringLiteral("third"));
    EXPECT_EQ(shown.at(0).replacesId, 0u);
    // Both later posts carry the first one's id. If the held calls got ids 1, 2 and 3 in posting
    // order, "second" and "third" are each sent with replacesId 2 and answered with 2.
    EXPECT_EQ(shown.at(1).replacesId, shown.at(0).id);
    EXPECT_EQ(shown.at(2).replacesId, shown.at(0).id);
    EXPECT_EQ(center->serverId(repeated), shown.at(0).id);
}

// Destroying the centre has to finish its unfinished posts with false, both the one already sent
// and the one still queued, rather than leave their coroutines suspended.
TEST_F(Notifications, PostsWaitingTheirTurnWhenTheCentreGoesEndUnshown)
{
    authorize();
    server.holdsAnswers = true;
    // Stores a post's result where the test can poll it, since the test must go on to destroy the
    // centre while the posts are pending. An empty optional means still running, which differs
    // from ended with false. The optionals are held by reference, so they have to outlive the
    // coroutines.
    const auto settle = [](QCoro::Task<bool> post, std::optional<bool> &shown) -> QCoro::Task<> {
        shown = co_await std::move(post);
    };
    std::optional<bool> first;
    std::optional<bool> second;
    settle(center->add(notification(QStringLiteral("ready.t1.abc"))), first);
    settle(center->add(notification(QStringLiteral("ready.t1.abc"), QStringLiteral("again"))), second);
    // One call and not two: the second post is waiting for the first one's answer when the centre
    // goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() == 1; }, 10000));

    center.reset();
    ASSERT_TRUE(server.releaseAnswers());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first && second; }, 10000));
    EXPECT_FALSE(*first);
    EXPECT_FALSE(*second);
    // The late answer did not set the queued post going.
    EXPECT_EQ(server.calls.size(), 1);
}

TEST_F(Notifications, AClosedNotificationIsNotReplacedButShownAnew)
{
    authorize();
    ASSERT_TRUE(await(center->add(notification(QStringLiteral("a")))));
    const uint id = server.calls.at(0).id;
    // Drops the id from the server's list and emits NotificationClosed, which reaches the centre
    // over the bus; hence the wait below until the centre has forgotten the id.
    server.dismiss(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !center->serverId(QStringLiteral("a")).has_value(); }, 10000));

    ASSERT_TRUE(await(center->add(notification(QStringLiteral("a")))));
    // A fresh post, not a replacement of the id that was closed.
    EXPECT_EQ(server.calls.at(1).replacesId, 0u);
}

TEST_F(Notifications, GuestTextIsEscapedForServersThatReadMarkup)
{
    struct Case {
        const char *name;
        bool serverReadsMarkup;
        QString body;
        QString expected;
    };
    const QString typed = QStringLiteral("\u201C<b>Rock</b> & <a href=\"http://x\">Roll</a>\u201D \u2014 <i>Tom</i>");
    // Each special character is escaped exactly once, so & becomes &amp; and < becomes &lt;, while
    // the curly quotes and the dash pass unchanged. The plain-text server gets the body as typed,
    // since it would show the entities literally.
    const Case cases[] = {
        {"markup server", true, typed,
         QStringLiteral("\u201C&lt;b&gt;Rock&lt;/b&gt; &amp; &lt;a href=&quot;http://x&quot;&gt;Roll&lt;/a&gt;\u201D "
                        "\u2014 &lt;i&gt;Tom&lt;/i&gt;")},
        {"plain-text server", false, typed, typed},
    };
    startServer();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.capabilities = c.serverReadsMarkup ? QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                                  : QStringList{QStringLiteral("body")};
        server.calls.clear();
        // The capabilities are asked once per centre.
        NotificationCenter fresh(bus.connect(QStringLiteral("fresh-") + QString::number(c.serverReadsMarkup)));
        ASSERT_TRUE(await(fresh.requestAuthorization()));
        ASSERT_TRUE(await(fresh.add({QStringLiteral("x"), QStringLiteral("<b>Title</b>"), c.body, true})));
        ASSERT_EQ(server.calls.size(), 1);
        EXPECT_EQ(server.calls.at(0).body, c.expected);
        // Only the body depends on the capability; the title goes out unescaped to both servers.
        EXPECT_EQ(server.calls.at(0).summary, QStringLiteral("<b>Title</b>"));
    }
}

// Losing the server makes a post fail but does not withdraw the authorization, so posting works
// again once a server returns, without a new request.
TEST_F(Notifications, AServerThatLeavesAfterAuthorizationShowsNothingAndNothingBreaks)
{
    authorize();
    server.unregister();
    EXPECT_FALSE(await(center->add(notification(QStringLiteral("a")))));
    EXPECT_EQ(center->authorizationStatus(), Status::authorized);

    startServer();
    EXPECT_TRUE(await(center->add(notification(QStringLiteral("a")))));
    // The failed post was not kept for later: only the one made after the return arrives.
    EXPECT_EQ(server.calls.size(), 1);
}

} // namespace

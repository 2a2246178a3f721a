/*
 * Checks how the process-wide LiveRequestsHub turns a signed-in account and a list of events into
 * an ordered set of feeds. Most tests sign in, push a list through updateSessions() and read the
 * feeds back by token. Since shared() returns the same hub each time, state left by one test is
 * visible to the next in the same process, and the first two tests need a hub that nobody has
 * signed in to. The last two go through start(), which reads the account from the shared
 * AccountStore.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include "Auth/AccountStore.h"
#include "MenuBar/LiveEventFeed.h"
#include "MenuBar/LiveRequestsHub.h"
#include "Support/SharedAccountLock.h"

namespace {

// Name and seed are fixed, so two accounts from here differ only by key or base address, the two
// things that decide whether the hub sees another account.
AccountSession account(const char *key, const char *base = "https://api.cratewise.app")
{
    return AccountSession::make(QUrl(QString::fromUtf8(base)), QStringLiteral("DJ"), QString::fromUtf8(key),
                                QStringLiteral("seed"));
}

// Builds an event created an hour ago. A live one expires an hour from now and the other expired a
// minute ago, so neither is near the boundary while a test runs. Id and name derive from the
// token, which makes events with different tokens distinct.
SessionSummary event(const char *token, bool live)
{
    SessionSummary s;
    s.id = QStringLiteral("id-") + QString::fromUtf8(token);
    s.eventName = QStringLiteral("Event ") + QString::fromUtf8(token);
    s.code = QStringLiteral("CODE");
    s.consoleToken = QString::fromUtf8(token);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    s.createdAt = now.addSecs(-3600).toString(Qt::ISODate);
    s.expiresAt = now.addSecs(live ? 3600 : -60).toString(Qt::ISODate);
    return s;
}

// Keeps the hub's own order, so comparisons check the sequence as well as the membership.
QStringList tokens(const LiveRequestsHub *hub)
{
    QStringList out;
    for (const LiveEventFeed *feed : hub->feeds())
        out.append(feed->token());
    return out;
}

// Objects released with deleteLater() die only when their deferred delete event is delivered. No
// event loop runs in these tests, so it is delivered here by hand, for every receiver.
void flushDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

TEST(LiveRequestsHub, OneHubPerProcessStartingEmpty)
{
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    EXPECT_EQ(hub, LiveRequestsHub::shared());
    EXPECT_EQ(hub->account(), std::nullopt);
    EXPECT_TRUE(hub->feeds().isEmpty());
    EXPECT_FALSE(hub->isPolling());
    EXPECT_FALSE(hub->hasLoadedSessions());
    EXPECT_EQ(hub->lastSessionsFetch(), std::nullopt);
}

TEST(LiveRequestsHub, AnEventListIsIgnoredWithoutAnAccount)
{
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    hub->updateSessions({event("a", true)});
    EXPECT_TRUE(hub->feeds().isEmpty());
    EXPECT_FALSE(hub->hasLoadedSessions());
    EXPECT_EQ(hub->lastSessionsFetch(), std::nullopt);
}

TEST(LiveRequestsHub, FollowsTheLiveEventsOfTheListInOrderReusingFeeds)
{
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    hub->signIn(account("nova@example.com"));
    EXPECT_TRUE(hub->isPolling());

    hub->updateSessions({event("a", true), event("old", false), event("b", true)});
    EXPECT_EQ(tokens(hub), (QStringList{"a", "b"}));
    EXPECT_TRUE(hub->hasLoadedSessions());
    ASSERT_TRUE(hub->lastSessionsFetch().has_value());
    // QPointer turns null when its object is destroyed, which lets the test tell a deleted feed
    // from one merely taken off the list.
    const QPointer<LiveEventFeed> a = hub->feed(QStringLiteral("a"));
    const QPointer<LiveEventFeed> b = hub->feed(QStringLiteral("b"));

    SessionSummary renamed = event("b", true);
    renamed.eventName = QStringLiteral("Renamed");
    hub->updateSessions({renamed, event("c", true)});
    // Without this the dropped feed could still be waiting for deletion, and the null check on a
    // below would fail.
    flushDeletions();
    EXPECT_EQ(tokens(hub), (QStringList{"b", "c"}));
    EXPECT_EQ(hub->feed(QStringLiteral("b")), b.data()) << "a followed event keeps its feed";
    EXPECT_EQ(b->eventName(), QStringLiteral("Renamed"));
    EXPECT_TRUE(a.isNull()) << "a dropped event's feed goes";
}

TEST(LiveRequestsHub, KeepsAnEventWhoseConsoleIsOpen)
{
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    hub->signIn(account("nova@example.com"));
    hub->updateSessions({event("a", true), event("b", true)});
    hub->consoleOpened(PairedSession{QUrl("https://api.cratewise.app"), "a", QStringLiteral("Gala"), {}, {}});

    // The list no longer has a, but its open console holds it. It goes after the listed events,
    // giving b, a.
    hub->updateSessions({event("b", true)});
    EXPECT_EQ(tokens(hub), (QStringList{"b", "a"}));

    hub->consoleClosed(QStringLiteral("a"));
    // Once the console is closed nothing holds a, so the next list without it drops its feed.
    hub->updateSessions({event("b", true)});
    EXPECT_EQ(tokens(hub), (QStringList{"b"}));

    // Opening a console adds a feed at once, with no list needed. This session has no event name,
    // so the feed falls back to the default one.
    hub->consoleOpened(PairedSession{QUrl("https://api.cratewise.app"), "new", std::nullopt, {}, {}});
    ASSERT_NE(hub->feed(QStringLiteral("new")), nullptr);
    EXPECT_EQ(hub->feed(QStringLiteral("new"))->eventName(), LiveEventFeed::defaultName());
}

TEST(LiveRequestsHub, OnlyAnotherAccountDropsTheFollowedEvents)
{
    struct Case {
        const char *what;
        AccountSession next;
        bool keepsFeeds;
    };
    // Key and origin together identify an account. A new name or seed keeps the feeds, while a new
    // key or a new base address drops them.
    const Case cases[] = {
        {"same account", account("nova@example.com"), true},
        {"same key and origin, other name", AccountSession::make(QUrl("https://api.cratewise.app"),
                                                                 QStringLiteral("Renamed"),
                                                                 QStringLiteral("nova@example.com"),
                                                                 QStringLiteral("other-seed")),
         true},
        {"other key", account("other@example.com"), false},
        {"other origin", account("nova@example.com", "http://localhost:8080"), false},
    };
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Returns to the starting account in each round, because the previous case may have left
        // another one signed in.
        hub->signIn(account("nova@example.com"));
        hub->updateSessions({event("a", true)});
        ASSERT_EQ(tokens(hub), QStringList{"a"});
        hub->signIn(c.next);
        // The new session is stored even when the feeds stay, so a changed name or seed is not
        // lost.
        EXPECT_EQ(hub->account(), c.next);
        EXPECT_EQ(tokens(hub), c.keepsFeeds ? QStringList{"a"} : QStringList{});
    }
}

TEST(LiveRequestsHub, SignOutForgetsTheAccountAndEventsButKeepsPolling)
{
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    hub->signIn(account("nova@example.com"));
    hub->updateSessions({event("a", true)});
    // Created after signIn(), so the count of 1 below covers signOut() alone.
    QSignalSpy accountChanges(hub, &LiveRequestsHub::accountChanged);

    hub->signOut();
    EXPECT_EQ(hub->account(), std::nullopt);
    EXPECT_TRUE(hub->feeds().isEmpty());
    EXPECT_FALSE(hub->hasLoadedSessions());
    EXPECT_EQ(hub->lastSessionsFetch(), std::nullopt);
    EXPECT_TRUE(hub->isPolling());
    EXPECT_EQ(accountChanges.count(), 1);

    // A list that arrives after sign-out, such as a late reply, must not bring the feeds back.
    hub->updateSessions({event("a", true)});
    EXPECT_TRUE(hub->feeds().isEmpty());
}

TEST(LiveRequestsHub, StartFollowsTheStoredAccount)
{
    // The account store is shared beyond this test, so the lock is held while the stored account
    // is written, read and cleared.
    const SharedAccountLock lock;
    ASSERT_TRUE(lock.isLocked());
    const AccountSession stored = account("stored@example.com");
    // save() returns an empty optional on success and an error otherwise.
    ASSERT_EQ(AccountStore::shared().save(stored), std::nullopt);

    LiveRequestsHub *hub = LiveRequestsHub::shared();
    hub->start();
    EXPECT_EQ(hub->account(), stored);
    EXPECT_TRUE(hub->isPolling());
    // Removes the stored account so that later tests do not start signed in.
    AccountStore::shared().clear(stored.baseURL);
}

TEST(LiveRequestsHub, StartWithoutAStoredAccountStillPolls)
{
    const SharedAccountLock lock;
    ASSERT_TRUE(lock.isLocked());
    // Clears any account left for this address, so start() finds none.
    AccountStore::shared().clear(QUrl("https://api.cratewise.app"));

    LiveRequestsHub *hub = LiveRequestsHub::shared();
    hub->start();
    EXPECT_EQ(hub->account(), std::nullopt);
    EXPECT_TRUE(hub->isPolling());
}

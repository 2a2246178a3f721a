/*
 * Drives one LiveEventFeed at a time against the fake service and checks what it shows, sends and
 * announces. Polls bring states in, a console can take the feed over and give it back, and a
 * dropped card leads to a post followed by a fetch or a console refresh. The tests place delayed
 * replies between those steps to see which state wins. Notifications are counted on the fixture's
 * recording server, so each check compares with a count taken before the step. The last test
 * repeats the poll with requests of unusual size.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QPointer>

#include "Audio/YouTubeAudioEngine.h"
#include "HubTestSupport.h"
#include "Support/OversizedRequests.h"

namespace {

// Keeps the order of the cards, so one comparison of the result checks both which requests are
// shown and how they are sorted.
QStringList keysOf(const QList<QueueCard> &cards)
{
    QStringList keys;
    for (const QueueCard &card : cards)
        keys.append(card.trackKey);
    return keys;
}

} // namespace

using FeedDrops = HubTest;

TEST_F(FeedDrops, ADroppedRequestHidesAtOnceAndIsPostedPlayedOnce)
{
    // A detached feed fetches for itself, while an attached one leaves that to the console's
    // refresh. goneDuringPost starts out like detached and is destroyed while the post is still
    // waiting for its answer.
    enum class Feed { detached, attached, goneDuringPost };
    struct Case {
        const char *what;
        Feed feed;
        bool postFails;
        qsizetype stateFetchesAfter; // by the feed itself, after the post
        int consoleRefreshes;
        bool visibleAfter;
    };
    const Case cases[] = {
        {"posted: the state is fetched again and the card stays away", Feed::detached, false, 1, 0, false},
        {"the post fails: the card comes back, nothing is fetched", Feed::detached, true, 0, 0, true},
        {"a console is open: its refresh runs instead of a fetch", Feed::attached, false, 0, 1, false},
        {"the feed goes while posting: the post is still sent", Feed::goneDuringPost, false, 0, 0, false},
    };
    const QString song = QStringLiteral("drop-me");
    // The fixture and its service serve all four cases. Each case adds its own event, and the
    // queue path contains the event's token, so the check for exactly one post does not count
    // posts of earlier cases.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString token = addEvent(QStringLiteral("Gala"), {song, QStringLiteral("stays")});
        SessionSummary session;
        session.consoleToken = token;
        session.eventName = QStringLiteral("Gala");
        session.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
        auto feed = std::make_unique<LiveEventFeed>(service.baseUrl(), session);
        YouTubeAudioEngine consoleEngine;
        int refreshes = 0;
        if (c.feed == Feed::attached) {
            auto refresh = [&refreshes]() -> QCoro::Task<> {
                ++refreshes;
                co_return;
            };
            // The state is handed in here because an attached feed does not poll. The other cases
            // need a real poll before there is a card to drop.
            feed->attachConsole(&consoleEngine, ConsolePayload::decode(service.consolePayloadOf(token)).value(),
                                refresh);
        } else {
            QCoro::waitFor(feed->poll());
        }
        ASSERT_TRUE(keysOf(feed->requests()).contains(song));
        const QueueCard card = feed->requests().at(keysOf(feed->requests()).indexOf(song));
        const QByteArray queuePath = "/api/dj/" + token.toUtf8() + "/queue";
        if (c.postFails)
            service.failNext(queuePath, 500);
        // The delay holds the post open for 100 ms, which gives the last case time to destroy the
        // feed before the answer arrives.
        service.delayNext(queuePath, 100);
        // Counted after the first poll, so the difference taken below covers only what the drop
        // itself causes.
        const qsizetype fetchesBefore = stateFetches(token);

        // The QPointer turns null when the feed is destroyed, and the client is passed beside it,
        // so the post does not have to reach the client through a feed that is gone.
        const QPointer<LiveEventFeed> weak(feed.get());
        QCoro::Task<> drop = LiveEventFeed::markDropped(weak, feed->client(), card);
        // No event loop has run since the call. The card must therefore be hidden before the task
        // first suspends, not when the reply comes.
        EXPECT_FALSE(keysOf(feed->requests()).contains(song)) << "hidden in the same turn";
        if (c.feed == Feed::goneDuringPost)
            feed.reset();
        // The counts below are read straight after this, so the task may finish only when the
        // follow-up fetch or the console's refresh is done too.
        QCoro::waitFor(std::move(drop));

        const QList<FakeCratewiseService::RecordedRequest> posts = service.requestsTo(queuePath);
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(posts.first().formField(QStringLiteral("trackKey")), song);
        EXPECT_EQ(posts.first().formField(QStringLiteral("action")), QStringLiteral("played"));
        EXPECT_EQ(stateFetches(token) - fetchesBefore, c.stateFetchesAfter);
        EXPECT_EQ(refreshes, c.consoleRefreshes);
        // With the feed gone there is no list to look at, so the last case proves itself by the
        // post and the zero fetches alone.
        if (feed) {
            EXPECT_EQ(keysOf(feed->requests()).contains(song), c.visibleAfter);
            if (c.feed == Feed::detached && !c.postFails) {
                EXPECT_TRUE(feed->droppedTrackKeys().isEmpty()) << "forgotten once the service lists it played";
            }
        }
    }
}

// Takes one feed through its whole life: a poll is overtaken by a console, the console leaves, and
// the feed is dropped. Each stage relies on the state left by the one before it, so the order of
// the blocks matters.
TEST_F(FeedDrops, AFeedAppliesOnlyWhileDetachedAndOwnedAndNamesConsoleOnlyEvents)
{
    const QString token = addEvent(QStringLiteral("Gala"), {QStringLiteral("one")});
    const LiveEventFeed unnamed(PairedSession{service.baseUrl(), token, std::nullopt, {}, {}});
    EXPECT_EQ(unnamed.name(), QStringLiteral("Live event"));
    EXPECT_EQ(unnamed.expiresAt(), std::nullopt);
    LiveEventFeed feed(PairedSession{service.baseUrl(), token, QStringLiteral("Named"), {}, {}});
    EXPECT_EQ(feed.name(), QStringLiteral("Named"));
    EXPECT_TRUE(feed.requests().isEmpty());

    // A reply that lands after a console attached leaves the console's state.
    service.delayNext(statePath(token), 200);
    // The poll starts while the feed is still detached and is waiting for its delayed reply when
    // the console attaches below.
    QCoro::Task<> late = feed.poll();
    ConsolePayload consoleState = ConsolePayload::decode(service.consolePayloadOf(token)).value();
    // Emptying the lists makes this state differ from the service's, which still has "one"
    // waiting. If any later reply were applied, the payload would no longer equal it.
    consoleState.pending.clear();
    consoleState.queue.clear();
    YouTubeAudioEngine consoleEngine;
    feed.attachConsole(&consoleEngine, consoleState, {});
    QCoro::waitFor(std::move(late));
    EXPECT_EQ(feed.payload(), consoleState);
    const qsizetype fetches = stateFetches(token);
    QCoro::waitFor(feed.poll());
    EXPECT_EQ(stateFetches(token), fetches) << "an attached feed fetches nothing";

    // Attaching without a state keeps the one it has; detaching gives a new engine.
    feed.attachConsole(&consoleEngine, std::nullopt, {});
    EXPECT_EQ(feed.payload(), consoleState);
    feed.detachConsole();
    EXPECT_NE(feed.audioEngine(), &consoleEngine);
    // Taken after the first detach, so the second detach would show up as a changed pointer if it
    // built yet another engine.
    YouTubeAudioEngine *own = feed.audioEngine();
    feed.detachConsole();
    EXPECT_EQ(feed.audioEngine(), own) << "detaching a detached feed changes nothing";

    // A dropped feed applies nothing that arrives later.
    feed.drop();
    EXPECT_EQ(feed.requestObserver(), nullptr);
    QCoro::waitFor(feed.poll());
    EXPECT_EQ(feed.payload(), consoleState);
}

// Runs several polls on one feed, where each step is compared with the state left by the step
// before. Moving or removing a step changes what the later ones must expect.
TEST_F(FeedDrops, EachPollAnnouncesOnlyWhatGrewSinceTheStateItShows)
{
    const QString token = addEvent(QStringLiteral("Gala"), {QStringLiteral("a"), QStringLiteral("b")});
    SessionSummary session;
    session.consoleToken = token;
    session.eventName = QStringLiteral("Gala");
    session.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
    LiveEventFeed feed(service.baseUrl(), session);
    QCoro::waitFor(feed.poll());
    ASSERT_EQ(keysOf(feed.requests()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // Adding a key the event already has makes that request grow, while a new key creates a
    // request. The steps use this one call for both.
    const auto grow = [this, &token](const QString &key) {
        service.addRequest(token, key, QStringLiteral("Song ") + key, QStringLiteral("Artist"));
    };
    struct Step {
        const char *what;
        std::function<void()> change;
        QStringList announced; // track keys named, in order
        QStringList waiting;
    };
    const Step steps[] = {
        {"nothing changed", [] {}, {}, {QStringLiteral("a"), QStringLiteral("b")}},
        {"a request grew and moves up",
         [&] { grow(QStringLiteral("b")); },
         {QStringLiteral("b")},
         {QStringLiteral("b"), QStringLiteral("a")}},
        {"a new request and a grown one",
         [&] {
             // The new request is added before the old one grows, yet "a" is expected to be told
             // first: announcements follow the order of the shown list, not the order of the
             // changes.
             grow(QStringLiteral("c"));
             grow(QStringLiteral("a"));
         },
         {QStringLiteral("a"), QStringLiteral("c")},
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {"a request was played: nothing grew",
         [&] { service.setTrackState(token, QStringLiteral("b"), QStringLiteral("played")); },
         {},
         {QStringLiteral("a"), QStringLiteral("c")}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const qsizetype before = notifications.calls.size();
        step.change();
        QCoro::waitFor(feed.poll());
        EXPECT_EQ(keysOf(feed.requests()), step.waiting);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return notifications.calls.size() >= before + step.announced.size(); }, kWaitMs));
        // The wait above ends as soon as enough calls are in, and at once when none are expected.
        // This pause gives a surplus notification time to arrive before the exact count is
        // checked.
        QTest::qWait(100);
        ASSERT_EQ(notifications.calls.size(), before + step.announced.size());
        for (qsizetype i = 0; i < step.announced.size(); ++i) {
            EXPECT_EQ(notifications.calls.at(before + i).summary, QStringLiteral("New song request"));
            EXPECT_TRUE(
                notifications.calls.at(before + i).body.contains(QStringLiteral("Song ") + step.announced.at(i)))
                << notifications.calls.at(before + i).body.toStdString();
        }
    }

    // Two fetches in flight: the second was compared with a state the first
    // replaced, so it is applied in full, and its grown request still announced once.
    // The second is sent once the first has arrived (the delays go by arrival),
    // and answers well after the first, with what has grown meanwhile.
    const qsizetype before = notifications.calls.size();
    service.delayNext(statePath(token), 50);
    service.delayNext(statePath(token), 1000);
    const qsizetype fetches = service.requestsTo(statePath(token)).size();
    QCoro::Task<> first = feed.poll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestsTo(statePath(token)).size() > fetches; }, kWaitMs));
    QCoro::Task<> second = feed.poll();
    QCoro::waitFor(std::move(first));
    // Both additions happen after the first reply was applied and before the second is answered.
    // They raise "c" by two and lift it above "a", but must lead to one notification, not two.
    grow(QStringLiteral("c"));
    grow(QStringLiteral("c"));
    QCoro::waitFor(std::move(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.calls.size() >= before + 1; }, kWaitMs));
    QTest::qWait(100);
    ASSERT_EQ(notifications.calls.size(), before + 1);
    EXPECT_TRUE(notifications.calls.last().body.contains(QStringLiteral("Song c")));
    EXPECT_EQ(keysOf(feed.requests()), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
}

// One guest's fields, or a few guests', pass the size any other reply may
// have: the tray still shows and announces every other request, cuts the long
// texts as it shows them, and drops only a request it can't keep whole.
class FeedOfOversizedState : public HubTest, public ::testing::WithParamInterface<int> {};

// The parameter is an index into the list of cases, so each case runs as its own test with a fresh
// fixture and service.
TEST_P(FeedOfOversizedState, TheTrayShowsAndAnnouncesEveryOtherRequest)
{
    const OversizedRequests::Case c = OversizedRequests::cases().at(GetParam());
    const QString token = addEvent(QStringLiteral("Gala"), {QStringLiteral("not-a-video-before")});
    SessionSummary session;
    session.consoleToken = token;
    session.eventName = QStringLiteral("Gala");
    session.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
    LiveEventFeed feed(service.baseUrl(), session);
    // This poll sets what counts as already known. Requests added after it are new to the feed and
    // have to be announced.
    QCoro::waitFor(feed.poll());
    ASSERT_EQ(keysOf(feed.requests()), QStringList{QStringLiteral("not-a-video-before")});

    // Sent first, it is told on its own however many arrive with it.
    service.addRequest(token, QStringLiteral("not-a-video-after"), QStringLiteral("After"), QStringLiteral("Guest"));
    const QList<OversizedRequests::Request> requests = c.requests();
    OversizedRequests::add(service, token, requests);
    QCoro::waitFor(feed.poll());

    EXPECT_TRUE(keysOf(feed.requests()).contains(QStringLiteral("not-a-video-before")));
    ASSERT_TRUE(keysOf(feed.requests()).contains(QStringLiteral("not-a-video-after")));
    EXPECT_EQ(OversizedRequests::mismatch(feed.requests(), requests), QString());
    // Searches every recorded call instead of the last one, because the other requests may be
    // announced as well, before or after this one.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const RecordingNotificationServer::Call &call : notifications.calls) {
                if (call.summary == QStringLiteral("New song request") && call.body.contains(QStringLiteral("After")))
                    return true;
            }
            return false;
        },
        kWaitMs));
}

// Range leaves out its upper end, so the indexes run from 0 to the last case and at() stays in
// bounds.
INSTANTIATE_TEST_SUITE_P(Guests, FeedOfOversizedState, ::testing::Range(0, int(OversizedRequests::cases().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return OversizedRequests::nameOf(info.param);
                         });

#include <gtest/gtest.h>

#include <QPointer>

#include "Audio/YouTubeAudioEngine.h"
#include "HubTestSupport.h"

namespace {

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
            feed->attachConsole(&consoleEngine, *ConsolePayload::decode(service.consolePayloadOf(token)), refresh);
        } else {
            QCoro::waitFor(feed->poll());
        }
        ASSERT_TRUE(keysOf(feed->requests()).contains(song));
        const QueueCard card = feed->requests().at(keysOf(feed->requests()).indexOf(song));
        const QByteArray queuePath = "/api/dj/" + token.toUtf8() + "/queue";
        if (c.postFails)
            service.failNext(queuePath, 500);
        service.delayNext(queuePath, 100);
        const qsizetype fetchesBefore = stateFetches(token);

        const QPointer<LiveEventFeed> weak(feed.get());
        QCoro::Task<> drop = LiveEventFeed::markDropped(weak, feed->client(), card);
        EXPECT_FALSE(keysOf(feed->requests()).contains(song)) << "hidden in the same turn";
        if (c.feed == Feed::goneDuringPost)
            feed.reset();
        QCoro::waitFor(std::move(drop));

        const QList<FakeCratewiseService::RecordedRequest> posts = service.requestsTo(queuePath);
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(posts.first().formField(QStringLiteral("trackKey")), song);
        EXPECT_EQ(posts.first().formField(QStringLiteral("action")), QStringLiteral("played"));
        EXPECT_EQ(stateFetches(token) - fetchesBefore, c.stateFetchesAfter);
        EXPECT_EQ(refreshes, c.consoleRefreshes);
        if (feed) {
            EXPECT_EQ(keysOf(feed->requests()).contains(song), c.visibleAfter);
            if (c.feed == Feed::detached && !c.postFails) {
                EXPECT_TRUE(feed->droppedTrackKeys().isEmpty()) << "forgotten once the service lists it played";
            }
        }
    }
}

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
    QCoro::Task<> late = feed.poll();
    ConsolePayload consoleState = *ConsolePayload::decode(service.consolePayloadOf(token));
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
    YouTubeAudioEngine *own = feed.audioEngine();
    feed.detachConsole();
    EXPECT_EQ(feed.audioEngine(), own) << "detaching a detached feed changes nothing";

    // A dropped feed applies nothing that arrives later.
    feed.drop();
    EXPECT_EQ(feed.requestObserver(), nullptr);
    QCoro::waitFor(feed.poll());
    EXPECT_EQ(feed.payload(), consoleState);
}

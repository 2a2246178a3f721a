/*
 * Checks how LiveRequestsHub decides when to fetch, which events it follows and who owns an event
 * while consoles are open. The hub runs a loop on the fixture's virtual clock: settle() waits
 * until a cycle has reached its pause, and nextCycle() ends that pause and waits for the next one.
 * Lists come in from the service or through updateSessions, and consoles through consoleOpened and
 * consoleClosed. The tests count requests at the fake service to see which of these led to
 * traffic. Clock, service and settings are shared by the cases within a test, so several cases
 * undo what they changed.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include "Audio/YouTubeAudioEngine.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleSettingsKey.h"
#include "Console/ConsoleSettingsWriter.h"
#include "Console/ConsoleViewModel.h"
#include "Console/RequestNotificationService.h"
#include "HubTestSupport.h"

namespace {

// Keeps the hub's own order, so comparing the result also checks how the events are sorted.
QStringList tokensOf(const LiveRequestsHub &hub)
{
    QStringList tokens;
    for (const LiveEventFeed *feed : hub.events())
        tokens.append(feed->token());
    return tokens;
}

QStringList idsOf(const QList<LiveRequest> &requests)
{
    QStringList ids;
    for (const LiveRequest &request : requests)
        ids.append(request.id());
    return ids;
}

// The expiry is passed as text, just as the service sends it, so a test can also hand in one that
// does not parse.
SessionSummary summary(const QString &token, const QString &name, const QString &expiresAt)
{
    SessionSummary s;
    s.id = QStringLiteral("id-") + token;
    s.eventName = name;
    s.code = QStringLiteral("CODE");
    s.consoleToken = token;
    s.createdAt = QStringLiteral("2026-01-01T00:00:00Z");
    s.expiresAt = expiresAt;
    return s;
}

// Counts from the real current time in UTC, and a negative number gives a moment in the past. The
// format decides whether the text carries milliseconds, and the hub has to read both forms.
QString inMinutes(int minutes, Qt::DateFormat format = Qt::ISODateWithMs)
{
    return QDateTime::currentDateTimeUtc().addSecs(minutes * 60).toString(format);
}

} // namespace

using HubTimings = HubTest;
using HubHandOver = HubTest;
using HubAccounts = HubTest;
using HubLists = HubTest;

// Pins both age limits to the second: the loop refreshes a list older than 120 s, and an opening
// panel one older than 30 s. Exactly at the limit the list still counts as fresh.
TEST_F(HubTimings, TheListIsFetchedOnlyOnceOlderThanItsAge)
{
    enum class Trigger { loop, panel };
    struct Case {
        const char *what;
        Trigger trigger;
        qint64 ageMs;
        // Moves only the time of day, not the time that has passed. Set back an hour, a list 121 s
        // old is still fetched again. Set forward ten minutes, one 100 s old is not, although by
        // the wall clock it would look 700 s old.
        qint64 wallShiftMs;
        qsizetype fetches;
    };
    const Case cases[] = {
        {"the loop, a list 100 s old", Trigger::loop, 100'000, 0, 0},
        {"the loop, exactly 120 s", Trigger::loop, 120'000, 0, 0},
        {"the loop, 121 s", Trigger::loop, 121'000, 0, 1},
        {"the loop, 121 s with the wall clock set back an hour", Trigger::loop, 121'000, -3'600'000, 1},
        {"the loop, 100 s with the wall clock set forward ten minutes", Trigger::loop, 100'000, 600'000, 0},
        {"the panel, 29 s", Trigger::panel, 29'000, 0, 0},
        {"the panel, exactly 30 s", Trigger::panel, 30'000, 0, 0},
        {"the panel, 31 s", Trigger::panel, 31'000, 0, 1},
    };
    const QString token = addEvent(QStringLiteral("Gala"), {QStringLiteral("not-a-video-id")});
    const QList<SessionSummary> list = serviceList();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the requests of the previous case and, for the first one, the list fetch made
        // just above, so the counts start at zero.
        service.clearRequests();
        std::unique_ptr<LiveRequestsHub> hub = makeHub();
        hub->setAccount(account);
        // The age of the list starts here, so the advance on the next line is exactly the age that
        // the trigger meets.
        hub->updateSessions(list); // the home hands its list over
        clock->advance(c.ageMs);
        clock->shiftWallClock(c.wallShiftMs);
        if (c.trigger == Trigger::loop) {
            hub->start();
            settle();
        } else {
            hub->menuDidOpen();
        }
        // The state fetch proves that the loop or the panel did its work. Without it, a list count
        // of zero could also mean that nothing had run yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return stateFetches(token) == 1; }, kWaitMs));
        EXPECT_EQ(listFetches(), c.fetches);
        // The clock outlives the hub of this case, so the shift is taken back before the next one
        // starts.
        clock->shiftWallClock(-c.wallShiftMs);
    }
}

TEST_F(HubTimings, PausesFollowThePanelAndTheApplication)
{
    const QString token = addEvent(QStringLiteral("Gala"), {QStringLiteral("not-a-video-id")});
    std::unique_ptr<LiveRequestsHub> hub = makeHub(account);
    hub->start();
    EXPECT_EQ(settle(), 12'000) << "inactive, panel closed";
    EXPECT_EQ(listFetches(), 1) << "the first cycle fetches the list";
    EXPECT_EQ(stateFetches(token), 1);

    activity.setActive(true);
    // The activity changes in the middle of a 12 s pause. That pause is run to its end, and only
    // the one after it has the new length.
    EXPECT_EQ(nextCycle(), 5'000) << "the application is active";
    activity.setActive(false);
    EXPECT_EQ(nextCycle(), 12'000);
    // One fetch for each cycle so far: the first, and one for each of the two calls of
    // nextCycle().
    EXPECT_EQ(stateFetches(token), 3);

    // Opening the panel in the middle of a long pause polls at once; the pause runs on.
    clock->advance(4'000);
    hub->menuDidOpen();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateFetches(token) == 4; }, kWaitMs));
    // Of the 12 s pause 4 s have gone by. If opening the panel had restarted it, the rest would be
    // 12 s or 5 s instead of 8 s.
    EXPECT_EQ(clock->pendingRemaining(), 8'000);
    EXPECT_EQ(nextCycle(), 5'000) << "the panel is open";
    EXPECT_EQ(nextCycle(), 5'000);
    hub->menuDidClose();
    EXPECT_EQ(nextCycle(), 12'000);
    // The pauses so far add up to 12 + 5 + 4 + 8 + 5 + 5 = 39 s, well below the loop's 120 s. The
    // panel opened at 21 s, below its own limit of 30 s.
    EXPECT_EQ(listFetches(), 1) << "the list is not two minutes old yet";

    // Signed out, the loop waits for an account without any alarm and sends nothing.
    hub->setAccount(std::nullopt);
    hub->removeAllEvents();
    // Ends the pause that was already running. The loop then finds no account and must wait
    // without setting a new one.
    clock->advance(12'000);
    QTest::qWait(50);
    EXPECT_EQ(clock->pendingPause(), std::nullopt);
    const qsizetype sent = service.requests().size();
    // Ten minutes cover every pause and age limit used here, so a timer left behind would fire now
    // and send something.
    clock->advance(600'000);
    QTest::qWait(50);
    EXPECT_EQ(service.requests().size(), sent);

    // Signing in again wakes the loop: the list is fetched at once.
    hub->signIn(account);
    // No pause was pending before the sign-in, so the one found here can only come from the woken
    // loop.
    EXPECT_EQ(settle(), 12'000);
    EXPECT_EQ(listFetches(), 2);
}

// Follows one event from the feed to a console and back, with a second event beside it to show
// that the loop itself keeps running. The last part checks that nothing is announced twice or lost
// across the hand-back.
TEST_F(HubHandOver, AnOpenConsoleReplacesPollingAndHandsBackItsCounts)
{
    const QString gala = addEvent(QStringLiteral("Gala"), {QStringLiteral("g-one"), QStringLiteral("g-two")});
    const QString brunch = addEvent(QStringLiteral("Brunch"), {QStringLiteral("b-one")});
    std::unique_ptr<LiveRequestsHub> hub = makeHub(account);
    hub->start();
    settle();
    // Two requests of the first event and one of the second, summed over all feeds.
    ASSERT_EQ(hub->requestCount(), 3);

    // The console opens with its own engine, state and refresh.
    YouTubeAudioEngine consoleEngine;
    const ConsolePayload consoleState = ConsolePayload::decode(service.consolePayloadOf(gala)).value();
    int refreshes = 0;
    auto refresh = [&refreshes]() -> QCoro::Task<> {
        ++refreshes;
        co_return;
    };
    const PairedSession paired{service.baseUrl(), gala, QStringLiteral("Gala"), {}, {}};
    hub->consoleOpened(paired, &consoleEngine, consoleState, refresh);
    LiveEventFeed *feed = hub->feed(gala);
    ASSERT_NE(feed, nullptr);
    EXPECT_TRUE(feed->isConsoleAttached());
    EXPECT_EQ(feed->audioEngine(), &consoleEngine);
    // Without an observer the feed neither announces nor prepares audio, so the console's own
    // observer is the only one at work for the event.
    EXPECT_EQ(feed->requestObserver(), nullptr);

    const qsizetype galaFetches = stateFetches(gala);
    nextCycle();
    nextCycle();
    EXPECT_EQ(stateFetches(gala), galaFetches) << "no state GET for an attached event";
    // The first cycle and the two just run. This rules out that the other count stood still only
    // because the loop had stopped.
    EXPECT_EQ(stateFetches(brunch), 3);

    // The console's states arrive through the hub; the list keeps feed order.
    service.addRequest(gala, QStringLiteral("g-three"), QStringLiteral("Three"), QStringLiteral("C"));
    hub->consoleUpdated(gala, ConsolePayload::decode(service.consolePayloadOf(gala)).value());
    // An update for an event without a feed must be ignored. The total of four below would be off
    // if it were added or applied elsewhere.
    hub->consoleUpdated(QStringLiteral("unknown"), consoleState);
    // The expected ids are built from the feeds themselves as token, slash, track key, so the
    // check covers the order of events and the order of cards within each.
    QStringList expected;
    for (const LiveEventFeed *event : hub->events()) {
        for (const QueueCard &card : event->requests())
            expected.append(event->token() + QLatin1Char('/') + card.trackKey);
    }
    EXPECT_EQ(expected.size(), 4);
    EXPECT_EQ(idsOf(hub->requests()), expected);
    EXPECT_EQ(hub->requestCount(), 4);

    // What the console's observer saw stays seen after the hand-back.
    {
        const qsizetype before = notifications.calls.size();
        ConsoleRequestObserver consoleObserver(gala, RequestNotificationService::shared());
        consoleObserver.observe(ConsolePayload::decode(service.consolePayloadOf(gala)).value(), &consoleEngine);
        // Only "g-three" is new. The other two were seen by the feed's observer before the console
        // opened, and a fresh observer for the same event must know that.
        ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.calls.size() == before + 1; }, kWaitMs))
            << "the console announced its new request";
    }
    // Counted after the console's observer has spoken and gone, so the later difference belongs to
    // the feed's new observer alone.
    const qsizetype announced = notifications.calls.size();
    const qsizetype listsBefore = listFetches();
    hub->consoleClosed(gala, &consoleEngine);
    EXPECT_FALSE(feed->isConsoleAttached());
    EXPECT_NE(feed->audioEngine(), &consoleEngine);
    EXPECT_NE(feed->audioEngine(), nullptr);
    EXPECT_NE(feed->requestObserver(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listFetches() == listsBefore + 1; }, kWaitMs))
        << "closing a console refreshes the list";

    // The key exists already, so this raises its count. If the counts had not been handed over,
    // "g-three" could be told again beside it or this growth be missed.
    service.addRequest(gala, QStringLiteral("g-two"), QStringLiteral("Song g-two"), QStringLiteral("Artist"));
    nextCycle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.calls.size() > announced; }, kWaitMs));
    QTest::qWait(150);
    ASSERT_EQ(notifications.calls.size(), announced + 1) << "only the grown count is announced";
    EXPECT_EQ(notifications.calls.last().summary, QStringLiteral("New song request"));
    EXPECT_TRUE(notifications.calls.last().body.contains(QStringLiteral("g-two")));
    // Neither polling, updates nor closing may call the console's refresh. It is there for drops,
    // and this test makes none.
    EXPECT_EQ(refreshes, 0);
}

// Two windows show consoles of one event: the event stays with them until the
// last closes, and the hub's feed prepares no audio beside them meanwhile, not
// even a feed made afresh for the event while they are open. A console closes as
// its window does: it gives the event back, then its engine goes. The feed
// follows the console opened last that is still open: its engine, and its
// refresh after a drop.
TEST_F(HubHandOver, AnEventStaysWithItsConsolesUntilTheLastCloses)
{
    struct Case {
        const char *what;
        bool newerClosesFirst;
    };
    const Case cases[] = {
        {"the newer window closes first", true},
        {"the older window closes first", false},
    };
    const QString gala = addEvent(QStringLiteral("Gala"), {QStringLiteral("not-a-video-id")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<LiveRequestsHub> hub = makeHub(account);
        hub->start();
        settle();
        QPointer<LiveEventFeed> feed = hub->feed(gala);
        ASSERT_NE(feed, nullptr);
        ASSERT_NE(feed->requestObserver(), nullptr);

        // The engine sits behind a pointer so that closing can destroy it while the counter stays
        // readable. Its address also identifies the console when it closes.
        struct Console {
            std::unique_ptr<YouTubeAudioEngine> engine = std::make_unique<YouTubeAudioEngine>();
            int refreshes = 0;
        };
        Console older;
        Console newer;
        const PairedSession paired{service.baseUrl(), gala, QStringLiteral("Gala"), {}, {}};
        auto open = [&](Console &console) {
            hub->consoleOpened(paired, console.engine.get(), std::nullopt, [&console]() -> QCoro::Task<> {
                ++console.refreshes;
                co_return;
            });
        };
        auto close = [&](Console &console) {
            hub->consoleClosed(gala, console.engine.get());
            console.engine.reset();
        };
        open(older);
        open(newer);
        EXPECT_EQ(feed->audioEngine(), newer.engine.get());
        const qsizetype fetches = stateFetches(gala);
        const qsizetype lists = listFetches();

        Console &first = c.newerClosesFirst ? newer : older;
        Console &remaining = c.newerClosesFirst ? older : newer;
        // Kept as a plain pointer because the comparisons further down are about identity only.
        YouTubeAudioEngine *const remainingEngine = remaining.engine.get();
        close(first);
        EXPECT_TRUE(feed->isConsoleAttached());
        EXPECT_EQ(feed->audioEngine(), remainingEngine) << "the feed follows the console still open";
        EXPECT_EQ(feed->requestObserver(), nullptr) << "the open console prepares the event's audio, not the feed";
        nextCycle();
        nextCycle();
        // Two cycles have passed and the count has not moved, so closing one of two consoles did
        // not bring polling back.
        EXPECT_EQ(stateFetches(gala), fetches) << "no poll beside an open console";
        EXPECT_EQ(feed->requestObserver(), nullptr);

        // A drop from the tray is fetched by the console still open.
        ASSERT_FALSE(feed->requests().isEmpty());
        QCoro::waitFor(feed->markDropped(feed->requests().first()));
        // Exactly one refresh, and from the console that is left. A refresh at the closed one
        // would mean the hub still held on to it.
        EXPECT_EQ(remaining.refreshes, 1);
        EXPECT_EQ(first.refreshes, 0);
        // Both cases use the same event. Without this the song would stay played, and the second
        // case would have no card to drop.
        ASSERT_TRUE(service.setTrackState(gala, QStringLiteral("not-a-video-id"), QStringLiteral("pending")));

        // A feed made for the event while its console is open starts attached to it.
        hub->removeAllEvents();
        hub->updateSessions(serviceList());
        feed = hub->feed(gala);
        ASSERT_NE(feed, nullptr);
        EXPECT_TRUE(feed->isConsoleAttached());
        EXPECT_EQ(feed->audioEngine(), remainingEngine);
        EXPECT_TRUE(feed->hasConsoleRefresh());
        EXPECT_EQ(feed->requestObserver(), nullptr);
        nextCycle();
        EXPECT_EQ(stateFetches(gala), fetches);

        close(remaining);
        EXPECT_FALSE(feed->isConsoleAttached());
        EXPECT_NE(feed->audioEngine(), nullptr);
        EXPECT_NE(feed->requestObserver(), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return listFetches() == lists + 1; }, kWaitMs))
            << "the last console closing refreshes the list";
        nextCycle();
        // Asks for more rather than for an exact number, since the refreshed list and the cycle
        // may each lead to a fetch.
        EXPECT_GT(stateFetches(gala), fetches) << "the event is polled again";
    }
}

// An account is told apart by its base URL and its key, so a new name or seed keeps the feeds.
// After the table come a list that arrives too late and a full sign-out.
TEST_F(HubAccounts, AnotherAccountDropsEveryEventAndSignOutLeavesNothing)
{
    struct Case {
        const char *what;
        AccountSession next;
        bool keepsFeeds;
    };
    const QUrl otherOrigin(QStringLiteral("http://127.0.0.1:9"));
    const Case cases[] = {
        {"same account", account, true},
        {"new display name and seed",
         AccountSession::make(account.baseURL, QStringLiteral("Renamed"), kEmail, QStringLiteral("other")), true},
        {"other account key",
         AccountSession::make(account.baseURL, QStringLiteral("Nova"), QStringLiteral("x@example.com")), false},
        {"other base URL", AccountSession::make(otherOrigin, QStringLiteral("Nova"), kEmail), false},
    };
    addEvent(QStringLiteral("Gala"), {QStringLiteral("not-a-video-id")});
    const QList<SessionSummary> list = serviceList();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<LiveRequestsHub> hub = makeHub();
        hub->setAccount(account);
        hub->updateSessions(list);
        // Yields null when the hub has no events, which the next line turns into a clear failure.
        // It also lets the test notice if the feed is deleted.
        const QPointer<LiveEventFeed> feed = hub->events().value(0);
        ASSERT_TRUE(feed);
        hub->signIn(c.next);
        EXPECT_EQ(hub->account(), c.next);
        EXPECT_EQ(hub->events().contains(feed.data()), c.keepsFeeds);
        // The feed is read even when the hub has let go of it, so a dropped feed must survive the
        // call to signIn and be deleted only later.
        EXPECT_EQ(feed->requestObserver() != nullptr, c.keepsFeeds) << "a dropped feed's observer is stopped";
    }

    // A list asked for one account and answered after another signed in is dropped.
    std::unique_ptr<LiveRequestsHub> hub = makeHub();
    hub->setAccount(account);
    service.delayNext("/api/sessions", 300);
    QCoro::Task<> late = hub->refreshSessions();
    // The request is on its way for the first account when the second takes its place. The list
    // would be valid in itself, so the hub has to compare whom it was asked for.
    hub->setAccount(AccountSession::make(account.baseURL, QStringLiteral("Nova"), QStringLiteral("x@example.com")));
    hub->removeAllEvents();
    QCoro::waitFor(std::move(late));
    EXPECT_TRUE(hub->events().isEmpty());

    // Sign-out: the account first, then the events.
    hub->signIn(account);
    hub->updateSessions(list);
    ASSERT_EQ(hub->events().size(), 1);
    QSignalSpy accountChanges(hub.get(), &LiveRequestsHub::accountChanged);
    hub->setAccount(std::nullopt);
    hub->removeAllEvents();
    // One signal for the sign-out: removing the events afterwards does not count as another change
    // of account.
    EXPECT_EQ(accountChanges.count(), 1);
    EXPECT_TRUE(hub->requests().isEmpty());
    EXPECT_EQ(hub->requestCount(), 0);
    // No age at all, rather than a large one, shows that the list itself was forgotten together
    // with the account.
    EXPECT_EQ(hub->sessionsAgeMs(), std::nullopt);
    hub->updateSessions(list);
    EXPECT_TRUE(hub->events().isEmpty()) << "no list is taken without an account";
}

// Handing over "no account" is different from handing over nothing. The first is an answer and
// spares the read, the second leaves the hub to look for itself.
TEST_F(HubAccounts, StartReadsTheStoreOnlyWhenNobodyHasJustReadIt)
{
    struct Case {
        const char *what;
        bool handedOver;
        std::optional<AccountSession> handed;
        int reads;
        bool followed;
    };
    const Case cases[] = {
        {"nothing handed over", false, std::nullopt, 1, true},
        {"the stored account handed over", true, account, 0, true},
        {"no stored account handed over", true, std::nullopt, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int reads = 0;
        // Built directly instead of with makeHub, because the function that stands for the store
        // has to count its calls. It offers the account every time, so a hub that ends up without
        // one cannot have asked it.
        LiveRequestsHub hub(
            LiveRequestsHub::Dependencies{clock, &activity, [&]() -> QCoro::Task<std::optional<AccountSession>> {
                                              ++reads;
                                              co_return account;
                                          }});
        if (c.handedOver)
            hub.setStoredAccount(c.handed);
        hub.start();
        // The function returns without suspending, so start() has already used its answer and both
        // checks can follow at once.
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(hub.account().has_value(), c.followed);
    }
}

TEST_F(HubLists, OnlyLiveEventsGetFeedsAndExpiredOnesGo)
{
    std::unique_ptr<LiveRequestsHub> hub = makeHub();
    hub->setAccount(account);
    // Six entries give three feeds: one is over, one has an expiry that does not parse, and one
    // repeats an earlier token. The accepted ones keep the order of the list.
    hub->updateSessions({
        summary("past", "Past", inMinutes(-1)),
        summary("garbled", "Garbled", QStringLiteral("next tuesday")),
        summary("fraction", "Fraction", inMinutes(60, Qt::ISODateWithMs)),
        summary("whole", "Whole", inMinutes(60, Qt::ISODate)),
        summary("fraction", "Second copy", inMinutes(60)),
        summary("soon", "Soon", inMinutes(1)),
    });
    EXPECT_EQ(tokensOf(*hub), (QStringList{"fraction", "whole", "soon"}));
    EXPECT_EQ(hub->feed(QStringLiteral("fraction"))->name(), QStringLiteral("Fraction")) << "the first entry wins";

    // "soon" expires while a console is open for "whole" too, which stays until it closes.
    YouTubeAudioEngine consoleEngine;
    hub->updateSessions({summary("whole", "Whole", inMinutes(1)), summary("soon", "Soon", inMinutes(1))});
    hub->consoleOpened(PairedSession{account.baseURL, QStringLiteral("whole"), {}, {}, {}}, &consoleEngine,
                       std::nullopt, {});
    const QPointer<LiveEventFeed> soon = hub->feed(QStringLiteral("soon"));
    // With the list request failing, the hub gets no newer list and must judge the expiry by the
    // entries it already holds.
    service.failNext("/api/sessions", 500);
    // 121 s is past the one minute both events had left and also past the loop's limit of 120 s,
    // so the loop does try to fetch the list.
    clock->advance(121'000);
    hub->start();
    settle();
    EXPECT_EQ(tokensOf(*hub), QStringList{"whole"});
    // The feed leaves the hub's list at once but is deleted later, so the test has to wait for the
    // pointer to clear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return soon.isNull(); }, kWaitMs)) << "an expired feed goes";

    // A console for an event the list lacks gets a feed at the end, named by the console.
    hub->consoleOpened(PairedSession{account.baseURL, QStringLiteral("extra"), {}, {}, {}}, &consoleEngine,
                       std::nullopt, {});
    EXPECT_EQ(tokensOf(*hub), (QStringList{"whole", "extra"}));
    // The console's session carries no name, so the feed shows the general one.
    EXPECT_EQ(hub->feed(QStringLiteral("extra"))->name(), QStringLiteral("Live event"));
    hub->consoleClosed(QStringLiteral("extra"), &consoleEngine);
    hub->consoleClosed(QStringLiteral("whole"), &consoleEngine);
    // An empty list alone would not remove events with an open console. Both had to be closed
    // first.
    hub->updateSessions({});
    EXPECT_TRUE(hub->events().isEmpty());
}

// Uses the service's delays to let an older request finish after a newer result, once for the list
// of events and once for the state of a single event. In both, what counts is when the request was
// made, not when it was answered.
TEST_F(HubLists, RepliesThatArriveOutOfOrderAreNotApplied)
{
    const QString gala = addEvent(QStringLiteral("Gala"), {QStringLiteral("first-song"), QStringLiteral("other")});
    const QList<SessionSummary> list = serviceList();
    std::unique_ptr<LiveRequestsHub> hub = makeHub();
    hub->setAccount(account);

    // An event list fetched before the home handed over a newer one.
    service.delayNext("/api/sessions", 300);
    QCoro::Task<> older = hub->refreshSessions();
    // The newer list is empty on purpose: if the older one were applied after it, the event would
    // reappear.
    hub->updateSessions({});
    QCoro::waitFor(std::move(older));
    EXPECT_TRUE(hub->events().isEmpty());

    // A state fetched before a newer one that already applied.
    hub->updateSessions(list);
    LiveEventFeed *feed = hub->feed(gala);
    ASSERT_NE(feed, nullptr);
    QCoro::waitFor(feed->poll());
    ASSERT_EQ(feed->requests().size(), 2);
    // The slow reply is written late and lists the card as waiting again, as a
    // reply composed before the newer one would.
    service.delayNext(statePath(gala), 300);
    QCoro::Task<> slow = feed->poll();
    // The first poll made one fetch, so the second one seen here is the slow poll. Waiting for it
    // makes sure that the delay went to that request and not to the one below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateFetches(gala) == 2; }, kWaitMs));
    ASSERT_TRUE(service.setTrackState(gala, QStringLiteral("first-song"), QStringLiteral("played")));
    QCoro::waitFor(feed->poll());
    // The third poll overtakes the slow one and is applied first, leaving one card.
    ASSERT_EQ(feed->requests().size(), 1);
    ASSERT_TRUE(service.setTrackState(gala, QStringLiteral("first-song"), QStringLiteral("pending")));
    QCoro::waitFor(std::move(slow));
    EXPECT_EQ(feed->requests().size(), 1) << "the older state does not bring the played card back";
}

// Anyone can make events; a list of ten thousand live ones costs the hub no more
// than a busy DJ's: a bounded number of feeds, each polled at most once per gap,
// however often the panel opens.
TEST_F(HubLists, AHugeListKeepsTheHubsWorkBounded)
{
    QList<SessionSummary> list;
    QStringList firstTokens;
    for (int i = 0; i < 10'000; ++i) {
        list.append(summary(QStringLiteral("e%1").arg(i), "Event", inMinutes(60)));
        // The tokens up to the limit are remembered while building the list, so the expected feeds
        // follow the constant if it changes.
        if (i < LiveRequestsHub::kMaxFollowedEvents)
            firstTokens.append(list.last().consoleToken);
    }
    // Hides the fixture's function of the same name. This one counts the state fetches of all
    // events together, told by the end of the path.
    auto stateFetches = [this] {
        qsizetype count = 0;
        for (const FakeCratewiseService::RecordedRequest &request : service.requests())
            count += request.path.endsWith("/state") ? 1 : 0;
        return count;
    };

    std::unique_ptr<LiveRequestsHub> hub = makeHub();
    hub->setAccount(account);
    hub->updateSessions(list);
    EXPECT_EQ(tokensOf(*hub), firstTokens) << "the first events of the list, in its order";

    // A console open for an event beyond them is followed too.
    YouTubeAudioEngine consoleEngine;
    hub->consoleOpened(PairedSession{account.baseURL, QStringLiteral("e9999"), {}, {}, {}}, &consoleEngine,
                       std::nullopt, {});
    hub->updateSessions(list);
    // The event with the console comes on top of the limit and takes no place from the first ones.
    EXPECT_EQ(hub->events().size(), LiveRequestsHub::kMaxFollowedEvents + 1);
    EXPECT_TRUE(hub->feed(QStringLiteral("e9999"))->isConsoleAttached());

    activity.setActive(true);
    hub->start();
    settle();
    const qint64 startMs = clock->elapsedMs();
    // Opens and closes the panel 240 times within a few virtual seconds. The clock moves at most
    // 12 s plus two pauses of 5 s, so the list stays below the 30 s at which an opening panel
    // would fetch it. The service has none of these events, and its empty list would remove the
    // feeds.
    for (int cycle = 0; cycle < 12; ++cycle) {
        for (int opening = 0; opening < 20; ++opening) {
            hub->menuDidOpen();
            hub->menuDidClose();
        }
        // Polls start on the event loop, so it has to turn for a moment before the clock moves on.
        QTest::qWait(20);
        clock->advance(1'000);
        if (cycle % 5 == 4)
            nextCycle();
    }
    // Requests still on their way could be missed by the count, so it is taken only when all of
    // them have ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inFlight == 0; }, kWaitMs));
    const qint64 elapsedMs = clock->elapsedMs() - startMs;
    // A feed may poll once per full gap, plus once at the start and once in the gap that has just
    // begun. If three gaps had passed, that would be five fetches for each feed. The attached
    // event adds none, so it is not part of the limit.
    const qsizetype bound = LiveRequestsHub::kMaxFollowedEvents * (elapsedMs / LiveRequestsHub::kMinPollGapMs + 2);
    EXPECT_LE(stateFetches(), bound) << "over " << elapsedMs << " ms";
    // The lower limit keeps the test honest: a hub that stopped polling altogether would also stay
    // below the upper one.
    EXPECT_GE(stateFetches(), LiveRequestsHub::kMaxFollowedEvents * 2) << "the followed events are still polled";
    hub->consoleClosed(QStringLiteral("e9999"), &consoleEngine);
}

// The settings keep an event's last state and counts only while the event is
// live in the account's list, or open in a console.
TEST_F(HubLists, AnAppliedListLetsGoOfWhatWasKeptForEventsNoLongerLive)
{
    const QStringList tokens{"live", "ended", "deleted", "console"};
    for (const QString &token : tokens) {
        ConsolePayload payload;
        payload.totalVoters = 3;
        ConsoleViewModel::cachePayload(payload, token);
        ConsoleSettingsWriter::write(ConsoleSettingsKey::make(ConsoleSettingsKey::kCountsPrefix, token),
                                     [] { return QVariant(QByteArray("{}")); });
    }
    // Lists the events that still have something stored. Writes finish in the background and must
    // be waited for first. The token is what follows the last dot of a key, and an event with both
    // a state and counts has two keys, hence the duplicates. Sorting makes the result independent
    // of the order of the settings.
    auto kept = [] {
        ConsoleSettingsWriter::waitForWrites();
        QStringList keys = QSettings().allKeys();
        keys.removeIf([](const QString &key) { return !ConsoleSettingsKey::isEventKey(key); });
        QStringList tokens;
        for (const QString &key : std::as_const(keys))
            tokens.append(key.section(QLatin1Char('.'), -1));
        tokens.removeDuplicates();
        tokens.sort();
        return tokens;
    };
    // Makes sure all four were really written, since the later checks would also hold for events
    // that were never stored.
    ASSERT_EQ(kept(), (QStringList{"console", "deleted", "ended", "live"}));

    std::unique_ptr<LiveRequestsHub> hub = makeHub();
    hub->setAccount(account);
    YouTubeAudioEngine consoleEngine;
    hub->consoleOpened(PairedSession{account.baseURL, QStringLiteral("console"), {}, {}, {}}, &consoleEngine,
                       std::nullopt, {});
    // "ended" is listed but over, and "deleted" is not listed at all, so both go. "console" is
    // missing from the list too but stays because of its open window.
    hub->updateSessions({summary("live", "Live", inMinutes(60)), summary("ended", "Ended", inMinutes(-1))});
    EXPECT_EQ(kept(), (QStringList{"console", "live"}));

    // Once its console closes, an event missing from the next list goes too.
    hub->consoleClosed(QStringLiteral("console"), &consoleEngine);
    hub->updateSessions({summary("live", "Live", inMinutes(60))});
    EXPECT_EQ(kept(), QStringList{"live"});
}

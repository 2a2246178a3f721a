#include <functional>

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "Console/ConsoleSettingsKey.h"
#include "Console/ConsoleViewModel.h"
#include "Platform/ApplicationActivity.h"
#include "Platform/SleepMonitor.h"
#include "Support/FakeCratewiseService.h"
#include "Support/PrivateBus.h"
#include "Support/VirtualClock.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");
const QString kFirst = QStringLiteral("https://youtu.be/first000001");
const QString kSecond = QStringLiteral("https://youtu.be/second00002");
const QString kThird = QStringLiteral("https://youtu.be/third000003");
const QString kFourth = QStringLiteral("https://youtu.be/fourth00004");
const QString kServerError = QStringLiteral("The console server returned an error (HTTP 500).");
const QString kNotFound = QStringLiteral("No session found for that link. Double-check it's the current console link.");
constexpr int kWaitMs = 10'000;

QueueCard cachedCard()
{
    QueueCard card;
    card.trackKey = QStringLiteral("https://youtu.be/cached00001");
    card.title = QStringLiteral("From last night");
    card.requests = 4;
    return card;
}

QStringList keysOf(const QList<QueueCard> &cards)
{
    QStringList keys;
    for (const QueueCard &card : cards)
        keys.append(card.trackKey);
    return keys;
}

// One event on the fake service, a model of it on a clock the test moves.
class ConsolePolling : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.setConsoleNeedsSignIn(false);
        service.addAccount(kEmail);
        token = service.addEvent(kEmail, QStringLiteral("Gala"));
        service.addRequest(token, kFirst, QStringLiteral("One"), QStringLiteral("A"));
        statePath = QByteArrayLiteral("/api/dj/") + token.toUtf8() + QByteArrayLiteral("/state");
    }

    std::unique_ptr<ConsoleViewModel> makeModel(SleepMonitor *sleep = nullptr)
    {
        auto model = std::make_unique<ConsoleViewModel>(CratewiseClient(service.baseUrl(), token),
                                                        ConsoleViewModel::Environment{clock, &activity, sleep});
        QObject::connect(model.get(), &ConsoleViewModel::fetchCompleted, [this] { ++completed; });
        QObject::connect(model.get(), &ConsoleViewModel::requestsChanged, [this] { ++requestsChanged; });
        return model;
    }

    void waitForFetches(int count)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return completed >= count; }, kWaitMs)) << completed << " of " << count;
        // Nothing further arrives: e.g. no extra fetch was started.
        QTest::qWait(20);
        ASSERT_EQ(completed, count);
    }

    // Starts `first`, then `second` once the service has the first request, so
    // the first one's scripted delay cannot fall to the second.
    void sendSecondOnceFirstArrived(const std::function<void()> &first, const std::function<void()> &second)
    {
        const qsizetype before = service.requestsTo(statePath).size();
        first();
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestsTo(statePath).size() > before; }, kWaitMs));
        second();
    }

    QString cacheKey() const { return ConsoleSettingsKey::make(ConsoleViewModel::kCacheKeyPrefix, token); }

    FakeCratewiseService service;
    QString token;
    QByteArray statePath;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ApplicationActivity activity;
    int completed = 0;
    int requestsChanged = 0;
};

TEST_F(ConsolePolling, FollowsTheEventOnItsClock)
{
    ConsolePayload cached;
    cached.pending = {cachedCard()};
    ConsoleViewModel::cachePayload(cached, token);
    const std::unique_ptr<ConsoleViewModel> model = makeModel();
    std::optional<ConsolePayload> held;

    struct Step {
        const char *what;
        std::function<void()> act;
        int fetches;               // replies handled so far
        std::vector<int> nextWait; // the poll wait that is running
        bool stale;
        std::optional<QString> error;
        QStringList cards;
        bool successAt; // lastSuccessAt is the clock's time now
    };
    const QDateTime epoch = clock->now();
    auto advance = [this](qint64 ms) { clock->advance(ms); };
    const Step steps[] = {
        {"created: the cached state, no fetch, no timer",
         [] {},
         0,
         {},
         false,
         std::nullopt,
         {cachedCard().trackKey},
         false},
        {"start: one fetch at once; inactive, so 12 s",
         [&] { model->start(); },
         1,
         {12000},
         false,
         std::nullopt,
         {kFirst},
         true},
        {"a second start changes nothing", [&] { model->start(); }, 1, {12000}, false, std::nullopt, {kFirst}, true},
        {"activation fetches once; the running wait keeps its length",
         [&] { activity.setActive(true); },
         2,
         {12000},
         false,
         std::nullopt,
         {kFirst},
         true},
        {"the wait ends: fetch; active now, so 5 s",
         [&] {
             service.addRequest(token, kSecond, QStringLiteral("Two"), QStringLiteral("B"));
             advance(12000);
         },
         3,
         {5000},
         false,
         std::nullopt,
         {kFirst, kSecond},
         true},
        {"a failure keeps the state and shows its text",
         [&] {
             service.failNext(statePath, 500);
             advance(5000);
         },
         4,
         {5000},
         false,
         kServerError,
         {kFirst, kSecond},
         false},
        {"another failure, 10 s after the success",
         [&] {
             service.failNext(statePath, 404);
             advance(5000);
         },
         5,
         {5000},
         false,
         kNotFound,
         {kFirst, kSecond},
         false},
        {"exactly 15 s after the success is not stale",
         [&] {
             service.failNext(statePath, 500);
             advance(5000);
         },
         6,
         {5000},
         false,
         kServerError,
         {kFirst, kSecond},
         false},
        {"the next tick, more than 15 s after it, is",
         [&] { advance(1000); },
         6,
         {5000},
         true,
         kServerError,
         {kFirst, kSecond},
         false},
        {"a success clears the text and the staleness",
         [&] { advance(4000); },
         7,
         {5000},
         false,
         std::nullopt,
         {kFirst, kSecond},
         true},
        {"an equal reply is not written to the cache again",
         [&] {
             ConsoleViewModel::waitForCacheWrites();
             QSettings().remove(cacheKey());
             held = model->payload();
             service.replyNext(statePath, 200, QJsonDocument(held->encode()).toJson());
             advance(5000);
         },
         8,
         {5000},
         false,
         std::nullopt,
         {kFirst, kSecond},
         true},
        {"an old reply that arrives after a newer one is dropped",
         [&] {
             ConsoleViewModel::waitForCacheWrites();
             EXPECT_FALSE(QSettings().contains(cacheKey())) << "the equal reply was written";
             service.replyNext(statePath, 200, QJsonDocument(held->encode()).toJson());
             service.delayNext(statePath, 300);
             sendSecondOnceFirstArrived([&] { model->fetchOnce(); },
                                        [&] {
                                            service.addRequest(token, kThird, QStringLiteral("Three"),
                                                               QStringLiteral("C"));
                                            model->fetchOnce();
                                        });
         },
         10,
         {5000},
         false,
         std::nullopt,
         {kFirst, kSecond, kThird},
         true},
        {"so is an old failure",
         [&] {
             service.failNext(statePath, 500);
             service.delayNext(statePath, 300);
             sendSecondOnceFirstArrived([&] { model->fetchOnce(); }, [&] { model->fetchOnce(); });
         },
         12,
         {5000},
         false,
         std::nullopt,
         {kFirst, kSecond, kThird},
         true},
        {"a slow success after a fast newer failure still syncs and clears the text",
         [&] {
             advance(1000);
             service.addRequest(token, kFourth, QStringLiteral("Four"), QStringLiteral("D"));
             service.delayNext(statePath, 300);
             sendSecondOnceFirstArrived([&] { model->fetchOnce(); },
                                        [&] {
                                            service.failNext(statePath, 500);
                                            model->fetchOnce();
                                        });
             ASSERT_TRUE(QTest::qWaitFor([&] { return completed == 13; }, kWaitMs));
             EXPECT_EQ(model->errorMessage(), kServerError) << "the failure came first";
         },
         14,
         {5000},
         false,
         std::nullopt,
         {kFirst, kSecond, kThird, kFourth},
         true},
        {"a slow success older than an applied success stays dropped, also after a failure",
         [&] {
             held = model->payload();
             held->queue.clear();
             held->pending.clear();
             service.replyNext(statePath, 200, QJsonDocument(held->encode()).toJson());
             service.delayNext(statePath, 300);
             advance(1000);
             sendSecondOnceFirstArrived([&] { model->fetchOnce(); }, [&] { model->fetchOnce(); });
             ASSERT_TRUE(QTest::qWaitFor([&] { return completed == 15; }, kWaitMs));
             service.failNext(statePath, 404);
             model->fetchOnce();
         },
         17,
         {5000},
         false,
         kNotFound,
         {kFirst, kSecond, kThird, kFourth},
         true},
        {"stopped: no loop, no ticks, and activation fetches nothing",
         [&] {
             model->setDesiredRunning(false);
             model->stopPolling();
             activity.setActive(false);
             activity.setActive(true);
             advance(60000);
         },
         17,
         {},
         false,
         kNotFound,
         {kFirst, kSecond, kThird, kFourth},
         false},
    };

    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const qint64 successBefore = model->lastSuccessAt() ? model->lastSuccessAt()->toMSecsSinceEpoch() : -1;
        step.act();
        waitForFetches(step.fetches);
        EXPECT_EQ(clock->pendingOneOffIntervals(), step.nextWait);
        EXPECT_EQ(model->isStale(), step.stale);
        EXPECT_EQ(model->errorMessage(), step.error);
        ASSERT_TRUE(model->payload());
        EXPECT_EQ(keysOf(model->payload()->requestCards()), step.cards);
        EXPECT_EQ(keysOf(model->requestCards()), step.cards);
        if (step.successAt)
            EXPECT_EQ(model->lastSuccessAt(), clock->now());
        else if (step.fetches == 0)
            EXPECT_EQ(model->lastSuccessAt(), std::nullopt);
        else
            EXPECT_EQ(model->lastSuccessAt() ? model->lastSuccessAt()->toMSecsSinceEpoch() : -1, successBefore);
    }
    // The equal reply wrote nothing; every other new state was cached.
    EXPECT_EQ(ConsoleViewModel::loadCachedPayload(token), model->payload());
    EXPECT_GT(clock->now(), epoch);
}

TEST_F(ConsolePolling, AReplyThatOnlyMovesTheSyncTimeRebuildsNothing)
{
    const std::unique_ptr<ConsoleViewModel> model = makeModel();
    QSignalSpy payloads(model.get(), &ConsoleViewModel::payloadChanged);
    QSignalSpy modes(model.get(), &ConsoleViewModel::modeChanged);
    QSignalSpy joins(model.get(), &ConsoleViewModel::joinsChanged);
    model->start();
    waitForFetches(1);
    EXPECT_EQ(payloads.size(), 1);
    EXPECT_EQ(requestsChanged, 1);
    EXPECT_EQ(modes.size(), 1);
    EXPECT_EQ(joins.size(), 1);

    // The service stamps every reply with its own time.
    ConsolePayload moved = *model->payload();
    moved.syncedAt += 5;
    ConsoleViewModel::waitForCacheWrites();
    QSettings().remove(cacheKey());
    service.replyNext(statePath, 200, QJsonDocument(moved.encode()).toJson());
    model->fetchOnce();
    waitForFetches(2);
    EXPECT_EQ(model->payload(), moved);
    EXPECT_EQ(payloads.size(), 2);
    EXPECT_EQ(ConsoleViewModel::loadCachedPayload(token), moved) << "the cache keeps the record's own equality";
    EXPECT_EQ(requestsChanged, 1);
    EXPECT_EQ(modes.size(), 1);
    EXPECT_EQ(joins.size(), 1);

    service.setModeOf(token, QStringLiteral("paused"));
    service.addJoin(token, QStringLiteral("4"));
    model->fetchOnce();
    waitForFetches(3);
    EXPECT_EQ(requestsChanged, 1);
    EXPECT_EQ(modes.size(), 2);
    EXPECT_EQ(joins.size(), 2);
}

TEST_F(ConsolePolling, NoCacheAndAFailingStartIsNeverStale)
{
    constexpr int kFailures = 4;
    for (int i = 0; i < kFailures; ++i)
        service.failNext(statePath, 500);
    const std::unique_ptr<ConsoleViewModel> model = makeModel();
    EXPECT_EQ(model->payload(), std::nullopt);
    model->start();
    waitForFetches(1);
    for (int i = 2; i <= kFailures; ++i) {
        clock->advance(ConsoleViewModel::kPollIntervalInactiveMs);
        waitForFetches(i);
    }
    EXPECT_EQ(model->payload(), std::nullopt);
    EXPECT_EQ(model->errorMessage(), kServerError);
    EXPECT_EQ(model->lastSuccessAt(), std::nullopt);
    EXPECT_FALSE(model->isStale());
}

TEST_F(ConsolePolling, AControlsRefusalStaysUntilTheNextActionOrALaterPollFailure)
{
    const std::unique_ptr<ConsoleViewModel> model = makeModel();
    QList<std::optional<QString>> messages;
    QObject::connect(model.get(), &ConsoleViewModel::errorMessageChanged,
                     [&] { messages.append(model->errorMessage()); });
    const QByteArray modePath = QByteArrayLiteral("/api/dj/") + token.toUtf8() + QByteArrayLiteral("/mode");
    const CratewiseClient client = model->client();

    service.failNext(modePath, 404);
    EXPECT_FALSE(QCoro::waitFor(model->finishAction(client.setMode(SessionMode::paused))));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(model->payload()->mode, SessionMode::dancing) << "the failed action changed nothing";
    QCoro::waitFor(model->fetchOnce());
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(messages, (QList<std::optional<QString>>{kNotFound})) << "a fetch's success keeps the refusal";

    // The next action takes the refusal away; its own fetch failing is told.
    service.failNext(statePath, 500);
    EXPECT_TRUE(QCoro::waitFor(model->finishAction(client.setMode(SessionMode::paused))));
    EXPECT_EQ(completed, 3);
    EXPECT_EQ(messages, (QList<std::optional<QString>>{kNotFound, std::nullopt, kServerError}));
    EXPECT_EQ(model->payload()->mode, SessionMode::dancing) << "not fetched yet";
    QCoro::waitFor(model->fetchOnce());
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_EQ(model->payload()->mode, SessionMode::paused);

    // A refusal that answers after a newer action began is not the news: the newer one is.
    service.failNext(modePath, 500);
    service.delayNext(modePath, 300);
    QCoro::Task<bool> refused = model->finishAction(client.setMode(SessionMode::dancing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestsTo(modePath).size() == 3; }, kWaitMs));
    EXPECT_TRUE(QCoro::waitFor(model->finishAction(client.setMode(SessionMode::paused))));
    EXPECT_FALSE(QCoro::waitFor(std::move(refused)));
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_EQ(model->payload()->mode, SessionMode::paused);

    // A refusal outlives the fetch that follows it, but not a later poll's failure,
    // which is newer news: the DJ sees what goes wrong now.
    service.failNext(modePath, 404);
    service.failNext(statePath, 500);
    EXPECT_FALSE(QCoro::waitFor(model->finishAction(client.setMode(SessionMode::dancing))));
    EXPECT_EQ(model->errorMessage(), kNotFound);
    service.failNext(statePath, 500);
    QCoro::waitFor(model->fetchOnce());
    EXPECT_EQ(model->errorMessage(), kServerError);
}

TEST_F(ConsolePolling, WakingFromSuspendFetchesOnceWhileRunning)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection logind = bus.connect(QStringLiteral("logind"));
    ASSERT_TRUE(logind.registerService(QString::fromLatin1(SleepMonitor::kServiceName)));
    QDBusConnection stranger = bus.connect(QStringLiteral("stranger"));
    SleepMonitor monitor(bus.connect(QStringLiteral("app")));
    ASSERT_TRUE(monitor.isListening());
    QSignalSpy resumed(&monitor, &SleepMonitor::resumed);
    auto prepareForSleep = [](QDBusConnection &from, bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(SleepMonitor::kObjectPath),
                                                         QString::fromLatin1(SleepMonitor::kInterface),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        ASSERT_TRUE(from.send(signal));
    };

    const std::unique_ptr<ConsoleViewModel> model = makeModel(&monitor);
    model->start();
    waitForFetches(1);

    struct Case {
        const char *what;
        bool fromLogind;
        bool sleeping;
        int resumes;
        int fetches;
    };
    const Case cases[] = {
        {"going to sleep", true, true, 0, 1},
        {"waking up", true, false, 1, 2},
        {"anyone else saying so", false, false, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        prepareForSleep(c.fromLogind ? logind : stranger, c.sleeping);
        ASSERT_TRUE(QTest::qWaitFor([&] { return resumed.size() >= c.resumes; }, kWaitMs));
        QTest::qWait(200); // nothing more is on its way
        EXPECT_EQ(resumed.size(), c.resumes);
        waitForFetches(c.fetches);
    }

    model->setDesiredRunning(false);
    model->stopPolling();
    prepareForSleep(logind, false);
    ASSERT_TRUE(resumed.wait(kWaitMs));
    waitForFetches(2);
}

TEST(ConsoleSettingsKeys, ATokenNeverMakesAGroupNorMeetsAnother)
{
    struct Case {
        QString token;
        QString key;
    };
    const Case cases[] = {
        {QStringLiteral("abc123"), QStringLiteral("P.abc123")}, {QStringLiteral("a/b"), QStringLiteral("P.a%2Fb")},
        {QStringLiteral("a\\b"), QStringLiteral("P.a%5Cb")},    {QStringLiteral("a%2Fb"), QStringLiteral("P.a%252Fb")},
        {QStringLiteral("../x"), QStringLiteral("P...%2Fx")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token.toStdString());
        EXPECT_EQ(ConsoleSettingsKey::make(QStringLiteral("P."), c.token), c.key);
    }

    // Two tokens that would share a key without the escaping keep their own caches.
    ConsolePayload slash;
    slash.totalVoters = 1;
    ConsolePayload encoded;
    encoded.totalVoters = 2;
    ConsoleViewModel::cachePayload(slash, QStringLiteral("a/b"));
    ConsoleViewModel::cachePayload(encoded, QStringLiteral("a%2Fb"));
    EXPECT_EQ(ConsoleViewModel::loadCachedPayload(QStringLiteral("a/b")), slash);
    EXPECT_EQ(ConsoleViewModel::loadCachedPayload(QStringLiteral("a%2Fb")), encoded);
    EXPECT_TRUE(QSettings().childGroups().isEmpty());
}

TEST(ConsoleCache, AnUnreadableRecordStartsWithNothing)
{
    const QString key = ConsoleSettingsKey::make(ConsoleViewModel::kCacheKeyPrefix, QStringLiteral("t1"));
    for (const QVariant &stored : {QVariant(QByteArray("{not json")), QVariant(QByteArray("[]")),
                                   QVariant(QByteArray(R"({"queue":1})")), QVariant(42)}) {
        SCOPED_TRACE(stored.toString().toStdString());
        QSettings().setValue(key, stored);
        EXPECT_EQ(ConsoleViewModel::loadCachedPayload(QStringLiteral("t1")), std::nullopt);
    }
}

} // namespace

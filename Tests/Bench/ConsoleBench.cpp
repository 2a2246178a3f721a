// The live console's hot paths:
// (a) a state reply with a grown request count, from the reply being applied to
//     the notification reaching the notification server and to the download
//     tool's process being started (target: each at most 50 ms), over the fake
//     service on loopback, a private bus with a recording server and a fake tool;
// (b) applying a 500-card state on the GUI thread (target: at most 10 ms), and a
//     reply that only moves syncedAt, which must rebuild nothing.
// Run a Release build: bin/cratewise_console_bench. It prints numbers; the
// counters "over_target" and "rebuilds" should stay 0.

#include <algorithm>
#include <memory>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "Audio/AudioDownloadCoordinator.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleViewModel.h"
#include "Console/RequestNotificationService.h"
#include "Platform/NotificationCenter.h"
#include "RecordingNotificationServer.h"
#include "Support/FakeCratewiseService.h"
#include "Support/PrivateBus.h"
#include "ThrowAwayHome.h"

namespace {

// Times how a console model reacts to new state, with iteration times set by hand so that set-up
// and waiting stay out of the figures. The first benchmark sends a request through a fetch, the
// model's change signal and the observer, and ends a round once both the notification and the tool
// start are stamped. The other two hand payloads from largeState() straight to applyState()
// instead of fetching. main() sets up the application and its names before any of them runs, since
// the event loops and settings depend on these.
constexpr double kReactionTargetMs = 50;
constexpr double kApplyTargetMs = 10;
constexpr int kLargeCardCount = 500;

ConsoleViewModel::Environment quietEnvironment()
{
    return {AppClock::system(), nullptr, nullptr};
}

void GrownRequestToNotificationAndDownload(benchmark::State &state)
{
    PrivateBus bus;
    RecordingNotificationServer server;
    AudioFixtures::FakeTool tool;
    FakeCratewiseService service;
    // The order matters: || stops at the first failure, so the server registers only on a bus that
    // is running.
    if (!bus.isRunning() || !server.registerOn(bus.connect(QStringLiteral("server"))) || !tool.isValid()
        || !service.start()) {
        state.SkipWithError("the private bus, the fake tool or the fake service did not start");
        return;
    }
    // Set before the model and observer exist, so that a session bus connection opened from here
    // on reaches the private bus and its recording server.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QSettings().setValue(QString::fromLatin1(NotificationCenter::kAuthorizationKey), QStringLiteral("authorized"));
    // The script copies a sample into place and prints its path, so a preparation ends without any
    // network download.
    tool.setScenario(QStringLiteral(R"SH(cp "$sample" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3")SH"));
    service.setConsoleNeedsSignIn(false);
    service.addAccount(QStringLiteral("dj@example.com"));
    const QString token = service.addEvent(QStringLiteral("dj@example.com"), QStringLiteral("Bench"));

    YouTubeAudioEngine engine(tool.folder());
    ConsoleViewModel model(CratewiseClient(service.baseUrl(), token), quietEnvironment());
    ConsoleRequestObserver observer(token, RequestNotificationService::shared());
    QElapsedTimer clock;
    // Nanoseconds on the shared clock; -1 means "not yet", because 0 would be a valid reading.
    qint64 appliedAt = -1, notifiedAt = -1, spawnedAt = -1;
    // The stamp is taken before the observer runs, so the observer's own work counts towards both
    // delays. The payload is dereferenced here, so one must be present whenever this signal fires.
    QObject::connect(&model, &ConsoleViewModel::requestsChanged, [&] {
        appliedAt = clock.nsecsElapsed();
        observer.establishBaseline(model.payload(), &engine);
        observer.observe(*model.payload(), &engine);
    });
    QObject::connect(&server, &RecordingNotificationServer::notified, [&] { notifiedAt = clock.nsecsElapsed(); });
    QObject::connect(&AudioDownloadCoordinator::shared(), &AudioDownloadCoordinator::downloadStarted,
                     [&] { spawnedAt = clock.nsecsElapsed(); });
    QCoro::waitFor(model.fetchOnce()); // the baseline: an event without requests

    double worstNotify = 0, worstSpawn = 0, sumNotify = 0, sumSpawn = 0;
    int over = 0, iteration = 0;
    for (auto _ : state) {
        const QString key = QStringLiteral("bench%1").arg(iteration++, 6, 10, QLatin1Char('0'));
        service.addRequest(token, key, QStringLiteral("Song"), QStringLiteral("Artist"));
        appliedAt = notifiedAt = spawnedAt = -1;
        clock.start();
        // An event loop of its own: QTest::qWaitFor sleeps between looks, and the
        // recording server answers on this thread.
        QEventLoop loop;
        // Whichever event comes second ends the loop. The stamping connections were made earlier
        // and Qt calls slots in connection order, so this event's own stamp is already set and
        // only the other needs checking. With the loop as context, the connection goes away at the
        // end of the round.
        QObject::connect(&server, &RecordingNotificationServer::notified, &loop, [&] {
            if (spawnedAt >= 0)
                loop.quit();
        });
        QObject::connect(&AudioDownloadCoordinator::shared(), &AudioDownloadCoordinator::downloadStarted, &loop, [&] {
            if (notifiedAt >= 0)
                loop.quit();
        });
        // Gives up after five seconds; a stamp still at -1 then turns into the error below. If the
        // loop ends sooner, its destruction cancels the timer.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        // Not awaited: the reply is handled while loop.exec() runs.
        model.fetchOnce();
        loop.exec();
        if (notifiedAt < 0 || spawnedAt < 0 || appliedAt < 0) {
            state.SkipWithError("no notification or no download for a new request");
            return;
        }
        const double notifyMs = (notifiedAt - appliedAt) / 1e6;
        const double spawnMs = (spawnedAt - appliedAt) / 1e6;
        // The slower reaction counts, converted to the seconds the library expects: 12 ms and 30
        // ms are reported as 0.030.
        state.SetIterationTime(std::max(notifyMs, spawnMs) / 1e3);
        worstNotify = std::max(worstNotify, notifyMs);
        worstSpawn = std::max(worstSpawn, spawnMs);
        sumNotify += notifyMs;
        sumSpawn += spawnMs;
        // Adds at most one per round, even when both reactions are late.
        over += notifyMs > kReactionTargetMs || spawnMs > kReactionTargetMs;
        // Let the preparation end before the next one.
        QueueCard card;
        card.trackKey = key;
        // Runs after the iteration time is set, so the wait is not measured. Without it, an
        // unfinished download could overlap the next round and distort its figures.
        if (!QTest::qWaitFor([&] { return engine.preparationStatus(card).kind == AudioPreparationStatus::Kind::Ready; },
                             30000)) {
            state.SkipWithError("a preparation did not end");
            return;
        }
    }
    observer.stop();
    // The divisor is at least 1, so a run without rounds gives 0 instead of dividing by zero.
    state.counters["notify_ms_mean"] = sumNotify / std::max(1, iteration);
    state.counters["notify_ms_worst"] = worstNotify;
    state.counters["spawn_ms_mean"] = sumSpawn / std::max(1, iteration);
    state.counters["spawn_ms_worst"] = worstSpawn;
    state.counters["over_target"] = over;
}
BENCHMARK(GrownRequestToNotificationAndDownload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// Builds the same cards for the same count, split evenly between the lists: even indexes are
// approved and queued, odd ones pending. Card 14 gets 5 requests, a score of 1/13, tables 14 and
// 0, and minute 14.
ConsolePayload largeState(int cards)
{
    ConsolePayload payload;
    payload.syncedAt = 1'750'000'000;
    for (int i = 0; i < cards; ++i) {
        QueueCard card;
        card.trackKey = QStringLiteral("https://www.youtube.com/watch?v=track%1").arg(i, 6, 10, QLatin1Char('0'));
        card.title = QStringLiteral("Song number %1").arg(i);
        card.artist = QStringLiteral("Artist %1").arg(i % 97);
        card.requests = i % 9;
        card.score = (i % 13) / 13.0;
        card.tables = {QString::number(i % 20), QString::number(i % 7)};
        card.state = i % 2 ? QueueCard::State::pending : QueueCard::State::approved;
        // The remainder keeps the minute within 00 to 59: card 75 gets 20:15.
        card.firstRequestedAt = QStringLiteral("2025-05-01T20:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'));
        (i % 2 ? payload.pending : payload.queue).append(card);
    }
    return payload;
}

// Alternates two states that differ in one card, so every apply is a change.
void ApplyLargeState(benchmark::State &state)
{
    ConsoleViewModel model(CratewiseClient(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("bench")),
                           quietEnvironment());
    const ConsolePayload first = largeState(kLargeCardCount);
    ConsolePayload second = first;
    // Card 0 is even, so it sits first in the queue; its count goes from 0 to 1 in this copy only.
    second.queue[0].requests += 1;
    int over = 0;
    bool flip = false;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // flip turns true before it is tested, so the first round applies the unmodified state.
        model.applyState((flip = !flip) ? first : second);
        const double ms = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1e3);
        over += ms > kApplyTargetMs;
    }
    state.counters["over_target"] = over;
}
BENCHMARK(ApplyLargeState)->UseManualTime()->Unit(benchmark::kMillisecond);

void SyncTimeOnlyReply(benchmark::State &state)
{
    ConsoleViewModel model(CratewiseClient(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("bench")),
                           quietEnvironment());
    ConsolePayload payload = largeState(kLargeCardCount);
    // Applied before the counters are connected, so the initial build is not counted as a rebuild.
    model.applyState(payload);
    int rebuilds = 0;
    QObject::connect(&model, &ConsoleViewModel::requestsChanged, [&] { ++rebuilds; });
    QObject::connect(&model, &ConsoleViewModel::modeChanged, [&] { ++rebuilds; });
    QObject::connect(&model, &ConsoleViewModel::joinsChanged, [&] { ++rebuilds; });
    int over = 0;
    for (auto _ : state) {
        // Moves the one field that differs between rounds, outside the timed section.
        payload.syncedAt += 5;
        QElapsedTimer timer;
        timer.start();
        model.applyState(payload);
        const double ms = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1e3);
        over += ms > kApplyTargetMs;
    }
    state.counters["rebuilds"] = rebuilds;
    state.counters["over_target"] = over;
}
BENCHMARK(SyncTimeOnlyReply)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Everything written goes into a throw-away home.
    ThrowAwayHome home;
    QCoreApplication app(argc, argv);
    // A default QSettings object finds its storage through these names, so they must be set before
    // the benchmarks run.
    QCoreApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QCoreApplication::setApplicationName(QStringLiteral("cratewise-console-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

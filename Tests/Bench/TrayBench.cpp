// The tray hub's cost:
// (a) signed out, over a real interval (60 s by default): the process's CPU time
//     and how often the event loop woke up; nothing should wake it (target: no
//     wake-ups, CPU time near 0);
// (b) five live events of 200 waiting requests each, one request growing per
//     event per cycle: the GUI thread's CPU time for one poll cycle, from the
//     pause's end to the next pause, with the fake service on a thread of its own
//     (target: at most 2 ms per cycle).
// Run a Release build under Tests/Support/harness (private bus, keyring):
//   bin/cratewise_tray_bench
// "over_target" should stay 0.

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "Console/LiveRequestsHub.h"
#include "Networking/AccountClient.h"
#include "Networking/NetworkSession.h"
#include "Platform/ApplicationActivity.h"
#include "Platform/CookieStore.h"
#include "Platform/NotificationCenter.h"
#include "RecordingNotificationServer.h"
#include "Support/Await.h"
#include "Support/FakeCratewiseService.h"
#include "Support/PrivateBus.h"
#include "Support/VirtualClock.h"
#include "ThrowAwayHome.h"

namespace {

constexpr double kCycleTargetMs = 2;
constexpr int kEvents = 5;
constexpr int kCardsPerEvent = 200;
const QString kEmail = QStringLiteral("dj@example.com");

qint64 cpuNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SignedOutIdle(benchmark::State &state)
{
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        LiveRequestsHub hub(LiveRequestsHub::Dependencies{
            AppClock::system(), nullptr,
            []() -> QCoro::Task<std::optional<AccountSession>> { co_return std::nullopt; }});
        hub.start();
        QCoreApplication::processEvents();
        int wakeups = 0;
        QObject context;
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &context,
                         [&wakeups] { ++wakeups; });
        const qint64 cpuBefore = cpuNs(CLOCK_PROCESS_CPUTIME_ID);
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double cpuMs = double(cpuNs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) / 1e6;
        state.SetIterationTime(cpuMs / 1000);
        state.counters["process_cpu_ms"] = cpuMs;
        // The one wake-up that ends the interval is the benchmark's own timer.
        state.counters["wakeups"] = wakeups - 1;
    }
}
BENCHMARK(SignedOutIdle)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The fake service on a thread of its own, so its work is not the GUI thread's.
class ServiceThread {
public:
    ServiceThread()
    {
        m_context->moveToThread(&m_thread);
        m_thread.start();
        run([this] {
            m_service = new FakeCratewiseService;
            m_started = m_service->start();
        });
    }
    ~ServiceThread()
    {
        run([this] { delete m_service; });
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }
    Q_DISABLE_COPY_MOVE(ServiceThread)

    template <typename F>
    void run(F f)
    {
        QMetaObject::invokeMethod(m_context, f, Qt::BlockingQueuedConnection);
    }
    FakeCratewiseService *service() const { return m_service; }
    bool started() const { return m_started; }

private:
    QThread m_thread;
    QObject *m_context = new QObject;
    FakeCratewiseService *m_service = nullptr;
    bool m_started = false;
};

void FiveEventsPollCycle(benchmark::State &state)
{
    const bool growing = state.range(0) != 0;
    PrivateBus bus;
    ServiceThread service;
    // The notification server is another process on a desktop: its answers are
    // not the GUI thread's work, so it lives on the service's thread.
    std::unique_ptr<RecordingNotificationServer> server;
    bool serverRegistered = false;
    if (bus.isRunning() && service.started()) {
        const QDBusConnection serverConnection = bus.connect(QStringLiteral("server"));
        service.run([&] {
            server = std::make_unique<RecordingNotificationServer>();
            serverRegistered = server->registerOn(serverConnection);
        });
    }
    const auto dropServer = qScopeGuard([&] { service.run([&] { server.reset(); }); });
    if (!serverRegistered) {
        state.SkipWithError("the private bus or the fake service did not start");
        return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QSettings().setValue(QString::fromLatin1(NotificationCenter::kAuthorizationKey), QStringLiteral("authorized"));
    QStringList tokens;
    QByteArray cookie;
    QUrl baseUrl;
    service.run([&] {
        FakeCratewiseService *s = service.service();
        s->setConsoleNeedsSignIn(false);
        s->addAccount(kEmail);
        cookie = s->signIn(kEmail);
        baseUrl = s->baseUrl();
        for (int e = 0; e < kEvents; ++e) {
            const QString token = s->addEvent(kEmail, QStringLiteral("Event %1").arg(e));
            for (int i = 0; i < kCardsPerEvent; ++i)
                s->addRequest(token, QStringLiteral("bench track %1/%2").arg(e).arg(i),
                              QStringLiteral("Song %1").arg(i), QStringLiteral("Artist %1").arg(i));
            tokens.append(token);
        }
    });
    NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", cookie)}, baseUrl);

    auto clock = std::make_shared<VirtualClock>();
    ApplicationActivity activity;
    const AccountSession account = AccountSession::make(baseUrl, QStringLiteral("Bench"), kEmail);
    LiveRequestsHub hub(LiveRequestsHub::Dependencies{
        clock, &activity, [account]() -> QCoro::Task<std::optional<AccountSession>> { co_return account; }});
    // The loop sleeps until the hub sets its next alarm: waiting costs the GUI
    // thread nothing but the wake-ups the hub's own work causes.
    QEventLoop loop;
    clock->setOnSchedule([&loop] { loop.quit(); });
    auto toPause = [&] {
        if (!clock->pendingPause()) {
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
            limit.start(30'000);
            if (loop.exec() != 0)
                return false;
        }
        return clock->pendingPause().has_value();
    };
    hub.start();
    if (!toPause() || hub.requestCount() != kEvents * kCardsPerEvent) {
        state.SkipWithError("the first cycle did not load every event");
        return;
    }

    // The harness's own share of a cycle: the same wait ended by a posted event.
    constexpr int kEmptyCycles = 200;
    const qint64 emptyBefore = cpuNs(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < kEmptyCycles; ++i) {
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        QTimer limit;
        limit.setSingleShot(true);
        limit.start(30'000);
        loop.exec();
    }
    state.counters["empty_cycle_ms"] = double(cpuNs(CLOCK_THREAD_CPUTIME_ID) - emptyBefore) / 1e6 / kEmptyCycles;

    int overTarget = 0;
    int round = 0;
    int wakeups = 0;
    std::vector<double> cycles;
    QObject wakeContext;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &wakeContext,
                     [&wakeups] { ++wakeups; });
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        service.run([&] {
            for (int e = 0; e < (growing ? kEvents : 0); ++e)
                service.service()->addRequest(tokens[e],
                                              QStringLiteral("bench track %1/%2").arg(e).arg(round % kCardsPerEvent),
                                              QStringLiteral("Song"), QStringLiteral("Artist"));
        });
        state.ResumeTiming();
        const qint64 before = cpuNs(CLOCK_THREAD_CPUTIME_ID);
        clock->advance(clock->pendingRemaining().value_or(0));
        if (!toPause()) {
            state.SkipWithError("a cycle did not end");
            return;
        }
        const double ms = double(cpuNs(CLOCK_THREAD_CPUTIME_ID) - before) / 1e6;
        overTarget += ms > kCycleTargetMs ? 1 : 0;
        cycles.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["over_target"] = overTarget;
    // Other work on the machine lengthens some cycles: the median shows the usual one.
    std::sort(cycles.begin(), cycles.end());
    if (!cycles.empty())
        state.counters["median_ms"] = cycles[cycles.size() / 2];
    state.counters["wakeups_per_cycle"] = double(wakeups) / double(state.iterations());
    state.counters["requests"] = hub.requestCount();
}
// 0: the states do not change; 1: one request grows at every event in every cycle.
BENCHMARK(FiveEventsPollCycle)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// For comparison: what decoding one event's 200-card reply costs on its own.
void DecodeOneEventState(benchmark::State &state)
{
    FakeCratewiseService service;
    service.setConsoleNeedsSignIn(false);
    service.addAccount(kEmail);
    const QString token = service.addEvent(kEmail, QStringLiteral("Event"));
    for (int i = 0; i < kCardsPerEvent; ++i)
        service.addRequest(token, QStringLiteral("bench track %1").arg(i), QStringLiteral("Song %1").arg(i),
                           QStringLiteral("Artist %1").arg(i));
    const QByteArray body = QJsonDocument(service.consolePayloadOf(token)).toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        const DecodeResult<ConsolePayload> payload = ConsolePayload::decode(QJsonDocument::fromJson(body).object());
        benchmark::DoNotOptimize(payload);
    }
    state.counters["body_bytes"] = double(body.size());
}
BENCHMARK(DecodeOneEventState)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Everything written goes into a throw-away home.
    ThrowAwayHome home;
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QCoreApplication::setApplicationName(QStringLiteral("cratewise-tray-bench"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

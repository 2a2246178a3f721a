// The preview player, heard through the clocked null sink (no sound server
// needed). Targets: a cached track from click to first frame at the sink in
// at most 150 ms; decoding at most 2 % of a core; no underrun while the GUI
// thread is blocked for 200 ms. Run a Release build: bin/cratewise_preview_bench
// (CPU shares are noisy on a busy machine: pin it with taskset and add
// --benchmark_repetitions).

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include "Audio/AudioCache.h"
#include "Audio/PreviewPlayer.h"
#include "Audio/AudioPreview.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"
#include "Support/Await.h"
#include "ThrowAwayHome.h"

namespace {

const QString kVideoID = QStringLiteral("Ab3_x-9QrZk");
QString g_tone; // a file of its own: the engine renames the cached one to its title

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds(const timespec &time)
{
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

double threadCpuSeconds(clockid_t clock)
{
    timespec time{};
    clock_gettime(clock, &time);
    return seconds(time);
}

// Times the thread was switched out (woken up or preempted), from its status file.
qint64 threadSwitches(pid_t tid)
{
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    qint64 switches = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return switches;
}

// The player's worker thread, as seen by the output factory it calls there.
struct WorkerThread {
    std::atomic<bool> known{false};
    pthread_t handle{};
    pid_t tid = 0;

    AudioOutputFactory wrap(AudioOutputFactory factory)
    {
        return [this, factory = std::move(factory)] {
            handle = pthread_self();
            tid = static_cast<pid_t>(syscall(SYS_gettid));
            known.store(true);
            return factory();
        };
    }
};

// Lets the GUI thread's event loop run for `ms`, idle as in the app (QTest's
// wait wakes every 10 ms on its own).
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_ClickToFirstFrame(benchmark::State &state)
{
    YouTubeAudioEngine engine(QStringLiteral("/nonexistent/share/cratewise"));
    engine.preview()->setAudioOutputFactory(AudioOutputs::nullFactory());
    const QueueCard card = AudioFixtures::card(kVideoID, QStringLiteral("Bench tone"));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        engine.preview()->prepareAndPlay(card);
        const bool heard = QTest::qWaitFor(
            [&] { return engine.preview()->player() && engine.preview()->player()->hasDeliveredAudio(); }, 5000);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!heard)
            state.SkipWithError("no audio reached the sink");
        engine.preview()->stopPlayback(true);
    }
}
BENCHMARK(BM_ClickToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The worker thread decodes, fills the ring and feeds the sink; its CPU time is
// the decoding's share. The whole process is reported beside it.
void BM_DecodeCpuShare(benchmark::State &state)
{
    constexpr int kWindowMs = 5000;
    for (auto _ : state) {
        WorkerThread worker;
        PreviewPlayer player(worker.wrap(AudioOutputs::nullFactory()));
        if (!await(player.load(g_tone)).ok() || !worker.known.load()) {
            state.SkipWithError("the tone could not be loaded");
            return;
        }
        clockid_t workerClock{};
        if (pthread_getcpuclockid(worker.handle, &workerClock) != 0) {
            state.SkipWithError("no CPU clock for the worker thread");
            return;
        }
        player.play();
        runEventLoop(300); // past the first fill of the ring
        const double workerBefore = threadCpuSeconds(workerClock);
        const qint64 switchesBefore = threadSwitches(worker.tid);
        const double processBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runEventLoop(kWindowMs);
        const double elapsed = wall.nsecsElapsed() / 1e9;
        state.counters["worker_cpu_percent"] = (threadCpuSeconds(workerClock) - workerBefore) / elapsed * 100;
        state.counters["process_cpu_percent"] = (processCpuSeconds() - processBefore) / elapsed * 100;
        state.counters["worker_wakeups_per_s"] = double(threadSwitches(worker.tid) - switchesBefore) / elapsed;
        state.counters["underruns"] = static_cast<double>(player.underrunCount());
    }
}
BENCHMARK(BM_DecodeCpuShare)->Unit(benchmark::kMillisecond)->Iterations(1);

// The whole preview as the app runs it: the engine's 30 Hz tick reading the
// position and levels on the GUI thread, beside the worker.
void BM_EnginePlayingCpuShare(benchmark::State &state)
{
    constexpr int kWindowMs = 5000;
    for (auto _ : state) {
        WorkerThread worker;
        YouTubeAudioEngine engine(QStringLiteral("/nonexistent/share/cratewise"));
        engine.preview()->setAudioOutputFactory(worker.wrap(AudioOutputs::nullFactory()));
        engine.preview()->prepareAndPlay(AudioFixtures::card(kVideoID, QStringLiteral("Bench tone")));
        if (!QTest::qWaitFor([&] { return engine.preview()->isPlaying() && worker.known.load(); }, 5000)) {
            state.SkipWithError("the preview did not start");
            return;
        }
        clockid_t workerClock{};
        if (pthread_getcpuclockid(worker.handle, &workerClock) != 0) {
            state.SkipWithError("no CPU clock for the worker thread");
            return;
        }
        runEventLoop(300);
        const double workerBefore = threadCpuSeconds(workerClock);
        const double guiBefore = threadCpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double processBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        runEventLoop(kWindowMs);
        const double elapsed = wall.nsecsElapsed() / 1e9;
        state.counters["worker_cpu_percent"] = (threadCpuSeconds(workerClock) - workerBefore) / elapsed * 100;
        state.counters["gui_thread_cpu_percent"] =
            (threadCpuSeconds(CLOCK_THREAD_CPUTIME_ID) - guiBefore) / elapsed * 100;
        state.counters["process_cpu_percent"] = (processCpuSeconds() - processBefore) / elapsed * 100;
        engine.preview()->stopPlayback(true);
    }
}
BENCHMARK(BM_EnginePlayingCpuShare)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UnderrunsWhileGuiBlocked(benchmark::State &state)
{
    for (auto _ : state) {
        PreviewPlayer player(AudioOutputs::nullFactory());
        if (!await(player.load(g_tone)).ok()) {
            state.SkipWithError("the tone could not be loaded");
            return;
        }
        player.play();
        QTest::qWait(300);
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the GUI thread is busy
        QTest::qWait(300);
        state.counters["underruns"] = static_cast<double>(player.underrunCount());
    }
}
BENCHMARK(BM_UnderrunsWhileGuiBlocked)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The cached track lives in a throw-away home.
    ThrowAwayHome home;
    QCoreApplication app(argc, argv);
    g_tone = home.filePath(QStringLiteral("tone.mp3"));
    const QString cached = *AudioCache::videoFolder(kVideoID) + QLatin1Char('/') + kVideoID + QStringLiteral(".mp3");
    if (!AudioFixtures::makeTone(g_tone, 30) || !AudioFixtures::makeTone(cached, 30)) {
        std::fprintf(stderr, "ffmpeg could not make the tone\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The preview player, heard through the clocked null sink (no sound server
// needed). Targets: a cached track from click to first frame at the sink in
// at most 150 ms; decoding at most 2 % of a core; no underrun while the GUI
// thread is blocked for 200 ms. Run a Release build: bin/cratewise_preview_bench

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include "Audio/AudioCache.h"
#include "Audio/PreviewPlayer.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"
#include "Support/Await.h"

namespace {

const QString kVideoID = QStringLiteral("Ab3_x-9QrZk");
QString g_tone;  // a file of its own: the engine renames the cached one to its title

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_ClickToFirstFrame(benchmark::State &state)
{
    YouTubeAudioEngine engine(QStringLiteral("/nonexistent/share/cratewise"));
    engine.setAudioOutputFactory(AudioOutputs::nullFactory());
    const QueueCard card = AudioFixtures::card(kVideoID, QStringLiteral("Bench tone"));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        engine.prepareAndPlay(card);
        const bool heard = QTest::qWaitFor([&] { return engine.previewPlayer() && engine.previewPlayer()->hasDeliveredAudio(); }, 5000);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!heard)
            state.SkipWithError("no audio reached the sink");
        engine.stopPlayback(true);
    }
}
BENCHMARK(BM_ClickToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DecodeCpuShare(benchmark::State &state)
{
    for (auto _ : state) {
        PreviewPlayer player(AudioOutputs::nullFactory());
        if (!await(player.load(g_tone)).ok()) {
            state.SkipWithError("the tone could not be loaded");
            return;
        }
        player.play();
        QTest::qWait(300);  // past the first fill of the ring
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(3000);
        state.counters["cpu_percent_of_core"] = (processCpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9) * 100;
    }
}
BENCHMARK(BM_DecodeCpuShare)->Unit(benchmark::kMillisecond)->Iterations(1);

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
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the GUI thread is busy
        QTest::qWait(300);
        state.counters["underruns"] = static_cast<double>(player.underrunCount());
    }
}
BENCHMARK(BM_UnderrunsWhileGuiBlocked)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // The cached track lives in a throw-away home.
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QByteArray folder = QFile::encodeName(home.path()) + '/' + name;
        QDir().mkpath(QFile::decodeName(folder));
        qputenv(name, folder);
    }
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

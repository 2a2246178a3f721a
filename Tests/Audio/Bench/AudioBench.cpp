// Times the audio engine against the bare tool, on a local 30 s track served
// on loopback (no internet): (a) prepare() to ready beside the bare yt-dlp
// command line on the same file (target: at most 1.05 times as long), and
// (b) prepare() called to the tool's process started (target: 50 ms or less),
// and (c) the readiness probe of a 10-minute MP3 made as the tool makes it
// (VBR, best quality), which demuxes every packet to find a file cut short.
// Run through scripts/bench-audio; it prints numbers, it asserts nothing.

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "Audio/AudioCache.h"
#include "Audio/AudioDownloadCoordinator.h"
#include "Audio/AudioToolRun.h"
#include "Audio/YouTubeAudioEngine.h"
#include "Audio/YtDlpVersion.h"
#include "AudioFixtures.h"
#include "LoopbackMediaServer.h"
#include "Support/Await.h"

namespace {

constexpr char kWrapper[] = R"SH(#!/bin/bash
args=()
for a in "$@"; do
  case "$a" in "https://www.youtube.com/watch?v="*) a="@BASE@/${a#*v=}.m4a";; esac
  args+=("$a")
done
exec "@YTDLP@" "${args[@]}"
)SH";

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

QString videoID(int run)
{
    return QStringLiteral("bench%1").arg(run, 6, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char **argv)
{
    // Everything the engine writes goes into a throw-away home.
    QTemporaryDir home;
    for (const char *name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const QByteArray folder = QFile::encodeName(home.path()) + '/' + name;
        QDir().mkpath(QFile::decodeName(folder));
        qputenv(name, folder);
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cratewise-audio-bench"));
    const int runs = std::max(1, app.arguments().value(1).toInt() > 0 ? app.arguments().value(1).toInt() : 5);

    const QString built = QStringLiteral(CRATEWISE_BENCH_RESOURCES);
    const QString ytDLP = QFileInfo(built + QStringLiteral("/yt-dlp")).canonicalFilePath();
    if (ytDLP.isEmpty()) {
        std::fprintf(stderr, "no yt-dlp in %s\n", qPrintable(built));
        return 1;
    }

    const QString media = home.filePath(QStringLiteral("media"));
    QDir().mkpath(media);
    const QString track = media + QStringLiteral("/track.m4a");
    if (!AudioFixtures::ffmpeg(
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=30", "-c:a", "aac", "-b:a", "128k", track})) {
        std::fprintf(stderr, "ffmpeg could not make the track\n");
        return 1;
    }
    LoopbackMediaServer server(media);
    server.start();

    const QString resources = home.filePath(QStringLiteral("resources"));
    QDir().mkpath(resources);
    const QByteArray wrapper =
        QByteArray(kWrapper).replace("@BASE@", server.baseURL().toUtf8()).replace("@YTDLP@", QFile::encodeName(ytDLP));
    AudioFixtures::writeFile(resources + QStringLiteral("/yt-dlp"), wrapper);
    QFile::setPermissions(resources + QStringLiteral("/yt-dlp"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const char *tool : {"ffmpeg-x86_64", "deno-x86_64"})
        QFile::link(built + u'/' + QString::fromUtf8(tool), resources + u'/' + QString::fromUtf8(tool));

    // The wrapper is the tool, whatever other yt-dlp the machine has.
    qputenv("CRATEWISE_YTDLP", QFile::encodeName(resources + QStringLiteral("/yt-dlp")));
    YouTubeAudioEngine engine(resources);
    const auto tools = std::get<AudioEngineInstallation::Bundled>(engine.installation()->invocation);
    const QString root = *AudioCache::cacheRoot();
    const YtDlpVersion version = YtDlpVersion::ofTool(tools.ytDLP, resources, AudioToolRun::toolEnvironment(root));

    QElapsedTimer clock;
    qint64 calledAt = 0;
    QList<double> toStart;
    QObject::connect(&AudioDownloadCoordinator::shared(), &AudioDownloadCoordinator::downloadStarted, &app,
                     [&] { toStart.append((clock.nsecsElapsed() - calledAt) / 1e6); });

    QList<double> engineSeconds;
    QList<double> bareSeconds;
    for (int run = 0; run < runs; ++run) {
        // Each run a new video, so nothing comes from the cache.
        const QString id = videoID(run);
        QFile::link(track, media + u'/' + id + QStringLiteral(".m4a"));
        QueueCard card;
        card.trackKey = id;
        card.title = QStringLiteral("Bench Track %1").arg(run);

        clock.start();
        calledAt = clock.nsecsElapsed();
        const AudioResult<QString> prepared = await(engine.prepare(card, true));
        engineSeconds.append(clock.nsecsElapsed() / 1e9);
        if (!prepared.ok()) {
            std::fprintf(stderr, "prepare failed: %s\n", qPrintable(prepared.error().errorDescription()));
            return 1;
        }

        const QString bareFolder = home.filePath(QStringLiteral("bare/%1").arg(run));
        QDir().mkpath(bareFolder);
        QProcess bare;
        bare.setProgram(ytDLP);
        bare.setArguments(AudioToolRun::bundledArguments(tools, home.filePath(QStringLiteral("bare")), bareFolder,
                                                         version, std::nullopt,
                                                         server.baseURL() + u'/' + id + QStringLiteral(".m4a")));
        bare.setStandardOutputFile(QProcess::nullDevice());
        bare.setStandardErrorFile(QProcess::nullDevice());
        // The media server lives on this thread's event loop: wait in it.
        QEventLoop loop;
        QObject::connect(&bare, &QProcess::finished, &loop, &QEventLoop::quit);
        clock.start();
        bare.start();
        loop.exec();
        bareSeconds.append(clock.nsecsElapsed() / 1e9);
        if (bare.exitCode() != 0) {
            std::fprintf(stderr, "bare yt-dlp failed\n");
            return 1;
        }
    }

    const QString longTrack = media + QStringLiteral("/long.mp3");
    if (!AudioFixtures::ffmpeg(
            {"-f", "lavfi", "-i", "sine=frequency=440:duration=600", "-ac", "2", "-q:a", "0", longTrack})) {
        std::fprintf(stderr, "ffmpeg could not make the long track\n");
        return 1;
    }
    QList<double> probeMs;
    for (int run = 0; run < std::max(runs, 5); ++run) {
        clock.start();
        if (!AudioCache::isPlayableAudio(longTrack)) {
            std::fprintf(stderr, "the long track was not found playable\n");
            return 1;
        }
        probeMs.append(clock.nsecsElapsed() / 1e6);
    }

    const double engineMedian = median(engineSeconds);
    const double bareMedian = median(bareSeconds);
    std::printf("yt-dlp %d.%02d.%02d, %d runs of a 30 s track\n", version.year, version.month, version.day, runs);
    std::printf("(a) prepare to ready   median %.3f s, bare yt-dlp median %.3f s, ratio %.3f (target <= 1.05)\n",
                engineMedian, bareMedian, engineMedian / bareMedian);
    std::printf("(b) prepare to started first %.1f ms, median of the rest %.1f ms (target <= 50 ms)\n",
                toStart.value(0), median(toStart.mid(1)));
    std::printf("(c) probe of a 10 min MP3 first %.1f ms, median %.1f ms\n", probeMs.value(0), median(probeMs));
    return 0;
}

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>

#include "Audio/AudioCache.h"
#include "Audio/AudioToolRun.h"
#include "AudioFixtures.h"
#include "Support/Await.h"

using namespace AudioFixtures;

namespace {

constexpr int kWaitMs = 30'000;

QString videoFolder(const QString &videoID)
{
    return *AudioCache::videoFolder(videoID);
}

struct RunOutcome {
    AudioResult<QString> result;
    QList<double> progress;
};

RunOutcome runTool(const AudioEngineInstallation &installation, const QString &videoID)
{
    AudioToolRun run(videoID, installation);
    QList<double> progress;
    AudioResult<QString> result = await(run.download([&progress](double value) { progress.append(value); }));
    return {std::move(result), progress};
}

} // namespace

TEST(AudioToolRun, OutcomeOfTheToolsExit)
{
    FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    // A real MP3 cut short: its header states 30 s.
    const QString whole = tool.folder() + QStringLiteral("/whole.mp3");
    ASSERT_TRUE(makeTone(whole, 30.0));
    ASSERT_TRUE(writeFile(tool.folder() + QStringLiteral("/cut.mp3"), readFile(whole).left(60'000)));
    const QString cookieMessage =
        QStringLiteral("YouTube requires sign-in for this track. Export a Netscape cookies file to "
                       "~/.local/share/Cratewise/youtube-cookies.txt, then try again.");
    struct Case {
        const char *name;
        const char *scenario;
        const char *expectedFile; // in the video folder; nullptr: an error
        QString expectedError;    // the error's description
    };
    const Case cases[] = {
        {"marker inside the folder",
         R"SH(cp "$sample" "$folder/Fake Song.mp3"; echo "CRATEWISE_OUTPUT:$folder/Fake Song.mp3")SH",
         "Fake Song.mp3",
         {}},
        {"the last of two markers",
         R"SH(cp "$sample" "$folder/b.mp3"; cp "$sample" "$folder/a.mp3"
            echo "CRATEWISE_OUTPUT:$folder/a.mp3"; echo "CRATEWISE_OUTPUT:$folder/b.mp3")SH",
         "b.mp3",
         {}},
        {"marker outside the folder",
         R"SH(cp "$sample" "$folder/in.mp3"; cp "$sample" "$here/out.mp3"; echo "CRATEWISE_OUTPUT:$here/out.mp3")SH",
         "in.mp3",
         {}},
        {"marker leaving the folder by ..",
         R"SH(cp "$sample" "$folder/../up.mp3"; echo "CRATEWISE_OUTPUT:$folder/../up.mp3")SH", nullptr,
         QStringLiteral("The audio engine finished without producing an MP3.")},
        {"marker naming a broken file",
         R"SH(cp "$sample" "$folder/good.mp3"; echo broken > "$folder/broken.mp3"; echo "CRATEWISE_OUTPUT:$folder/broken.mp3")SH",
         "good.mp3",
         {}},
        {"marker naming a cut file",
         R"SH(cp "$here/cut.mp3" "$folder/Cut.mp3"; echo "CRATEWISE_OUTPUT:$folder/Cut.mp3")SH", nullptr,
         QStringLiteral("The downloaded MP3 is incomplete: it ends before the length it states. Try again.")},
        {"marker naming a cut file beside a whole one",
         R"SH(cp "$sample" "$folder/good.mp3"; cp "$here/cut.mp3" "$folder/Cut.mp3"; echo "CRATEWISE_OUTPUT:$folder/Cut.mp3")SH",
         "good.mp3",
         {}},
        {"no marker", R"SH(cp "$sample" "$folder/plain.mp3")SH", "plain.mp3", {}},
        {"nothing produced", "exit 0", nullptr, QStringLiteral("The audio engine finished without producing an MP3.")},
        {"live video", R"SH(echo "[download] Live does not pass filter (!is_live & !is_upcoming), skipping ..")SH",
         nullptr,
         QStringLiteral("This video is live or has not started yet. Choose a finished video to download its audio.")},
        {"bot check", R"SH(echo "ERROR: [youtube] x: Sign in to confirm you're not a bot" >&2; exit 1)SH", nullptr,
         cookieMessage},
        {"no JavaScript runtime",
         R"SH(echo "WARNING: [youtube] No supported JavaScript runtime could be found" >&2; echo "ERROR: x" >&2; exit 1)SH",
         nullptr,
         QStringLiteral("The bundled Deno runtime could not solve YouTube's playback challenge. Reinstall Cratewise "
                        "to restore its audio tools.")},
        {"error lines of both outputs, standard error first",
         R"SH(echo "ERROR: out" ; echo "ERROR: err1" >&2; echo "ERROR: err2" >&2; echo "ERROR: err3" >&2; exit 1)SH",
         nullptr, QStringLiteral("ERROR: err2 ERROR: err3 ERROR: out")},
        {"silent failure", "exit 2", nullptr, QStringLiteral("The audio engine could not prepare this track.")},
        {"killed by a signal", R"SH(echo "ERROR: boom" >&2; kill -KILL $$)SH", nullptr, QStringLiteral("ERROR: boom")},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString videoID = QStringLiteral("case%1").arg(++n, 7, 10, QLatin1Char('0'));
        tool.setScenario(QString::fromUtf8(c.scenario));
        const RunOutcome outcome = runTool(tool.installation(), videoID);
        const QString folder = videoFolder(videoID);
        if (c.expectedFile) {
            ASSERT_TRUE(outcome.result.ok()) << c.name << ": " << qPrintable(outcome.result.error().errorDescription());
            EXPECT_EQ(outcome.result.value(), folder + u'/' + QString::fromUtf8(c.expectedFile)) << c.name;
            EXPECT_EQ(outcome.progress.value(outcome.progress.size() - 1), AudioToolRun::kFinishedFraction) << c.name;
        } else {
            ASSERT_FALSE(outcome.result.ok()) << c.name;
            EXPECT_EQ(outcome.result.error().errorDescription(), c.expectedError) << c.name;
        }
        EXPECT_EQ(hiddenFiles(folder), QStringList()) << c.name << ": capture files are removed";
    }
    EXPECT_EQ(tool.runs().size(), n);
}

TEST(AudioToolRun, ReusesAPlayableFileWithoutRunningTheTool)
{
    FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    const QString videoID = QStringLiteral("Ab3_x-9QrZk");
    ASSERT_TRUE(makeTone(videoFolder(videoID) + QStringLiteral("/Cached.mp3")));
    const RunOutcome outcome = runTool(tool.installation(), videoID);
    ASSERT_TRUE(outcome.result.ok());
    EXPECT_EQ(outcome.result.value(), videoFolder(videoID) + QStringLiteral("/Cached.mp3"));
    EXPECT_EQ(outcome.progress, QList<double>());
    EXPECT_EQ(tool.runs(), QStringList());
}

TEST(AudioToolRun, ProgressCountsOnlyCompleteLinesAndRises)
{
    FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    tool.setScenario(QStringLiteral(R"SH(progress 5.0; gate a
printf 'CRATEWISE_PROGRESS: 42.'; gate b
printf '7%%\n'; gate c
progress 42.9; progress 100
cp "$sample" "$folder/Song.mp3"; echo "CRATEWISE_OUTPUT:$folder/Song.mp3"
)SH"));
    const QString videoID = QStringLiteral("Ab3_x-9QrZk");
    AudioToolRun run(videoID, tool.installation());
    QList<double> progress;
    auto task = run.download([&progress](double value) { progress.append(value); });

    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.isEmpty(); }, kWaitMs));
    tool.openGate(videoID, QStringLiteral("a"));
    QTest::qWait(1200); // the reader sees the half-written line meanwhile
    tool.openGate(videoID, QStringLiteral("b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.size() == 2; }, kWaitMs));
    tool.openGate(videoID, QStringLiteral("c"));
    const AudioResult<QString> result = await(std::move(task));
    ASSERT_TRUE(result.ok());

    ASSERT_EQ(progress.size(), 4) << "0.046, 0.39284, then 0.92 and 0.96";
    EXPECT_NEAR(progress[0], 0.046, 1e-9);
    EXPECT_NEAR(progress[1], 0.39284, 1e-9);
    EXPECT_NEAR(progress[2], 0.92, 1e-9);
    EXPECT_EQ(progress[3], 0.96);
}

TEST(AudioToolRun, ChildRunsInTheBackgroundWithTheToolsEnvironment)
{
    FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    tool.setScenario(QStringLiteral(R"SH(cp "$sample" "$folder/Song.mp3")SH"));
    const QString first = QStringLiteral("Ab3_x-9QrZk");
    const QString second = QStringLiteral("Zz9_y-8PqRs");
    ASSERT_TRUE(runTool(tool.installation(), first).result.ok());
    ASSERT_TRUE(runTool(tool.installation(), second).result.ok());

    const QStringList process = tool.processInfo(first);
    ASSERT_EQ(process.size(), 4);
    EXPECT_EQ(process[1], QStringLiteral("10")) << "nice";
    EXPECT_EQ(process[2], QStringLiteral("idle")) << "I/O class";
    EXPECT_EQ(process[3], process[0]) << "leads its own process group";

    const QString root = *AudioCache::cacheRoot();
    EXPECT_EQ(tool.environment(first, QStringLiteral("DENO_DIR")), root + QStringLiteral("/Runtime/Deno"));
    EXPECT_EQ(tool.environment(first, QStringLiteral("XDG_CACHE_HOME")), root + QStringLiteral("/Runtime"));
    EXPECT_EQ(tool.environment(first, QStringLiteral("PATH")), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    EXPECT_EQ(tool.environment(first, QStringLiteral("HOME")), QDir::homePath()) << "the rest is the app's own";
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Runtime")).isDir());

    // 2023.03.04 knows neither --progress-delta nor --js-runtimes; it was asked once.
    const QStringList arguments = tool.arguments(first);
    EXPECT_EQ(arguments.size(), 37);
    EXPECT_FALSE(arguments.contains(QStringLiteral("--progress-delta")));
    EXPECT_FALSE(arguments.contains(QStringLiteral("--js-runtimes")));
    EXPECT_EQ(arguments.last(), QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk"));
    EXPECT_EQ(tool.versionCalls(), 1);

    FakeTool current;
    ASSERT_TRUE(current.isValid());
    current.setVersion(QStringLiteral("2025.11.12"));
    current.setScenario(QStringLiteral(R"SH(cp "$sample" "$folder/Song.mp3")SH"));
    ASSERT_TRUE(runTool(current.installation(), QStringLiteral("Cc7_z-6MnOp")).result.ok());
    const QStringList full = current.arguments(QStringLiteral("Cc7_z-6MnOp"));
    EXPECT_EQ(full.size(), 41);
    EXPECT_TRUE(full.contains(QStringLiteral("deno:") + current.folder() + QStringLiteral("/deno-x86_64")));
}

TEST(AudioToolRun, CookiesGoToAPrivateCopyPerRun)
{
    FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    const QString cookies = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                            + QStringLiteral("/Cratewise/youtube-cookies.txt");
    const QByteArray content = "# Netscape HTTP Cookie File\n.youtube.com\tTRUE\t/\tTRUE\t0\tSID\tsecret\n";
    ASSERT_TRUE(writeFile(cookies, content));
    tool.setScenario(QStringLiteral(R"SH(prev=""; for a in "$@"; do [ "$prev" = --cookies ] && c="$a"; prev="$a"; done
stat -c '%a' "$c" "$(dirname "$c")" | tr '\n' ' ' > "$here/cookie-modes"
cp "$c" "$here/cookie-seen"; echo "rewritten" >> "$c"
cp "$sample" "$folder/Song.mp3")SH"));
    const QString videoID = QStringLiteral("Ab3_x-9QrZk");
    ASSERT_TRUE(runTool(tool.installation(), videoID).result.ok());

    const QStringList arguments = tool.arguments(videoID);
    ASSERT_EQ(arguments.size(), 39);
    EXPECT_EQ(arguments[36], QStringLiteral("--cookies"));
    const QString copy = arguments[37];
    EXPECT_NE(copy, cookies);
    EXPECT_EQ(QString::fromUtf8(readFile(tool.folder() + QStringLiteral("/cookie-modes"))).simplified(),
              QStringLiteral("600 700"));
    EXPECT_EQ(readFile(tool.folder() + QStringLiteral("/cookie-seen")), content);
    EXPECT_FALSE(QFileInfo::exists(copy)) << "the copy goes with the run";
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).absolutePath()));
    EXPECT_EQ(readFile(cookies), content) << "the user's file is never written";
}

TEST(AudioToolRun, CancelStopsTheToolAndItsChildren)
{
    FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    tool.setScenario(QStringLiteral(R"SH(sleep 60 & echo $! > "$here/child"; wait)SH"));
    const QString videoID = QStringLiteral("Ab3_x-9QrZk");
    AudioToolRun run(videoID, tool.installation());
    auto task = run.download({});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !readFile(tool.folder() + QStringLiteral("/child")).isEmpty(); }, kWaitMs));
    const qint64 child = readFile(tool.folder() + QStringLiteral("/child")).trimmed().toLongLong();
    const qint64 toolProcess = tool.processInfo(videoID).value(0).toLongLong();
    ASSERT_GT(child, 0);
    ASSERT_FALSE(processGone(child));

    run.cancel();
    const AudioResult<QString> result = await(std::move(task));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), AudioEngineError::Kind::Cancelled);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(child) && processGone(toolProcess); }, kWaitMs));
    EXPECT_EQ(hiddenFiles(videoFolder(videoID)), QStringList());
}

TEST(AudioToolRun, LaunchFailureIsAProcessFailure)
{
    FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    tool.breakLaunch();
    const QString videoID = QStringLiteral("Ab3_x-9QrZk");
    const RunOutcome outcome = runTool(tool.installation(), videoID);
    ASSERT_FALSE(outcome.result.ok());
    EXPECT_EQ(outcome.result.error().kind(), AudioEngineError::Kind::ProcessFailed);
    EXPECT_FALSE(outcome.result.error().message().trimmed().isEmpty());
    EXPECT_EQ(outcome.progress, QList<double>());
    EXPECT_EQ(hiddenFiles(videoFolder(videoID)), QStringList());
}

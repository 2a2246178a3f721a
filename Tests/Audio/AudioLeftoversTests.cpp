#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Audio/AudioCache.h"
#include "Audio/AudioDownloadCoordinator.h"
#include "AudioFixtures.h"
#include "Support/Await.h"

using namespace AudioFixtures;

namespace {

constexpr int kWaitMs = 30'000;
const QString kID = QStringLiteral("Ab3_x-9QrZk");
const QByteArray kCookies = "# Netscape HTTP Cookie File\n.youtube.com\tTRUE\t/\tTRUE\t0\tSID\tsecret\n";

// Writes half of the sample under its final name, as a converter cut short does.
constexpr char kHalfWritten[] = R"SH(head -c $(( $(stat -c %s "$sample") / 2 )) "$sample" > "$folder/Song.mp3"
touch "$here/half-written-$id"
)SH";
constexpr char kGood[] = R"SH(cp "$sample" "$folder/Song.mp3"; echo "CRATEWISE_OUTPUT:$folder/Song.mp3")SH";

bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kWaitMs);
}

QString videoFolder(const QString &videoID)
{
    return *AudioCache::videoFolder(videoID);
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Every file under `folder` with its bytes.
QHash<QString, QByteArray> snapshot(const QString &folder)
{
    QHash<QString, QByteArray> files;
    for (const QString &name : entries(folder))
        files.insert(name, readFile(folder + u'/' + name));
    return files;
}

QString cookieCopyOf(const FakeTool &tool, const QString &videoID)
{
    const QStringList arguments = tool.arguments(videoID);
    return arguments.value(arguments.indexOf(QStringLiteral("--cookies")) + 1);
}

// Bytes the process has allocated and not freed (resident size would count
// AddressSanitizer's quarantine of freed memory too).
qint64 liveHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

class LeftoversTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tool.isValid());
        const QString cookies = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                + QStringLiteral("/Cratewise/youtube-cookies.txt");
        ASSERT_TRUE(writeFile(cookies, kCookies));
    }

    QCoro::Task<AudioResult<QString>> request(AudioDownloadCoordinator &coordinator, const QString &videoID)
    {
        return coordinator.prepare(videoID, true, m_tool.installation(), {});
    }

    FakeTool m_tool;
};

} // namespace

// A run that fails or is killed mid-conversion leaves no MP3 under a ready
// name, no working file and no cookie copy; the next request runs the tool again.
TEST_F(LeftoversTest, FailedOrKilledRunLeavesNothingAndRunsAgain)
{
    struct Case {
        const char *name;
        const char *ending;
    };
    const Case cases[] = {
        {"fails mid-conversion", R"SH(echo "ERROR: Postprocessing: Conversion failed!" >&2; exit 1)SH"},
        {"killed mid-conversion", "kill -KILL $$"},
    };
    AudioDownloadCoordinator coordinator;
    int n = 0;
    for (const Case &c : cases) {
        const QString videoID = QStringLiteral("case%1").arg(++n, 7, 10, QLatin1Char('0'));
        m_tool.setScenario(QString::fromUtf8(kHalfWritten) + QString::fromUtf8(c.ending));
        const AudioResult<QString> failed = await(request(coordinator, videoID));
        ASSERT_FALSE(failed.ok()) << c.name;
        EXPECT_EQ(failed.error().kind(), AudioEngineError::Kind::ProcessFailed) << c.name;
        EXPECT_EQ(entries(videoFolder(videoID)), QStringList()) << c.name;
        const QString cookieCopy = cookieCopyOf(m_tool, videoID);
        ASSERT_FALSE(cookieCopy.isEmpty()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(cookieCopy).absolutePath())) << c.name;
        EXPECT_EQ(AudioCache::findPlayableCachedAudio(videoID), std::nullopt) << c.name;

        m_tool.setScenario(QString::fromUtf8(kGood));
        const AudioResult<QString> again = await(request(coordinator, videoID));
        ASSERT_TRUE(again.ok()) << c.name;
        EXPECT_EQ(again.value(), videoFolder(videoID) + QStringLiteral("/Song.mp3")) << c.name;
        EXPECT_EQ(entries(videoFolder(videoID)), QStringList{QStringLiteral("Song.mp3")}) << c.name;
    }
    EXPECT_EQ(m_tool.runs().size(), 4) << "each video ran twice";
}

// The application quits during a download: its coordinator goes, and with it
// the tool, the working files and the cookie copy.
TEST_F(LeftoversTest, DestroyingTheCoordinatorMidRunLeavesNothing)
{
    m_tool.setScenario(QString::fromUtf8(kHalfWritten)
                       + QStringLiteral("sleep 60 & echo $! > \"$here/child\"; wait\n"));
    auto *coordinator = new AudioDownloadCoordinator;
    auto running = request(*coordinator, kID);
    ASSERT_TRUE(waitUntil([&] { return !readFile(m_tool.folder() + QStringLiteral("/child")).isEmpty(); }));
    const qint64 toolProcess = m_tool.processInfo(kID).value(0).toLongLong();
    const qint64 child = readFile(m_tool.folder() + QStringLiteral("/child")).trimmed().toLongLong();
    ASSERT_GT(child, 0);
    const QString cookieCopy = cookieCopyOf(m_tool, kID);
    ASSERT_TRUE(QFileInfo::exists(cookieCopy));

    delete coordinator;
    EXPECT_TRUE(processGone(toolProcess));
    EXPECT_TRUE(waitUntil([&] { return processGone(child); }));
    EXPECT_EQ(entries(videoFolder(kID)), QStringList());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(cookieCopy).absolutePath()));
    const AudioResult<QString> result = await(std::move(running));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), AudioEngineError::Kind::Cancelled);
}

// A process killed mid-download (SIGKILL, as by a crash or a forced logout)
// takes its tool and the tool's own child along; the next start removes at
// once what the run left (staging folder, capture files, cookie copy) and
// runs the video once, cleanly.
TEST_F(LeftoversTest, KilledProcessTakesItsToolsAlongAndTheNextStartCleansUp)
{
    const QString runner =
        qEnvironmentVariable("CRATEWISE_BUILD_DIR") + QStringLiteral("/bin/cratewise_download_runner");
    m_tool.setScenario(QString::fromUtf8(kHalfWritten)
                       + QStringLiteral("sleep 60 & echo $! > \"$here/child\"; wait\n"));
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(runner, {m_tool.folder(), kID});
    ASSERT_TRUE(waitUntil([&] { return !readFile(m_tool.folder() + QStringLiteral("/child")).isEmpty(); }));
    const qint64 toolProcess = m_tool.processInfo(kID).value(0).toLongLong();
    const qint64 child = readFile(m_tool.folder() + QStringLiteral("/child")).trimmed().toLongLong();
    ASSERT_GT(toolProcess, 0);
    ASSERT_GT(child, 0);
    const QString cookieFolder = QFileInfo(cookieCopyOf(m_tool, kID)).absolutePath();
    ASSERT_TRUE(QFileInfo::exists(cookieFolder));
    ASSERT_GE(hiddenFiles(videoFolder(kID)).size(), 3) << "the run's staging folder and capture files";

    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(toolProcess) && processGone(child); }, 10000))
        << "the tool or its child outlived the process that started it";

    m_tool.setScenario(QString::fromUtf8(kGood));
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(runner, {m_tool.folder(), kID});
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.readAllStandardOutput().trimmed(), "done");
    EXPECT_EQ(entries(videoFolder(kID)), QStringList{QStringLiteral("Song.mp3")});
    EXPECT_FALSE(QFileInfo::exists(cookieFolder));
    EXPECT_EQ(m_tool.runs(), (QStringList{kID, kID})) << "one run per start";
}

// What an ended process left behind goes before the first run, however
// young; what a live owner holds, and every finished MP3, stays.
TEST_F(LeftoversTest, FirstRequestSweepsAwayWhatEndedProcessesLeft)
{
    const QString folder = videoFolder(QStringLiteral("Zz9_y-8PqRs"));
    ASSERT_TRUE(makeTone(folder + QStringLiteral("/Kept.mp3")));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/.DEAD.staging/Song.mp3"), "half"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/.DEAD.stdout"), "out"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/.DEAD.stderr"), "err"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/.LIVE.staging")));
    const int live = ::open(QFile::encodeName(folder + QStringLiteral("/.LIVE.staging")).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);
    QTemporaryDir outside;
    ASSERT_TRUE(writeFile(outside.filePath(QStringLiteral("mine.txt")), "mine"));
    ASSERT_TRUE(QFile::link(outside.path(), folder + QStringLiteral("/.LINK.staging")));

    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString cookieBase = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    const QString deadCookies = cookieBase + QStringLiteral("/cratewise-cookies-DEAD") + QString::number(::getpid());
    ASSERT_TRUE(writeFile(deadCookies + QStringLiteral("/cookies.txt"), kCookies));
    // Made a moment ago, yet nobody holds it: its process is gone.
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/.FRESH.stdout"), "out"));

    m_tool.setScenario(QString::fromUtf8(kGood));
    AudioDownloadCoordinator coordinator;
    ASSERT_TRUE(await(request(coordinator, kID)).ok());

    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral(".LINK.staging"), QStringLiteral(".LIVE.staging"),
                                            QStringLiteral("Kept.mp3")}));
    EXPECT_EQ(snapshot(outside.path()).value(QStringLiteral("mine.txt")), "mine") << "a link is never followed";
    EXPECT_FALSE(QFileInfo::exists(deadCookies));
    ::close(live);
}

// Tools that hang, plant links or flood their output: the slot is freed,
// nothing outside the cache changes.
TEST_F(LeftoversTest, HostileToolsNeitherHoldASlotNorReachOutsideTheCache)
{
    QTemporaryDir outside;
    ASSERT_TRUE(makeTone(outside.filePath(QStringLiteral("victim.mp3"))));
    const QHash<QString, QByteArray> before = snapshot(outside.path());
    const QString planted = QStringLiteral("OUTSIDE='%1'\n").arg(outside.path());
    struct Case {
        const char *name;
        const char *scenario;
        QString expectedError;
    };
    const QString stalled =
        QStringLiteral("The download tool stopped responding, so its download was ended. Try again.");
    const QString missing = QStringLiteral("The audio engine finished without producing an MP3.");
    const Case cases[] = {
        {"hangs without a word", "sleep 600", stalled},
        {"staging folder swapped for a link",
         R"SH(mv "$folder" "$folder.moved"; ln -s "$OUTSIDE" "$folder"; cp "$sample" "$OUTSIDE/new.mp3"
echo "CRATEWISE_OUTPUT:$folder/victim.mp3")SH",
         missing},
        {"a linked folder inside the staging folder",
         R"SH(ln -s "$OUTSIDE" "$folder/sub"; echo "CRATEWISE_OUTPUT:$folder/sub/victim.mp3")SH", missing},
        {"an MP3 that is a link to a file outside",
         R"SH(ln -s "$OUTSIDE/victim.mp3" "$folder/Song.mp3"; echo "CRATEWISE_OUTPUT:$folder/Song.mp3")SH", missing},
        {"the video folder swapped for a link",
         R"SH(v="$(dirname "$folder")"; mv "$v" "$v.moved"; ln -s "$OUTSIDE" "$v"
cp "$sample" "$v.moved/$(basename "$folder")/Song.mp3"; echo "CRATEWISE_OUTPUT:$folder/Song.mp3")SH",
         missing},
    };
    AudioDownloadCoordinator coordinator;
    // Long enough for a slow machine to start the fake tool.
    coordinator.setStallTimeout(std::chrono::seconds(5));
    int n = 0;
    for (const Case &c : cases) {
        const QString videoID = QStringLiteral("host%1").arg(++n, 7, 10, QLatin1Char('0'));
        m_tool.setScenario(planted + QString::fromUtf8(c.scenario));
        const AudioResult<QString> result = await(request(coordinator, videoID));
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().errorDescription(), c.expectedError) << c.name;
        EXPECT_EQ(coordinator.runningDownloads(), 0) << c.name;
        QFile::remove(outside.filePath(QStringLiteral("new.mp3"))); // the tool's own doing
        EXPECT_EQ(snapshot(outside.path()), before) << c.name;
        EXPECT_EQ(AudioCache::findPlayableCachedAudio(videoID), std::nullopt) << c.name;
    }
}

TEST_F(LeftoversTest, OutputIsReadInPiecesSoAFloodKeepsMemoryFlat)
{
    m_tool.setScenario(QStringLiteral(R"SH(yes 'CRATEWISE_PROGRESS: 50.0%' | head -c 100000000
head -c 100000000 /dev/zero | tr '\0' x
echo; head -c 1000000 /dev/zero | tr '\0' e >&2
cp "$sample" "$folder/Song.mp3"; echo "CRATEWISE_OUTPUT:$folder/Song.mp3"
)SH"));
    AudioDownloadCoordinator coordinator;
    QList<double> progress;
    const qint64 before = liveHeapBytes();
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak = std::max(peak, liveHeapBytes()); });
    sampler.start(5);
    const AudioResult<QString> result = await(
        coordinator.prepare(kID, true, m_tool.installation(), [&progress](double value) { progress.append(value); }));
    sampler.stop();
    ASSERT_TRUE(result.ok()) << qPrintable(result.error().errorDescription());
    EXPECT_EQ(result.value(), videoFolder(kID) + QStringLiteral("/Song.mp3"));
    EXPECT_TRUE(progress.contains(0.46));
    // 200 MB of output; reading it whole took several times that.
    EXPECT_LT(peak - before, 16 * 1024 * 1024);
    EXPECT_EQ(entries(videoFolder(kID)), QStringList{QStringLiteral("Song.mp3")});
}

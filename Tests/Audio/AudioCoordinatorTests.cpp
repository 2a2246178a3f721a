/*
 * Drives the shared download coordinator with a fake tool whose runs stop at a gate, so that a
 * test decides when a download ends. A test sends its requests, waits until the tool has started
 * or the queue shows the ID, opens gates, then awaits the tasks and checks results, run order and
 * slot counts. The coordinator is one object for the whole process and outlives each test, so
 * downloads left unfinished would take slots from the next test; this is why gates are opened and
 * tasks awaited before a test ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QTest>

#include "Audio/AudioCache.h"
#include "Audio/AudioDownloadCoordinator.h"
#include "AudioFixtures.h"
#include "Support/Await.h"

using namespace AudioFixtures;

namespace {

// The longest a single wait may take, in milliseconds. It is no delay: a wait returns as soon as
// its condition holds.
constexpr int kWaitMs = 30'000;

// Every run waits at its gate, then produces "Song <id>.mp3".
constexpr char kGatedScenario[] = R"SH(gate
cp "$sample" "$folder/Song $id.mp3"; echo "CRATEWISE_OUTPUT:$folder/Song $id.mp3"
)SH";

// Pairs a fake tool made anew for each test with the coordinator that all tests share. Only the
// tool's folder and run list start empty; the coordinator is as the previous test left it.
class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tool.isValid());
        m_tool.setScenario(QString::fromUtf8(kGatedScenario));
    }

    // Hands back the task without awaiting it, so that several requests can be open at once. The
    // list is captured as a raw pointer and is written to while the download runs, so it has to
    // outlive the task.
    QCoro::Task<AudioResult<QString>> request(const QString &videoID, bool urgent = false,
                                              QList<double> *progress = nullptr,
                                              DownloadOwner owner = DownloadOwner::account)
    {
        return m_coordinator.prepare(
            videoID, urgent, m_tool.installation(),
            [progress](double value) {
                if (progress)
                    progress->append(value);
            },
            owner);
    }

    // Keeps the Qt event loop turning between checks, so timers, process signals and resumed
    // coroutines get their turn on this thread. Returns false when the time is up.
    bool waitUntil(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, kWaitMs); }

    // Must match the name that the gated scenario's cp line writes: for A the path ends in "/Song
    // aaaaaaaaaaa.mp3". The folder is dereferenced unchecked, so the ID has to be one that
    // videoFolder accepts.
    QString expectedFile(const QString &videoID) const
    {
        return *AudioCache::videoFolder(videoID) + QStringLiteral("/Song ") + videoID + QStringLiteral(".mp3");
    }

    FakeTool m_tool;
    AudioDownloadCoordinator &m_coordinator = AudioDownloadCoordinator::shared();
};

// Each ID has eleven characters, the length of a YouTube video ID. One letter per ID keeps the
// expected run orders below easy to read.
const QString A = QStringLiteral("aaaaaaaaaaa");
const QString B = QStringLiteral("bbbbbbbbbbb");
const QString C = QStringLiteral("ccccccccccc");
const QString D = QStringLiteral("ddddddddddd");
const QString E = QStringLiteral("eeeeeeeeeee");

} // namespace

TEST_F(CoordinatorTest, TwoRunAtOnceAndTheThirdWaitsForASlot)
{
    auto a = request(A);
    // Waiting for each start before the next request pins the order that runs() is compared with
    // at the end.
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(A); }));
    auto b = request(B);
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(B); }));
    auto c = request(C);
    ASSERT_TRUE(waitUntil([&] { return m_coordinator.waitingVideoIDs() == QStringList{C}; }));
    // Both slots are held by runs stopped at their gates, so this count cannot change until a gate
    // opens.
    EXPECT_EQ(m_coordinator.runningDownloads(), 2);
    EXPECT_FALSE(m_tool.started(C));

    m_tool.openGate(A);
    EXPECT_EQ(await(std::move(a)).value(), expectedFile(A));
    // C gets going although its gate is still shut: the gate holds back the end of a run, not its
    // start.
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(C); }));
    EXPECT_EQ(m_coordinator.runningDownloads(), 2) << "the slot was handed over";

    m_tool.openGate(B);
    m_tool.openGate(C);
    EXPECT_EQ(await(std::move(b)).value(), expectedFile(B));
    EXPECT_EQ(await(std::move(c)).value(), expectedFile(C));
    EXPECT_EQ(m_coordinator.runningDownloads(), 0);
    EXPECT_EQ(m_tool.runs(), (QStringList{A, B, C}));
}

// A and B fill the slots while C, D and E queue up, D urgent from the start and E made urgent
// later. Freed slots go to D, then E, then C, although C has waited longest.
TEST_F(CoordinatorTest, UrgentWaitersGetTheNextSlotInQueueOrder)
{
    // If this call were remembered, C would count as urgent once it queued and, standing first,
    // would take A's slot ahead of D.
    m_coordinator.prioritize(C); // not in flight: leaves no mark
    auto a = request(A);
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(A); }));
    auto b = request(B);
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(B); }));
    // One at a time, so that the queue order is known.
    auto c = request(C);
    ASSERT_TRUE(waitUntil([&] { return m_coordinator.waitingVideoIDs() == QStringList{C}; }));
    auto d = request(D, true);
    // An urgent request still joins the end of the list. Urgency changes who is picked when a slot
    // frees, not the order shown here.
    ASSERT_TRUE(waitUntil([&] { return m_coordinator.waitingVideoIDs() == (QStringList{C, D}); }));
    auto e = request(E);
    ASSERT_TRUE(waitUntil([&] { return m_coordinator.waitingVideoIDs() == (QStringList{C, D, E}); }));
    m_coordinator.prioritize(E); // urgent after it began to wait

    m_tool.openGate(A);
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(D); }));
    EXPECT_EQ(m_coordinator.waitingVideoIDs(), (QStringList{C, E}));

    // B is still held at its gate, so the slot D gives up is the only one that E can take.
    m_tool.openGate(D);
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(E); }));
    EXPECT_EQ(m_coordinator.waitingVideoIDs(), QStringList{C});

    // E is already running and C waits for whichever of B and E ends first. C is the last one in
    // the queue, so the run order stays fixed even with the three gates opened together.
    for (const QString &id : {B, C, E})
        m_tool.openGate(id);
    for (auto *task : {&a, &b, &c, &d, &e})
        EXPECT_TRUE(await(std::move(*task)).ok());
    EXPECT_EQ(m_tool.runs(), (QStringList{A, B, D, E, C}));
}

TEST_F(CoordinatorTest, RequestersOfOneVideoShareOneRun)
{
    m_tool.setScenario(QStringLiteral("progress 50\n") + QString::fromUtf8(kGatedScenario));
    // Declared before the tasks, so the lists are destroyed after them and the callbacks' pointers
    // stay valid. Index 5 is kept for the late requester.
    QList<double> progress[6];
    std::vector<QCoro::Task<AudioResult<QString>>> tasks;
    // The fourth request is urgent. It has to join the run like the others, not start one of its
    // own.
    for (int i = 0; i < 5; ++i)
        tasks.push_back(request(A, i == 3, &progress[i]));
    ASSERT_TRUE(waitUntil([&] { return progress[0].size() >= 2; }));
    // The tool reports 50 percent and 0.46 is published, so the value is not the bare percentage.
    // The leading 0 comes before any report by the tool.
    EXPECT_EQ(progress[0], (QList<double>{0, 0.46}));

    // A late requester starts from the last published value.
    tasks.push_back(request(A, false, &progress[5]));
    ASSERT_TRUE(waitUntil([&] { return !progress[5].isEmpty(); }));
    EXPECT_EQ(progress[5].first(), 0.46);

    m_tool.openGate(A);
    for (auto &task : tasks)
        EXPECT_EQ(await(std::move(task)).value(), expectedFile(A));
    EXPECT_EQ(m_tool.runs(), QStringList{A}) << "one run for six requesters";
    // This holds for the late list as well: it begins at 0.46 instead of 0, may not fall back, and
    // closes with 1.0.
    for (const QList<double> &values : progress) {
        EXPECT_EQ(values.last(), 1.0);
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    }
    EXPECT_FALSE(m_coordinator.isInFlight(A));
}

TEST_F(CoordinatorTest, FailureReachesEveryRequesterAndTheNextRequestStartsAfresh)
{
    // The marker file lets only the first run fail. A second run finds it, skips the branch and
    // goes on to the gated scenario, so one script covers both the failure and the retry.
    m_tool.setScenario(QStringLiteral(R"SH(progress 50
if [ ! -e "$here/failed-once" ]; then touch "$here/failed-once"; gate; echo "ERROR: boom" >&2; exit 1; fi
)SH") + QString::fromUtf8(kGatedScenario));
    QList<double> progress[3];
    std::vector<QCoro::Task<AudioResult<QString>>> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(request(A, false, &progress[i]));
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(A); }));
    m_tool.openGate(A);
    // Each requester awaits its own task and gets the tool's error line as its message, not a
    // general text.
    for (auto &task : tasks) {
        const AudioResult<QString> result = await(std::move(task));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorDescription(), QStringLiteral("ERROR: boom"));
    }
    // 1.0 stands for a finished file, so a failed run may not publish it.
    for (const QList<double> &values : progress)
        EXPECT_FALSE(values.contains(1.0));
    EXPECT_FALSE(m_coordinator.isInFlight(A));

    QList<double> again;
    auto retry = request(A, false, &again);
    // No gate is opened here: the one for A has been open since the first run, so the second
    // passes straight through.
    EXPECT_EQ(await(std::move(retry)).value(), expectedFile(A));
    EXPECT_EQ(again.first(), 0) << "a fresh start, not the failed run's progress";
    EXPECT_EQ(m_tool.runs(), (QStringList{A, A}));
}

// Calls prepare() directly, since request() always passes an installation. With none, the cache is
// the only source of audio.
TEST_F(CoordinatorTest, WithoutToolsCachedAudioStillComesBack)
{
    ASSERT_TRUE(makeTone(*AudioCache::videoFolder(A) + QStringLiteral("/Cached.mp3")));
    QList<double> progress;
    const AudioResult<QString> cached =
        await(m_coordinator.prepare(A, true, std::nullopt, [&progress](double value) { progress.append(value); }));
    ASSERT_TRUE(cached.ok());
    EXPECT_EQ(cached.value(), *AudioCache::videoFolder(A) + QStringLiteral("/Cached.mp3"));
    // A cache hit reports a single 1.0, with no 0 before it, because no download begins.
    EXPECT_EQ(progress, QList<double>{1.0});
    EXPECT_EQ(m_coordinator.runningDownloads(), 0);

    // The progress callback is empty here too, so the coordinator has to cope with having nobody
    // to report to.
    const AudioResult<QString> missing = await(m_coordinator.prepare(B, true, std::nullopt, {}));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), AudioEngineError::Kind::InstallationNotFound);
    // A request that fails for want of tools must not leave an entry behind, or later requests for
    // B would join something that never runs.
    EXPECT_FALSE(m_coordinator.isInFlight(B));
}

// A sign-out ends the account's downloads, running and queued, at once; what
// a DJ download waits for goes on, even when the account asked for it too,
// and the slots go to what is left. A later request starts afresh.
TEST_F(CoordinatorTest, ASignOutEndsTheAccountsDownloadsAndKeepsTheDJs)
{
    constexpr auto dj = DownloadOwner::dj;
    auto a = request(A);
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(A); }));
    // B is wanted by both owners: the DJ's request starts it and the account's joins it two steps
    // further on. That makes it the one download that the account asked for and that must survive.
    auto b = request(B, false, nullptr, dj);
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(B); }));
    auto bForTheAccount = request(B);
    auto c = request(C);
    ASSERT_TRUE(waitUntil([&] { return m_coordinator.waitingVideoIDs() == QStringList{C}; }));
    auto d = request(D, false, nullptr, dj);
    ASSERT_TRUE(waitUntil([&] { return m_coordinator.waitingVideoIDs() == (QStringList{C, D}); }));
    // E is urgent, so if it stayed in the queue it would take A's slot before D. That D starts
    // below therefore also shows that E is gone.
    auto e = request(E, true);
    ASSERT_TRUE(waitUntil([&] { return m_coordinator.waitingVideoIDs() == (QStringList{C, D, E}); }));
    // The process ID is read while A still runs, to look for the process after the cancel. A
    // missing entry converts to 0, which the next check refuses.
    const qint64 toolOfA = m_tool.processInfo(A).value(0).toLongLong();
    ASSERT_GT(toolOfA, 0);

    m_coordinator.cancelAccountDownloads();
    // Checked with no wait in between: the coordinator's own records have to be right when the
    // call returns, even if the process takes longer to go.
    EXPECT_FALSE(m_coordinator.isInFlight(A));
    EXPECT_FALSE(m_coordinator.isInFlight(C));
    EXPECT_TRUE(m_coordinator.isInFlight(B));
    EXPECT_EQ(m_coordinator.waitingVideoIDs(), QStringList{D});
    // No gate was opened for these three, so the cancel itself has to complete their tasks;
    // otherwise the awaits would not return.
    for (auto *task : {&a, &c, &e})
        EXPECT_EQ(await(std::move(*task)).error().kind(), AudioEngineError::Kind::Cancelled);
    ASSERT_TRUE(waitUntil([&] { return processGone(toolOfA); })) << "the tool of A still runs";
    // A's slot went to the DJ's download that waited.
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(D); }));
    // The two are B, which never stopped, and D in the slot that A had.
    EXPECT_EQ(m_coordinator.runningDownloads(), 2);

    m_tool.openGate(B);
    m_tool.openGate(D);
    EXPECT_EQ(await(std::move(b)).value(), expectedFile(B));
    // The account's request for B had joined the DJ's run and still gets the file, so the sign-out
    // did not cut it off from a download that goes on.
    EXPECT_EQ(await(std::move(bForTheAccount)).value(), expectedFile(B));
    EXPECT_EQ(await(std::move(d)).value(), expectedFile(D));
    EXPECT_EQ(m_coordinator.runningDownloads(), 0);
    EXPECT_EQ(m_tool.runs(), (QStringList{A, B, D})) << "C and E never started";

    QList<double> again;
    auto afresh = request(A, false, &again);
    // Counts the runs, A, B and D before and now A again, because A had already started once
    // before the sign-out.
    ASSERT_TRUE(waitUntil([&] { return m_tool.runs().size() == 4; }));
    m_tool.openGate(A);
    EXPECT_EQ(await(std::move(afresh)).value(), expectedFile(A));
    EXPECT_EQ(again.first(), 0);
    EXPECT_EQ(m_coordinator.runningDownloads(), 0);
}

/*
 * Tests the engine that turns a queue card into a cached MP3 and a copy in Downloads, judged by
 * its statuses, its signals, the files on disk and the fake tool's run list. A call to prepare()
 * starts or joins the download of the card's video, the status moves from preparing to ready or
 * failed, and a video that becomes ready is copied under the card's title. Engines in one process
 * share downloads and cache, while each keeps its own statuses. Small shell scripts play the part
 * of good, slow, cut and failing downloads.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "Audio/AudioCache.h"
#include "Audio/AudioDownloadCoordinator.h"
#include "Audio/AudioNaming.h"
#include "Audio/AudioPreview.h"
#include "Audio/YouTubeAudioEngine.h"
#include "Console/QueueAudioControl.h"
#include "AudioFixtures.h"
#include "Support/Await.h"

using namespace AudioFixtures;

namespace {

constexpr int kWaitMs = 30'000;
const QString kID = QStringLiteral("Ab3_x-9QrZk");
// Compared word for word with both the status and the error, so the two must carry the same
// message.
const QString kInvalidText = QStringLiteral("This request does not contain a valid YouTube video ID.");

using Kind = AudioPreparationStatus::Kind;

// Every status the engine publishes for one video, in order.
class StatusRecorder {
public:
    // The signal names only the video, so the status is read back from the engine inside the
    // handler. Sender and context live on one thread, so the handler runs during the emit and no
    // status in between is lost. Changes to other videos are skipped.
    StatusRecorder(YouTubeAudioEngine &engine, const QString &videoID)
    {
        QObject::connect(&engine, &YouTubeAudioEngine::preparationStatusChanged, &m_context,
                         [&engine, videoID, this](const QString &changed) {
                             if (changed == videoID)
                                 statuses.append(engine.preparationStatuses().value(videoID));
                         });
    }
    QList<AudioPreparationStatus> statuses;

private:
    // Ends the connection when the recorder goes. Being declared after the list, it is destroyed
    // first, so the handler cannot write into a list that is already gone.
    QObject m_context;
};

QString downloads()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// Includes hidden entries, so a partial copy under a dot name would show up too, and sorts by name
// so that lists can be compared.
QStringList downloadsNames()
{
    return QDir(downloads()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Lets the event loop run while it polls; without that, a pending prepare() on this thread could
// not go forward. Returns false on timeout.
bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kWaitMs);
}

// Unless a test sets its own script, the tool reports 50 percent, stops at the gate and then
// delivers the sample named after the video ID. A test that does not care about the running phase
// opens the gate before it calls prepare().
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tool.isValid());
        m_tool.setScenario(QStringLiteral(R"SH(progress 50; gate
cp "$sample" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3"
)SH"));
    }

    FakeTool m_tool;
};

} // namespace

TEST_F(EngineTest, CardWithoutVideoIDGetsNoEntry)
{
    YouTubeAudioEngine engine(m_tool.folder());
    // The v parameter is well formed, but the host is not YouTube, so the card counts as having no
    // video ID.
    const QueueCard card = AudioFixtures::card(QStringLiteral("https://example.com/watch?v=Ab3_x-9QrZk"));
    // The failed status is given before anything was requested. It is worked out from the card on
    // the spot, which is how the status map can still be empty at the end.
    EXPECT_EQ(engine.preparationStatus(card), AudioPreparationStatus::failed(kInvalidText));
    const AudioResult<QString> prepared = await(engine.prepare(card, true));
    ASSERT_FALSE(prepared.ok());
    EXPECT_EQ(prepared.error().errorDescription(), kInvalidText);
    EXPECT_EQ(await(engine.cachedAudioURL(card)), std::nullopt);
    EXPECT_EQ(engine.downloadsCopyStatus(card), std::nullopt);
    EXPECT_EQ(await(engine.downloadsCopyURL(card)), std::nullopt);
    EXPECT_EQ(await(engine.ensureDownloadsCopy(card)).error().kind(), AudioEngineError::Kind::MissingOutput);
    EXPECT_TRUE(engine.preparationStatuses().isEmpty());

    // An ID too long for a folder name is refused before the cache is touched.
    QString marked;
    // Builds eleven letters, each with twelve combining accents. To a reader these are 11
    // characters, but in UTF-8 each group takes 1 + 12 * 2 = 25 bytes, 275 in all, and common
    // Linux file systems allow 255 bytes for a name.
    for (int i = 0; i < 11; ++i)
        marked += u'a' + QString(12, QChar(0x0301));
    const AudioResult<QString> tooLong = await(engine.prepare(AudioFixtures::card(marked), true));
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error().errorDescription(), kInvalidText);
    // Even the root folder must not exist: the refusal has to come before any folder is made.
    EXPECT_FALSE(QFileInfo::exists(*AudioCache::cacheRoot()));
    EXPECT_EQ(m_tool.runs(), QStringList());
}

TEST_F(EngineTest, PreparationRisesToReadyAndIsCopiedToDownloadsUnderTheTitle)
{
    YouTubeAudioEngine engine(m_tool.folder());
    EXPECT_EQ(engine.preview()->statusText(), QStringLiteral("Engine ready"));
    // The slash cannot be part of a file name, so the copy's name has to differ from the title:
    // "Night - Day.mp3".
    const QueueCard card = AudioFixtures::card(QStringLiteral("https://youtu.be/") + kID, QStringLiteral("Night/Day"));
    StatusRecorder recorder(engine, kID);
    QSignalSpy copies(&engine, &YouTubeAudioEngine::downloadsCopyStatusChanged);

    auto first = engine.prepare(card, false);
    // Progress above 0 means that the tool's 50 percent has arrived, so the second request is sure
    // to meet a running download.
    ASSERT_TRUE(waitUntil([&] { return engine.preparationStatus(card).progress > 0; }));
    // Asking again while it runs joins the run and keeps the progress shown.
    auto second = engine.prepare(card, true);
    // Read right after the second call. Setting the status back to preparing(0) on each call would
    // make a progress bar jump backwards here.
    EXPECT_EQ(engine.preparationStatus(card), AudioPreparationStatus::preparing(0.46));

    m_tool.openGate(kID);
    // The cached file keeps the name its download gave it; the title names the copy.
    const QString expected = *AudioCache::videoFolder(kID) + u'/' + kID + QStringLiteral(".mp3");
    EXPECT_EQ(await(std::move(first)).value(), expected);
    EXPECT_EQ(await(std::move(second)).value(), expected);
    EXPECT_EQ(m_tool.runs(), QStringList{kID});

    ASSERT_GE(recorder.statuses.size(), 3);
    EXPECT_EQ(recorder.statuses.first(), AudioPreparationStatus::preparing(0));
    EXPECT_EQ(recorder.statuses.last(), AudioPreparationStatus::ready(expected));
    // Walks over the entries between the first and the last. With 0, 0.46, 1.0 and ready it checks
    // indexes 1 and 2, each of which must be greater than the one before. A repeated value fails
    // as well, so the engine may not publish the same progress twice.
    for (qsizetype i = 1; i + 1 < recorder.statuses.size(); ++i) {
        EXPECT_EQ(recorder.statuses[i].kind, Kind::Preparing);
        EXPECT_GT(recorder.statuses[i].progress, recorder.statuses[i - 1].progress);
    }
    EXPECT_EQ(recorder.statuses[recorder.statuses.size() - 2], AudioPreparationStatus::preparing(1.0));

    const QString copy = downloads() + QStringLiteral("/Night - Day.mp3");
    // Awaited before the status is read, because the copy is made after prepare() has already
    // returned.
    EXPECT_EQ(await(engine.downloadsCopyURL(card)), copy);
    EXPECT_EQ(engine.downloadsCopyStatus(card), DownloadsCopyStatus::saved(copy));
    EXPECT_EQ(readFile(copy), readFile(expected));
    EXPECT_EQ(copies.size(), 2) << "saving, then saved";

    // Preparing a ready video shows the preparation again, then it is ready from the cache.
    recorder.statuses.clear();
    // The run list stays at one entry below, so these three statuses come from the cache alone.
    // There is no 0.46 as no tool reports anything.
    EXPECT_EQ(await(engine.prepare(card, false)).value(), expected);
    EXPECT_EQ(recorder.statuses, (QList<AudioPreparationStatus>{AudioPreparationStatus::preparing(0),
                                                                AudioPreparationStatus::preparing(1.0),
                                                                AudioPreparationStatus::ready(expected)}));
    EXPECT_EQ(m_tool.runs(), QStringList{kID});
}

TEST_F(EngineTest, WithoutToolsCachedAudioIsStillFound)
{
    const BareToolFolders noInstalledTools;
    QTemporaryDir empty;
    YouTubeAudioEngine engine(empty.path());
    EXPECT_FALSE(engine.hasInstallation());
    EXPECT_EQ(engine.preview()->statusText(), QStringLiteral("Engine unavailable"));
    const QString file = *AudioCache::videoFolder(kID) + QStringLiteral("/") + kID + QStringLiteral(".mp3");
    ASSERT_TRUE(makeTone(file));

    const QueueCard cached = AudioFixtures::card(kID, QStringLiteral("Cached Song"));
    // The lookup does more than answer: it also moves the card's status to ready, as the next
    // check shows before any prepare().
    EXPECT_EQ(await(engine.cachedAudioURL(cached)), file);
    EXPECT_EQ(engine.preparationStatus(cached), AudioPreparationStatus::ready(file));
    EXPECT_EQ(await(engine.prepare(cached, true)).value(), file);

    const QueueCard missing = AudioFixtures::card(QStringLiteral("Zz9_y-8PqRs"));
    EXPECT_EQ(await(engine.cachedAudioURL(missing)), std::nullopt);
    // Finding nothing in the cache is not a failure. The card stays idle, and only the prepare()
    // below, which would need the tools, turns it into failed.
    EXPECT_EQ(engine.preparationStatus(missing), AudioPreparationStatus::idle());
    const AudioResult<QString> prepared = await(engine.prepare(missing, true));
    ASSERT_FALSE(prepared.ok());
    EXPECT_EQ(engine.preparationStatus(missing),
              AudioPreparationStatus::failed(
                  QStringLiteral("Cratewise's built-in yt-dlp, FFmpeg, and Deno tools could not be loaded.")));
}

// Regression: a file that a tool is still writing is playable enough for the
// probe, so nobody may look for it while its download runs.
TEST_F(EngineTest, FileBeingWrittenIsNeverHandedOut)
{
    // Half of an MP3 whose header states no length: nothing tells it from a whole one.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-write_xing", "0",
                        m_tool.folder() + QStringLiteral("/unstated.mp3")}));
    // Writes the first half of the file, leaves a marker and stops at the gate, then overwrites
    // the half with the whole sample. The marker comes after the write, so whoever sees it knows
    // that the half file is there.
    m_tool.setScenario(QStringLiteral(
        R"SH(head -c $(( $(stat -c %s "$here/unstated.mp3") / 2 )) "$here/unstated.mp3" > "$folder/Song.mp3"
touch "$here/half-written"; gate
cat "$sample" > "$folder/Song.mp3"; echo "CRATEWISE_OUTPUT:$folder/Song.mp3"
)SH"));
    // One engine downloads while the other only asks, so the rule is tested across engines and not
    // just within the one that knows of the run.
    YouTubeAudioEngine first(m_tool.folder());
    YouTubeAudioEngine second(m_tool.folder());
    const QueueCard card = AudioFixtures::card(kID, QStringLiteral("Song"));
    auto running = first.prepare(card, false);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(m_tool.folder() + QStringLiteral("/half-written")); }));
    const QString folder = *AudioCache::videoFolder(kID);
    // The folder's name starts with a dot, so it is found only with the Hidden filter.
    const QStringList staging = QDir(folder).entryList({QStringLiteral(".*.staging")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(staging.size(), 1);
    // Proves what the test rests on: the probe accepts the half file, so it is the place of the
    // file and not its content that keeps it from being found.
    ASSERT_TRUE(AudioCache::newestPlayableMP3(folder + u'/' + staging.first()).has_value())
        << "the half file would pass the probe";
    EXPECT_EQ(AudioCache::findPlayableCachedAudio(kID), std::nullopt) << "it is out of sight in the staging folder";

    EXPECT_EQ(await(first.cachedAudioURL(card)), std::nullopt);
    EXPECT_EQ(await(second.cachedAudioURL(card)), std::nullopt);
    // The result is stored by a callback so that the test can see whether there is one yet.
    // Awaiting the task here would block until the gate opens, and the gate is opened further
    // down.
    std::optional<AudioResult<QString>> joined;
    QCoro::connect(second.prepare(card, false), &second,
                   [&joined](const AudioResult<QString> &result) { joined = result; });
    // That something does not happen cannot be waited for, so this gives an early answer a fixed
    // time in which to show itself.
    QTest::qWait(300);
    EXPECT_FALSE(joined.has_value()) << "the second prepare waits for the run";
    EXPECT_EQ(second.preparationStatus(card).kind, Kind::Preparing);
    // No copy may be under way either, since it would save the half file.
    EXPECT_EQ(downloadsNames(), QStringList());

    m_tool.openGate(kID);
    const AudioResult<QString> result = await(std::move(running));
    ASSERT_TRUE(result.ok());
    // Compares the bytes with the whole sample, because the probe alone would also have been
    // content with half of it.
    EXPECT_EQ(readFile(result.value()), readFile(m_tool.sample()));
    // The second engine gets its result through its own callback, which may run after the first
    // task is done, so it is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return joined.has_value(); }));
    EXPECT_EQ(joined->value(), result.value());
    EXPECT_EQ(second.preparationStatus(card), AudioPreparationStatus::ready(result.value()));
    EXPECT_EQ(m_tool.runs(), QStringList{kID});
}

// A tool that exits 0 although its download was cut short: the MP3's header
// states 30 s, its frames hold a few. It never becomes ready, reaches
// Downloads or stays in the cache; the request fails and can be retried.
TEST_F(EngineTest, CutMP3FromASuccessfulToolIsAFailure)
{
    const QString whole = m_tool.folder() + QStringLiteral("/whole.mp3");
    ASSERT_TRUE(makeTone(whole, 30.0));
    // Keeps the first 60,000 bytes, including the header that states the full length, and drops
    // the remaining frames. The stated and the real length then disagree, which is how the cut can
    // be told.
    ASSERT_TRUE(writeFile(m_tool.folder() + QStringLiteral("/cut.mp3"), readFile(whole).left(60'000)));
    m_tool.setScenario(QStringLiteral(R"SH(progress 50
cp "$here/cut.mp3" "$folder/Song.mp3"; echo "CRATEWISE_OUTPUT:$folder/Song.mp3"
)SH"));
    const QString failure =
        QStringLiteral("The downloaded MP3 is incomplete: it ends before the length it states. Try again.");

    YouTubeAudioEngine engine(m_tool.folder());
    const QueueCard card = AudioFixtures::card(kID, QStringLiteral("Song"));
    QSignalSpy copies(&engine, &YouTubeAudioEngine::downloadsCopyStatusChanged);
    const AudioResult<QString> prepared = await(engine.prepare(card, false));
    ASSERT_FALSE(prepared.ok());
    EXPECT_EQ(prepared.error().errorDescription(), failure);
    EXPECT_EQ(engine.preparationStatus(card), AudioPreparationStatus::failed(failure));
    EXPECT_EQ(await(engine.cachedAudioURL(card)), std::nullopt);
    // No entry at all, not a failed one: a copy is not even tried for a file that did not pass.
    EXPECT_EQ(engine.downloadsCopyStatus(card), std::nullopt);
    EXPECT_EQ(copies.size(), 0);
    EXPECT_EQ(downloadsNames(), QStringList());
    const QString folder = *AudioCache::videoFolder(kID);
    // A folder that no longer exists lists as empty too, so this holds whether or not the video's
    // folder itself was removed.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
        << "the cut file went with the run's staging folder";

    // Retrying runs the tool again; a whole file this time is ready.
    m_tool.setScenario(
        QStringLiteral(R"SH(cp "$here/whole.mp3" "$folder/Song.mp3"; echo "CRATEWISE_OUTPUT:$folder/Song.mp3"
)SH"));
    // The failure must not stick to the video: this call has to start a second run, which the two
    // entries in runs() confirm.
    const AudioResult<QString> retried = await(engine.prepare(card, true));
    ASSERT_TRUE(retried.ok()) << qPrintable(retried.error().errorDescription());
    EXPECT_EQ(engine.preparationStatus(card), AudioPreparationStatus::ready(folder + QStringLiteral("/Song.mp3")));
    EXPECT_EQ(m_tool.runs(), (QStringList{kID, kID}));
}

TEST_F(EngineTest, DownloadsCopyIsMadeOnceAndRemadeWhenGone)
{
    YouTubeAudioEngine engine(m_tool.folder());
    const QueueCard card = AudioFixtures::card(kID, QStringLiteral("Song"));
    // Asking for a copy starts no download. Without a prepared file it ends at once with an error
    // and leaves no copy status.
    EXPECT_EQ(await(engine.ensureDownloadsCopy(card)).error().kind(), AudioEngineError::Kind::MissingOutput)
        << "not prepared yet";
    EXPECT_EQ(engine.downloadsCopyStatus(card), std::nullopt);

    // Opened ahead of time, so the run passes the gate without stopping.
    m_tool.openGate(kID);
    ASSERT_TRUE(await(engine.prepare(card, false)).ok());
    const QString copy = downloads() + QStringLiteral("/Song.mp3");
    EXPECT_EQ(await(engine.ensureDownloadsCopy(card)).value(), copy);

    // The DJ deletes the copy: it no longer shows as saved, and is made again when asked for.
    QFile::remove(copy);
    // The status had been saved, so this answer means that the engine looks at the disk when asked
    // and does not rely on what it remembers.
    EXPECT_EQ(engine.downloadsCopyStatus(card), DownloadsCopyStatus::failed(YouTubeAudioEngine::kCopyMovedMessage));
    EXPECT_EQ(await(engine.downloadsCopyURL(card)), std::nullopt);
    QSignalSpy reveals(&engine, &YouTubeAudioEngine::revealFileRequested);
    // Called twice while the copy is missing. Both calls must lead to a signal of their own with
    // the same path, and only one file may be left in Downloads afterwards.
    engine.revealInDownloads(card);
    engine.revealInDownloads(card);
    // Holds as soon as the calls return, before the event loop has had a turn, so a row can show
    // the saving state at once.
    EXPECT_EQ(engine.downloadsCopyStatus(card), DownloadsCopyStatus::saving());
    ASSERT_TRUE(waitUntil([&] { return reveals.size() == 2; }));
    EXPECT_EQ(reveals[0][0].toString(), copy);
    EXPECT_EQ(reveals[1][0].toString(), copy);
    EXPECT_EQ(downloadsNames(), QStringList{QStringLiteral("Song.mp3")});

    // Another engine (a later launch) finds the remembered copy.
    YouTubeAudioEngine later(m_tool.folder());
    // The new engine starts without any status. This lookup makes the video ready for it, after
    // which the existing copy is found and no second file appears beside it.
    ASSERT_TRUE(await(later.cachedAudioURL(card)).has_value());
    EXPECT_EQ(await(later.downloadsCopyURL(card)), copy);
    EXPECT_EQ(downloadsNames(), QStringList{QStringLiteral("Song.mp3")});
}

TEST_F(EngineTest, FailedCopyIsRetriedOnlyOnRequest)
{
    // Puts a plain file where the folder was, so creating anything below that path fails with
    // ENOTDIR.
    QDir(downloads()).removeRecursively();
    ASSERT_TRUE(writeFile(downloads(), "a file where the folder should be"));
    // Takes the reason from the system's own error text, so the test does not depend on how it is
    // worded.
    const QString failure = QStringLiteral("Couldn't save to Downloads: ") + qt_error_string(ENOTDIR);

    YouTubeAudioEngine engine(m_tool.folder());
    const QueueCard card = AudioFixtures::card(kID, QStringLiteral("Song"));
    m_tool.openGate(kID);
    ASSERT_TRUE(await(engine.prepare(card, false)).ok());
    // The path lookup says only that there is no copy; the reason is kept in the copy status.
    EXPECT_EQ(await(engine.downloadsCopyURL(card)), std::nullopt);
    EXPECT_EQ(engine.downloadsCopyStatus(card), DownloadsCopyStatus::failed(failure));

    // Created after the first failure, so it counts only what happens from here on.
    QSignalSpy copies(&engine, &YouTubeAudioEngine::downloadsCopyStatusChanged);
    ASSERT_TRUE(await(engine.cachedAudioURL(card)).has_value());
    EXPECT_EQ(copies.size(), 0) << "becoming ready again starts no copy";

    // An explicit request does try again. The obstacle is still there, so it fails with the same
    // message, this time as a returned error as well.
    const AudioResult<QString> ensured = await(engine.ensureDownloadsCopy(card));
    ASSERT_FALSE(ensured.ok());
    EXPECT_EQ(ensured.error().errorDescription(), failure);
    EXPECT_EQ(copies.size(), 2) << "saving, then failed again";
}

// Two engines with their own titles join one download and publish the one
// file it made.
TEST_F(EngineTest, TwoEnginesWithTwoTitlesBothPublishFilesThatExist)
{
    YouTubeAudioEngine first(m_tool.folder());
    YouTubeAudioEngine second(m_tool.folder());
    auto one = first.prepare(AudioFixtures::card(kID, QStringLiteral("One")), false);
    // The first run must be under way before the second engine asks; this makes the second a
    // joiner and not a rival for the start.
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(kID); }));
    auto two = second.prepare(AudioFixtures::card(kID, QStringLiteral("Two")), false);
    m_tool.openGate(kID);
    const AudioResult<QString> firstResult = await(std::move(one));
    const AudioResult<QString> secondResult = await(std::move(two));
    ASSERT_TRUE(firstResult.ok());
    ASSERT_TRUE(secondResult.ok());
    EXPECT_TRUE(QFileInfo::exists(firstResult.value())) << qPrintable(firstResult.value());
    EXPECT_TRUE(QFileInfo::exists(secondResult.value())) << qPrintable(secondResult.value());
    EXPECT_TRUE(AudioCache::isPlayableAudio(secondResult.value()));
    // The titles "One" and "Two" must not affect the cached file: renaming it for one engine would
    // leave the other with a path that no longer exists.
    EXPECT_EQ(secondResult.value(), firstResult.value());
    EXPECT_EQ(m_tool.runs(), QStringList{kID});
}

// The console's card and the browser's page show one video under two titles,
// and each engine looks it up under its own. Every path the console was given
// stays valid: it drags, previews, saves to Downloads (under its own title)
// and reveals the copy, whatever the browser did in between.
TEST_F(EngineTest, TwoTitlesOfOneVideoLeaveEveryPathOfTheFirstEngineValid)
{
    // The first copy fails (a file stands where Downloads should be), so the
    // console saves later, on request, from the path it was given.
    QDir(downloads()).removeRecursively();
    ASSERT_TRUE(writeFile(downloads(), "a file where the folder should be"));
    YouTubeAudioEngine console(m_tool.folder());
    YouTubeAudioEngine browser(m_tool.folder());
    console.preview()->setAudioOutputFactory(AudioOutputs::nullFactory());
    const QueueCard song = AudioFixtures::card(kID, QStringLiteral("Song"));
    const QueueCard page =
        AudioFixtures::card(AudioNaming::watchURL(kID), QStringLiteral("Artist - Song (Official Video)"));

    m_tool.openGate(kID);
    const AudioResult<QString> ready = await(console.prepare(song, false));
    ASSERT_TRUE(ready.ok()) << qPrintable(ready.error().errorDescription());
    EXPECT_EQ(await(console.downloadsCopyURL(song)), std::nullopt) << "the first copy failed";
    // Taken before the browser does anything and used for the row's control afterwards, so it
    // stands for a path that the console has been holding for a while.
    const std::optional<QString> rowFile = await(console.cachedAudioURL(song));

    // The browser asks under a longer title and has to get the very same path, not a renamed file.
    EXPECT_EQ(await(browser.prepare(page, true)).value(), ready.value());
    EXPECT_EQ(await(browser.cachedAudioURL(page)), ready.value());
    EXPECT_TRUE(QFileInfo::exists(ready.value())) << qPrintable(ready.value());
    EXPECT_EQ(console.preparationStatus(song), AudioPreparationStatus::ready(ready.value()));

    // The row offers "Save to Downloads" and drags the cached MP3.
    const QueueAudioControl control =
        QueueAudioControl::decide(console.preparationStatus(song), console.downloadsCopyStatus(song), rowFile, false);
    // The audio is ready but its copy failed, so the row offers to save, while dragging still
    // works from the cached file.
    EXPECT_EQ(control.kind, QueueAudioControl::Kind::saveToDownloads);
    EXPECT_TRUE(QFileInfo::exists(control.dragPath)) << qPrintable(control.dragPath);

    console.preview()->prepareAndPlay(song);
    // Waits for any phase other than Preparing, not for Ready, so a failed preview ends the wait
    // quickly and the next check can print its message.
    ASSERT_TRUE(waitUntil([&] { return console.preview()->phase().kind != AudioEnginePhase::Kind::Preparing; }));
    EXPECT_EQ(console.preview()->phase().kind, AudioEnginePhase::Kind::Ready)
        << qPrintable(console.preview()->phase().message);
    EXPECT_TRUE(console.preview()->isPlaying());
    console.preview()->stopPlayback(true);
    // Playing and stopping must leave the cached file in its place for the other engine too.
    EXPECT_EQ(await(browser.cachedAudioURL(page)), ready.value());

    // Takes the obstacle away and makes the real folder, so the same request that could not work
    // before can now succeed.
    ASSERT_TRUE(QFile::remove(downloads()));
    ASSERT_TRUE(QDir().mkpath(downloads()));
    const AudioResult<QString> saved = await(console.ensureDownloadsCopy(song));
    ASSERT_TRUE(saved.ok()) << qPrintable(saved.error().errorDescription());
    EXPECT_EQ(saved.value(), downloads() + QStringLiteral("/Song.mp3"));
    EXPECT_EQ(readFile(saved.value()), readFile(ready.value()));

    // The DJ deleted the copy: revealing makes it again from the cached file.
    ASSERT_TRUE(QFile::remove(saved.value()));
    QSignalSpy reveals(&console, &YouTubeAudioEngine::revealFileRequested);
    console.revealInDownloads(song);
    // The file was just deleted, so the signal has to wait for a new copy. It comes during this
    // wait and not during the call above.
    ASSERT_TRUE(reveals.wait(kWaitMs));
    EXPECT_EQ(reveals[0][0].toString(), saved.value());
    EXPECT_TRUE(QFileInfo::exists(saved.value()));

    // One file under its first name, hidden entries included: neither title has left a rename or a
    // second copy in the cache.
    EXPECT_EQ(QDir(*AudioCache::videoFolder(kID)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(ready.value()).fileName()});
    EXPECT_EQ(m_tool.runs(), QStringList{kID});
}

// Whatever the cached file is called (earlier versions renamed it to a card's
// title), it is found and keeps its name; the copy in Downloads takes the
// asking card's title, or the file's own name when the title has no safe one.
TEST_F(EngineTest, CachedFileIsFoundUnderAnyNameAndCopiedUnderTheTitle)
{
    // One row for each way a cached file's name and a card's title can relate. The name is used
    // only in failure messages, to tell which row failed.
    struct Case {
        const char *name;
        QString videoID;
        QString cachedName;
        QString title;
        QString copyName;
    };
    // In the first row "Night/Day" turns into "Night - Day". In the second nothing usable is left
    // of "///", so the copy takes the cached file's name, "Old Title". In the third the title
    // replaces the bare video ID.
    const Case cases[] = {
        {"a file an earlier version renamed", QStringLiteral("Aa1_aaaaaaa"),
         QStringLiteral("Artist - Song (Official Video).mp3"), QStringLiteral("Night/Day"),
         QStringLiteral("Night - Day.mp3")},
        {"a title with no safe name", QStringLiteral("Bb2_bbbbbbb"), QStringLiteral("Old Title.mp3"),
         QStringLiteral("///"), QStringLiteral("Old Title.mp3")},
        {"the download's own name", QStringLiteral("Cc3_ccccccc"), QStringLiteral("Cc3_ccccccc.mp3"),
         QStringLiteral("Song"), QStringLiteral("Song.mp3")},
    };
    // One engine serves every row. The rows use different video IDs, so statuses and copies of one
    // cannot be taken for those of another.
    YouTubeAudioEngine engine(m_tool.folder());
    for (const Case &c : cases) {
        const QString file = *AudioCache::videoFolder(c.videoID) + u'/' + c.cachedName;
        ASSERT_TRUE(makeTone(file)) << c.name;
        const QueueCard card = AudioFixtures::card(c.videoID, c.title);
        EXPECT_EQ(await(engine.cachedAudioURL(card)), file) << c.name;
        EXPECT_EQ(await(engine.prepare(card, true)).value(), file) << c.name;
        EXPECT_EQ(await(engine.downloadsCopyURL(card)), downloads() + u'/' + c.copyName) << c.name;
        // Checked after the copy was made, since that is the step where the title comes into play
        // and the cached file might have been moved instead of copied.
        EXPECT_EQ(QDir(*AudioCache::videoFolder(c.videoID)).entryList(QDir::Files), QStringList{c.cachedName})
            << c.name;
    }
    // The tool was available the whole time, so an empty list shows that the files came from the
    // cache and were not downloaded again.
    EXPECT_EQ(m_tool.runs(), QStringList());
}

// A failed download takes the video's folder with it when nothing else is in
// it; the next request makes it again.
TEST_F(EngineTest, FailedDownloadLeavesNoEmptyFolder)
{
    // The two rows differ in whether the folder holds something else when the download fails,
    // which decides whether the folder may be removed.
    struct Case {
        const char *name;
        QString videoID;
        QString otherFile; // empty: none
    };
    const Case cases[] = {
        {"nothing else in the folder", QStringLiteral("Aa1_aaaaaaa"), {}},
        {"a file that is no audio stays", QStringLiteral("Bb2_bbbbbbb"), QStringLiteral("Broken.mp3")},
    };
    YouTubeAudioEngine engine(m_tool.folder());
    for (const Case &c : cases) {
        const QString folder = *AudioCache::videoFolder(c.videoID);
        // The file is put there before the request, so the folder already exists when the run
        // begins and was not made by it.
        if (!c.otherFile.isEmpty()) {
            ASSERT_TRUE(writeFile(folder + u'/' + c.otherFile, "not audio")) << c.name;
        }
        // Fails after it has reported progress, so the run had its staging folder by then and
        // there is something to clear away.
        m_tool.setScenario(QStringLiteral(R"SH(progress 50; echo "ERROR: Video unavailable" >&2; exit 1
)SH"));
        const QueueCard card = AudioFixtures::card(c.videoID);
        const AudioResult<QString> failed = await(engine.prepare(card, true));
        ASSERT_FALSE(failed.ok()) << c.name;
        EXPECT_EQ(engine.preparationStatus(card).kind, Kind::Failed) << c.name;
        // An empty folder goes. One with a file of someone else's stays, and the hidden entries in
        // the listing show that only the staging folder was taken out of it.
        if (c.otherFile.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(folder)) << c.name;
        } else {
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{c.otherFile})
                << c.name;
        }

        // The script is exchanged between two requests of the same engine, so the second run
        // behaves differently with nothing else changed.
        m_tool.setScenario(QStringLiteral(R"SH(cp "$sample" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3"
)SH"));
        // In the first row this has to make the folder again. In the second, "Broken.mp3" has the
        // right ending but no audio in it, so it must not be returned as a cached file.
        const AudioResult<QString> retried = await(engine.prepare(card, true));
        ASSERT_TRUE(retried.ok()) << c.name << ": " << qPrintable(retried.error().errorDescription());
        // Probes the returned file itself, because ok() alone would not reveal that the broken
        // file had been handed out.
        EXPECT_TRUE(AudioCache::isPlayableAudio(retried.value())) << c.name;
    }
}

/*
 * Runs AudioPreview inside a YouTubeAudioEngine whose command-line tool is a scripted fake and
 * whose sound goes to a null output. One card's video is already in the cache as a two-second
 * tone; the other's has to come from the tool, which stops at a gate until the test opens it, so a
 * preparation can be held open as long as a test needs. Preparing and loading finish
 * asynchronously, so the tests poll a condition while the event loop runs, then check phase, card
 * and position together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QSignalSpy>
#include <QTest>

#include "Audio/AudioCache.h"
#include "Audio/AudioPreview.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"

using namespace AudioFixtures;

namespace {

// An upper limit only: the wait ends as soon as the condition holds, so a long limit costs time
// only when a test fails.
constexpr int kWaitMs = 30'000;
const QString kCached = QStringLiteral("Ab3_x-9QrZk");
const QString kGated = QStringLiteral("Zz9_y-8PqXw");

using Phase = AudioEnginePhase::Kind;

bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kWaitMs);
}

class PreviewEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tool.isValid());
        // Uncached videos wait for their gate, then produce the tool's sample.
        m_tool.setScenario(QStringLiteral(R"SH(progress 50; gate
cp "$sample" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3"
)SH"));
        // Stored as <video folder>/<id>.mp3, which lets kCached play although its gate is never
        // opened.
        ASSERT_TRUE(
            makeTone(*AudioCache::videoFolder(kCached) + QLatin1Char('/') + kCached + QStringLiteral(".mp3"), 2.0));
        m_engine = std::make_unique<YouTubeAudioEngine>(m_tool.folder());
        m_engine->preview()->setAudioOutputFactory(AudioOutputs::nullFactory());
    }

    // Both conditions are needed, because a paused or finished preview is in phase Ready too.
    bool waitForPlaying()
    {
        return waitUntil(
            [&] { return m_engine->preview()->phase().kind == Phase::Ready && m_engine->preview()->isPlaying(); });
    }

    // Declared before m_engine, so it is destroyed after the engine that runs the tool from its
    // folder.
    FakeTool m_tool;
    std::unique_ptr<YouTubeAudioEngine> m_engine;
    // This card's key is a full watch link and the next one's a bare ID, so both forms of key go
    // through the engine.
    const QueueCard m_cached =
        card(QStringLiteral("https://www.youtube.com/watch?v=") + kCached, QStringLiteral("Tone"));
    const QueueCard m_gated = card(kGated, QStringLiteral("Slow"));
};

} // namespace

// Each step starts from the state the one before it left: playing, paused, moved to 1.7 s, ended,
// playing again, stopped. A step added in between changes what the later ones see.
TEST_F(PreviewEngineTest, PlaysPausesSeeksAndEnds)
{
    YouTubeAudioEngine &engine = *m_engine;
    AudioPreview &preview = *engine.preview();
    QSignalSpy levels(&preview, &AudioPreview::meterLevelsChanged);
    preview.prepareAndPlay(m_cached);
    // Checked before the event loop runs again: the phase, text and card must change within the
    // call itself.
    EXPECT_EQ(preview.phase().kind, Phase::Preparing);
    EXPECT_EQ(preview.statusText(), QStringLiteral("Preparing audio"));
    EXPECT_EQ(preview.activeTrack(), m_cached);
    ASSERT_TRUE(waitForPlaying());
    EXPECT_EQ(preview.statusText(), QStringLiteral("Playing locally"));
    // The tolerance leaves room for the padding an MP3 encoder adds.
    EXPECT_NEAR(preview.duration(), 2.0, 0.1);
    ASSERT_TRUE(waitUntil([&] { return preview.currentTime() >= 0.25; })) << "published in quarter-second steps";
    ASSERT_TRUE(waitUntil([&] { return preview.audioEnergy() > 0.3; })) << "a 440 Hz tone is loud";
    EXPECT_EQ(preview.meterLevels().size(), 56);
    EXPECT_GT(levels.size(), 5);

    // The card already loaded pauses and resumes.
    preview.prepareAndPlay(m_cached);
    EXPECT_FALSE(preview.isPlaying());
    EXPECT_EQ(preview.statusText(), QStringLiteral("Ready to play"));
    const QList<double> pausedLevels = preview.meterLevels();
    // Gives a meter that wrongly kept ticking time to change the history.
    QTest::qWait(150);
    EXPECT_EQ(preview.meterLevels(), pausedLevels) << "a pause keeps the history";

    struct Row {
        double to;
        double lands;
    };
    // Below zero and NaN land on 0, and a huge value lands on the duration. 1.7 comes last on
    // purpose: it leaves about 0.3 s of the tone for the playback below.
    for (const Row &row : {Row{-3, 0}, Row{1e300, preview.duration()}, Row{std::numeric_limits<double>::quiet_NaN(), 0},
                           Row{1.7, 1.7}}) {
        preview.seek(row.to);
        EXPECT_DOUBLE_EQ(preview.currentTime(), row.lands) << row.to;
        EXPECT_FALSE(preview.isPlaying()) << "a seek keeps pause";
    }

    QSignalSpy isPlaying(&preview, &AudioPreview::isPlayingChanged);
    preview.togglePlayback();
    EXPECT_TRUE(preview.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !preview.isPlaying(); })) << "plays out the last 0.3 s";
    // Exact equality: at the end the position is the duration itself, not the last quarter-second
    // step before it.
    EXPECT_EQ(preview.currentTime(), preview.duration());
    EXPECT_EQ(preview.phase().kind, Phase::Ready);
    EXPECT_EQ(preview.activeTrack(), m_cached);
    EXPECT_EQ(preview.statusText(), QStringLiteral("Ready to play"));

    // A finished preview plays again from the start.
    preview.togglePlayback();
    EXPECT_TRUE(preview.isPlaying());
    // The upper bound tells a restart from a position still standing at the old end, near 2.0.
    ASSERT_TRUE(waitUntil([&] { return preview.currentTime() > 0 && preview.currentTime() < 1; }));

    preview.stopPlayback(true);
    EXPECT_EQ(preview.phase().kind, Phase::Idle);
    EXPECT_EQ(preview.activeTrack(), std::nullopt);
    EXPECT_FALSE(preview.isPlaying());
    EXPECT_EQ(preview.currentTime(), 0);
    EXPECT_EQ(preview.duration(), 0);
    EXPECT_EQ(preview.meterLevels(), QList<double>(56, 0.0));
    EXPECT_EQ(preview.player(), nullptr);
    preview.togglePlayback();
    preview.seek(1);
    EXPECT_FALSE(preview.isPlaying()) << "nothing without a player";
}

TEST_F(PreviewEngineTest, PreparingBlocksEveryOtherStart)
{
    YouTubeAudioEngine &engine = *m_engine;
    AudioPreview &preview = *engine.preview();
    preview.prepareAndPlay(m_gated);
    // Makes sure the tool is really running before the next two calls try to get in.
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(kGated); }));
    preview.prepareAndPlay(m_cached);
    preview.prepareAndPlay(m_gated);
    EXPECT_EQ(preview.activeTrack(), m_gated);
    EXPECT_EQ(preview.phase().kind, Phase::Preparing);
    m_tool.openGate(kGated);
    ASSERT_TRUE(waitForPlaying());
    EXPECT_EQ(preview.activeTrack(), m_gated);
    // A single run shows that the second request for the gated card was neither started again nor
    // queued for later.
    EXPECT_EQ(m_tool.runs(), QStringList{kGated});
}

// A preparation that finishes after a stop, or after another card started,
// loads nothing and changes nothing.
TEST_F(PreviewEngineTest, ALatePreparationIsDropped)
{
    YouTubeAudioEngine &engine = *m_engine;
    AudioPreview &preview = *engine.preview();
    preview.prepareAndPlay(m_gated);
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(kGated); }));
    preview.stopPlayback(true);
    preview.prepareAndPlay(m_cached);
    ASSERT_TRUE(waitForPlaying());
    m_tool.openGate(kGated);
    // Watches the engine rather than the preview: the preparation itself still completes after the
    // stop, and only the preview ignores its result.
    ASSERT_TRUE(
        waitUntil([&] { return engine.preparationStatus(m_gated).kind == AudioPreparationStatus::Kind::Ready; }));
    // Leaves time for a late result to reach the preview. The cached tone lasts 2 s, so the gated
    // run and this pause must fit inside it for the isPlaying() check below to hold.
    QTest::qWait(100);
    EXPECT_EQ(preview.activeTrack(), m_cached);
    EXPECT_TRUE(preview.isPlaying());

    preview.stopPlayback(true);
    const QueueCard broken = card(QStringLiteral("Bb1_x-9QrZk"));
    // The gated run is over by now, so the new script applies only to the broken card.
    m_tool.setScenario(QStringLiteral("gate; echo 'ERROR: Video unavailable' >&2; exit 1\n"));
    preview.prepareAndPlay(broken);
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(QStringLiteral("Bb1_x-9QrZk")); }));
    preview.stopPlayback(true);
    m_tool.openGate(QStringLiteral("Bb1_x-9QrZk"));
    ASSERT_TRUE(
        waitUntil([&] { return engine.preparationStatus(broken).kind == AudioPreparationStatus::Kind::Failed; }));
    QTest::qWait(50);
    EXPECT_EQ(preview.phase().kind, Phase::Idle) << "its failure is dropped too";
}

TEST_F(PreviewEngineTest, FailuresStayWithTheirCardAndCanBeRetried)
{
    YouTubeAudioEngine &engine = *m_engine;
    AudioPreview &preview = *engine.preview();
    const QueueCard invalid = card(QStringLiteral("not a video"));
    preview.prepareAndPlay(invalid);
    ASSERT_TRUE(waitUntil([&] { return preview.phase().kind == Phase::Failed; }));
    EXPECT_EQ(preview.phase().message, QStringLiteral("This request does not contain a valid YouTube video ID."));
    EXPECT_EQ(preview.statusText(), QStringLiteral("Audio unavailable"));
    EXPECT_EQ(preview.activeTrack(), invalid);
    // Created after the first failure, so it counts the retry alone: Preparing is 1, Failed is 2.
    QSignalSpy phases(&preview, &AudioPreview::phaseChanged);
    preview.prepareAndPlay(invalid);
    // The retry has already moved the phase to Preparing, so the old failure can't satisfy this
    // wait.
    ASSERT_TRUE(waitUntil([&] { return preview.phase().kind == Phase::Failed; }));
    EXPECT_EQ(phases.size(), 2) << "no player loaded: it starts over, preparing, then failed";

    // A cached file that is not audio fails to load with the playback error.
    const QString notAudio = QStringLiteral("Cc2_x-9QrZk");
    ASSERT_TRUE(writeFile(*AudioCache::videoFolder(notAudio) + QLatin1Char('/') + notAudio + QStringLiteral(".mp3"),
                          QByteArray(4096, 'x')));
    // If the engine turns to the tool after all, that fails at once instead of waiting at a gate
    // or supplying a good file.
    m_tool.setScenario(QStringLiteral("exit 3\n"));
    preview.prepareAndPlay(card(notAudio));
    ASSERT_TRUE(waitUntil([&] { return preview.phase().kind == Phase::Failed; }));
    EXPECT_EQ(preview.player(), nullptr);
    EXPECT_EQ(preview.activeTrack(), card(notAudio));
}

// No device: a failure, never a silent "Playing locally".
TEST_F(PreviewEngineTest, NoAudioDeviceFailsThePreview)
{
    YouTubeAudioEngine &engine = *m_engine;
    AudioPreview &preview = *engine.preview();
    // Replaces the null output set in SetUp(). The test relies on an environment without a sound
    // device.
    preview.setAudioOutputFactory(AudioOutputs::deviceFactory());
    preview.prepareAndPlay(m_cached);
    ASSERT_TRUE(waitUntil([&] { return preview.phase().kind == Phase::Failed; }));
    EXPECT_EQ(preview.phase().message, QStringLiteral("No audio output device is available."));
    EXPECT_FALSE(preview.isPlaying());
}

TEST(PreviewEngineLinks, WatchPageOfATrackKey)
{
    struct Row {
        QString key;
        QString url;
    };
    // A link is reduced to its video ID, dropping "t=10". Any other key is percent-encoded whole:
    // in "a b&list=x#frag" the & becomes %26 and the # becomes %23, so the key can add neither a
    // parameter nor a fragment.
    const QList<Row> rows{
        {QStringLiteral("https://youtu.be/Ab3_x-9QrZk?t=10"),
         QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk")},
        {QStringLiteral("Ab3_x-9QrZk"), QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk")},
        {QStringLiteral("a b&list=x#frag"), QStringLiteral("https://www.youtube.com/watch?v=a%20b%26list%3Dx%23frag")},
        {QStringLiteral("javascript:alert(1)"),
         QStringLiteral("https://www.youtube.com/watch?v=javascript%3Aalert%281%29")},
    };
    // No tool is needed here, as nothing is prepared.
    YouTubeAudioEngine engine(QStringLiteral("/nonexistent"));
    QList<QUrl> opened;
    // Records the links instead of opening a browser.
    engine.setUrlOpener([&](const QUrl &url) { opened.append(url); });
    for (const Row &row : rows) {
        // FullyEncoded is needed because the default form decodes some characters, such as %20,
        // and would hide a difference.
        EXPECT_EQ(YouTubeAudioEngine::watchPageURL(card(row.key)).toString(QUrl::FullyEncoded), row.url)
            << row.key.toStdString();
        engine.openYouTube(card(row.key));
        // Whatever the key holds, it must not change the host or the scheme.
        EXPECT_EQ(opened.last().host(), QStringLiteral("www.youtube.com"));
        EXPECT_EQ(opened.last().scheme(), QStringLiteral("https"));
    }
    EXPECT_EQ(opened.size(), rows.size());
}

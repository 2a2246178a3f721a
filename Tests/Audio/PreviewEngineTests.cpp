#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QSignalSpy>
#include <QTest>

#include "Audio/AudioCache.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"

using namespace AudioFixtures;

namespace {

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
        ASSERT_TRUE(
            makeTone(*AudioCache::videoFolder(kCached) + QLatin1Char('/') + kCached + QStringLiteral(".mp3"), 2.0));
        m_engine = std::make_unique<YouTubeAudioEngine>(m_tool.folder());
        m_engine->setAudioOutputFactory(AudioOutputs::nullFactory());
    }

    bool waitForPlaying()
    {
        return waitUntil([&] { return m_engine->phase().kind == Phase::Ready && m_engine->isPlaying(); });
    }

    FakeTool m_tool;
    std::unique_ptr<YouTubeAudioEngine> m_engine;
    const QueueCard m_cached =
        card(QStringLiteral("https://www.youtube.com/watch?v=") + kCached, QStringLiteral("Tone"));
    const QueueCard m_gated = card(kGated, QStringLiteral("Slow"));
};

} // namespace

TEST_F(PreviewEngineTest, PlaysPausesSeeksAndEnds)
{
    YouTubeAudioEngine &engine = *m_engine;
    QSignalSpy levels(&engine, &YouTubeAudioEngine::meterLevelsChanged);
    engine.prepareAndPlay(m_cached);
    EXPECT_EQ(engine.phase().kind, Phase::Preparing);
    EXPECT_EQ(engine.statusText(), QStringLiteral("Preparing audio"));
    EXPECT_EQ(engine.activeTrack(), m_cached);
    ASSERT_TRUE(waitForPlaying());
    EXPECT_EQ(engine.statusText(), QStringLiteral("Playing locally"));
    EXPECT_NEAR(engine.duration(), 2.0, 0.1);
    ASSERT_TRUE(waitUntil([&] { return engine.currentTime() >= 0.25; })) << "published in quarter-second steps";
    ASSERT_TRUE(waitUntil([&] { return engine.audioEnergy() > 0.3; })) << "a 440 Hz tone is loud";
    EXPECT_EQ(engine.meterLevels().size(), 56);
    EXPECT_GT(levels.size(), 5);

    // The card already loaded pauses and resumes.
    engine.prepareAndPlay(m_cached);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.statusText(), QStringLiteral("Ready to play"));
    const QList<double> pausedLevels = engine.meterLevels();
    QTest::qWait(150);
    EXPECT_EQ(engine.meterLevels(), pausedLevels) << "a pause keeps the history";

    struct Row {
        double to;
        double lands;
    };
    for (const Row &row :
         {Row{-3, 0}, Row{1e300, engine.duration()}, Row{std::numeric_limits<double>::quiet_NaN(), 0}, Row{1.7, 1.7}}) {
        engine.seek(row.to);
        EXPECT_DOUBLE_EQ(engine.currentTime(), row.lands) << row.to;
        EXPECT_FALSE(engine.isPlaying()) << "a seek keeps pause";
    }

    QSignalSpy isPlaying(&engine, &YouTubeAudioEngine::isPlayingChanged);
    engine.togglePlayback();
    EXPECT_TRUE(engine.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return !engine.isPlaying(); })) << "plays out the last 0.3 s";
    EXPECT_EQ(engine.currentTime(), engine.duration());
    EXPECT_EQ(engine.phase().kind, Phase::Ready);
    EXPECT_EQ(engine.activeTrack(), m_cached);
    EXPECT_EQ(engine.statusText(), QStringLiteral("Ready to play"));

    // A finished preview plays again from the start.
    engine.togglePlayback();
    EXPECT_TRUE(engine.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return engine.currentTime() > 0 && engine.currentTime() < 1; }));

    engine.stopPlayback(true);
    EXPECT_EQ(engine.phase().kind, Phase::Idle);
    EXPECT_EQ(engine.activeTrack(), std::nullopt);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.currentTime(), 0);
    EXPECT_EQ(engine.duration(), 0);
    EXPECT_EQ(engine.meterLevels(), QList<double>(56, 0.0));
    EXPECT_EQ(engine.previewPlayer(), nullptr);
    engine.togglePlayback();
    engine.seek(1);
    EXPECT_FALSE(engine.isPlaying()) << "nothing without a player";
}

TEST_F(PreviewEngineTest, PreparingBlocksEveryOtherStart)
{
    YouTubeAudioEngine &engine = *m_engine;
    engine.prepareAndPlay(m_gated);
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(kGated); }));
    engine.prepareAndPlay(m_cached);
    engine.prepareAndPlay(m_gated);
    EXPECT_EQ(engine.activeTrack(), m_gated);
    EXPECT_EQ(engine.phase().kind, Phase::Preparing);
    m_tool.openGate(kGated);
    ASSERT_TRUE(waitForPlaying());
    EXPECT_EQ(engine.activeTrack(), m_gated);
    EXPECT_EQ(m_tool.runs(), QStringList{kGated});
}

// A preparation that finishes after a stop, or after another card started,
// loads nothing and changes nothing.
TEST_F(PreviewEngineTest, ALatePreparationIsDropped)
{
    YouTubeAudioEngine &engine = *m_engine;
    engine.prepareAndPlay(m_gated);
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(kGated); }));
    engine.stopPlayback(true);
    engine.prepareAndPlay(m_cached);
    ASSERT_TRUE(waitForPlaying());
    m_tool.openGate(kGated);
    ASSERT_TRUE(
        waitUntil([&] { return engine.preparationStatus(m_gated).kind == AudioPreparationStatus::Kind::Ready; }));
    QTest::qWait(100);
    EXPECT_EQ(engine.activeTrack(), m_cached);
    EXPECT_TRUE(engine.isPlaying());

    engine.stopPlayback(true);
    const QueueCard broken = card(QStringLiteral("Bb1_x-9QrZk"));
    m_tool.setScenario(QStringLiteral("gate; echo 'ERROR: Video unavailable' >&2; exit 1\n"));
    engine.prepareAndPlay(broken);
    ASSERT_TRUE(waitUntil([&] { return m_tool.started(QStringLiteral("Bb1_x-9QrZk")); }));
    engine.stopPlayback(true);
    m_tool.openGate(QStringLiteral("Bb1_x-9QrZk"));
    ASSERT_TRUE(
        waitUntil([&] { return engine.preparationStatus(broken).kind == AudioPreparationStatus::Kind::Failed; }));
    QTest::qWait(50);
    EXPECT_EQ(engine.phase().kind, Phase::Idle) << "its failure is dropped too";
}

TEST_F(PreviewEngineTest, FailuresStayWithTheirCardAndCanBeRetried)
{
    YouTubeAudioEngine &engine = *m_engine;
    const QueueCard invalid = card(QStringLiteral("not a video"));
    engine.prepareAndPlay(invalid);
    ASSERT_TRUE(waitUntil([&] { return engine.phase().kind == Phase::Failed; }));
    EXPECT_EQ(engine.phase().message, QStringLiteral("This request does not contain a valid YouTube video ID."));
    EXPECT_EQ(engine.statusText(), QStringLiteral("Audio unavailable"));
    EXPECT_EQ(engine.activeTrack(), invalid);
    QSignalSpy phases(&engine, &YouTubeAudioEngine::phaseChanged);
    engine.prepareAndPlay(invalid);
    ASSERT_TRUE(waitUntil([&] { return engine.phase().kind == Phase::Failed; }));
    EXPECT_EQ(phases.size(), 2) << "no player loaded: it starts over, preparing, then failed";

    // A cached file that is not audio fails to load with the playback error.
    const QString notAudio = QStringLiteral("Cc2_x-9QrZk");
    ASSERT_TRUE(writeFile(*AudioCache::videoFolder(notAudio) + QLatin1Char('/') + notAudio + QStringLiteral(".mp3"),
                          QByteArray(4096, 'x')));
    m_tool.setScenario(QStringLiteral("exit 3\n"));
    engine.prepareAndPlay(card(notAudio));
    ASSERT_TRUE(waitUntil([&] { return engine.phase().kind == Phase::Failed; }));
    EXPECT_EQ(engine.previewPlayer(), nullptr);
    EXPECT_EQ(engine.activeTrack(), card(notAudio));
}

// No device: a failure, never a silent "Playing locally".
TEST_F(PreviewEngineTest, NoAudioDeviceFailsThePreview)
{
    YouTubeAudioEngine &engine = *m_engine;
    engine.setAudioOutputFactory(AudioOutputs::deviceFactory());
    engine.prepareAndPlay(m_cached);
    ASSERT_TRUE(waitUntil([&] { return engine.phase().kind == Phase::Failed; }));
    EXPECT_EQ(engine.phase().message, QStringLiteral("No audio output device is available."));
    EXPECT_FALSE(engine.isPlaying());
}

TEST(PreviewEngineLinks, WatchPageOfATrackKey)
{
    struct Row {
        QString key;
        QString url;
    };
    const QList<Row> rows{
        {QStringLiteral("https://youtu.be/Ab3_x-9QrZk?t=10"),
         QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk")},
        {QStringLiteral("Ab3_x-9QrZk"), QStringLiteral("https://www.youtube.com/watch?v=Ab3_x-9QrZk")},
        {QStringLiteral("a b&list=x#frag"), QStringLiteral("https://www.youtube.com/watch?v=a%20b%26list%3Dx%23frag")},
        {QStringLiteral("javascript:alert(1)"),
         QStringLiteral("https://www.youtube.com/watch?v=javascript%3Aalert%281%29")},
    };
    YouTubeAudioEngine engine(QStringLiteral("/nonexistent"));
    QList<QUrl> opened;
    engine.setUrlOpener([&](const QUrl &url) { opened.append(url); });
    for (const Row &row : rows) {
        EXPECT_EQ(YouTubeAudioEngine::watchPageURL(card(row.key)).toString(QUrl::FullyEncoded), row.url)
            << row.key.toStdString();
        engine.openYouTube(card(row.key));
        EXPECT_EQ(opened.last().host(), QStringLiteral("www.youtube.com"));
        EXPECT_EQ(opened.last().scheme(), QStringLiteral("https"));
    }
    EXPECT_EQ(opened.size(), rows.size());
}

/*
 * Tests the meter's arithmetic, the decoder and the player that joins them to an output. Most
 * player tests use ManualOutput, which hands over frames only when the test asks, so positions and
 * samples can be checked frame by frame instead of against a clock. Many sources are ramps in
 * which sample n is n / 2^20, so a heard value tells exactly which frame it was. The usual path is
 * to load a file, play, wait until the output has started, take frames and compare. The last tests
 * use the real device factory and check how a missing device, server or module is reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Audio/AudioCache.h"
#include "Audio/AudioDecoder.h"
#include "Audio/PreviewMeter.h"
#include "Audio/PreviewPlayer.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"
#include "Support/Await.h"

using namespace AudioFixtures;

namespace {

constexpr int kWaitMs = 20'000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Keeps the event loop running while it waits, so queued signals from other threads still arrive.
bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kWaitMs);
}

// A 44.1 kHz float WAV made by ffmpeg from an aevalsrc expression of t (and n).
bool makeWave(const QString &path, const QString &expression, double seconds, int channels = 1)
{
    QString source = QStringLiteral("aevalsrc=%1:s=44100:d=%2").arg(expression).arg(seconds);
    // In aevalsrc a | separates channels, and one arg() fills both places marked %1, so left and
    // right carry the same signal.
    if (channels == 2)
        source = QStringLiteral("aevalsrc=%1|%1:s=44100:d=%2").arg(expression).arg(seconds);
    // Float samples keep the computed values: rounding to 16 bits would merge neighbouring steps
    // of the n / 2^20 ramps.
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-c:a"),
                   QStringLiteral("pcm_f32le"), path});
}

// An output the test drives by hand: nothing is pulled until take() asks.
class ManualOutput final : public AudioOutput {
public:
    explicit ManualOutput(Format::Sample sample)
        : m_sample(sample)
    {}

    // Accepts the wanted rate and channels but imposes its own sample type, so the player has to
    // deliver what was negotiated, not what it asked for.
    std::optional<Format> negotiate(Format wanted, QString *) override
    {
        format = wanted;
        format.sample = m_sample;
        return format;
    }
    // Keeps the pull function without calling it. The count lets a test wait for the start, which
    // doesn't happen within play().
    bool start(Pull pull, QString *) override
    {
        m_pull = std::move(pull);
        ++starts;
        return true;
    }
    // Empty, because the test alone decides when frames are pulled.
    void suspend() override {}
    void resume() override {}
    // From here on take() returns an empty list.
    void stop() override { m_pull = nullptr; }
    // Nothing waits between pull and ear, so each frame taken counts as heard at once. The exact
    // currentTime() checks depend on this.
    qint64 bufferedFrames() const override { return 0; }

    // Pulls `frames` on the output's thread, as a device would; 16-bit
    // samples come back scaled to ±1.
    QList<float> take(int frames)
    {
        QByteArray pulled;
        // Blocks until the lambda has run, which keeps the captured locals valid. The output must
        // live on another thread than the caller, or this would deadlock.
        QMetaObject::invokeMethod(
            this,
            [&] {
                if (!m_pull)
                    return;
                // Makes room for the full request, then cuts it to what was delivered. For stereo
                // float, 4 frames take 32 bytes; if only 3 come, 24 bytes and so 6 samples remain.
                pulled.resize(qsizetype(frames) * format.bytesPerFrame());
                pulled.resize(qsizetype(m_pull(pulled.data(), frames)) * format.bytesPerFrame());
            },
            Qt::BlockingQueuedConnection);
        QList<float> samples(pulled.size() / format.bytesPerSample());
        if (format.sample == Format::Sample::Float) {
            // An empty list may have a null data pointer, which memcpy must not get even for zero
            // bytes.
            if (!pulled.isEmpty())
                std::memcpy(samples.data(), pulled.constData(), size_t(pulled.size()));
        } else {
            for (qsizetype i = 0; i < samples.size(); ++i) {
                qint16 sample = 0;
                std::memcpy(&sample, pulled.constData() + i * 2, 2);
                // -32768 becomes -1 and 16384 becomes 0.5.
                samples[i] = float(sample) / 32768;
            }
        }
        return samples;
    }
    // Pulls until `frames` came, as the worker decodes them (tests pull
    // faster than real time).
    QList<float> takeAll(int frames)
    {
        QList<float> samples;
        const bool all = QTest::qWaitFor(
            [&] {
                // Asks only for the rest, so the result never exceeds the request: with 11025
                // frames wanted and 4096 here, the next call asks for 6929. Samples are divided by
                // channels because take() counts frames.
                samples += take(frames - int(samples.size() / format.channels));
                return samples.size() >= qsizetype(frames) * format.channels;
            },
            kWaitMs);
        Q_UNUSED(all); // the caller looks at what came
        return samples;
    }
    void loseDevice()
    {
        // Returns once the signal has been emitted on the output's thread. What the player passes
        // on to the test's thread may come later, so the caller still has to wait for it.
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT lost(); }, Qt::BlockingQueuedConnection);
    }

    Format format;
    // Counted per output: a replacement output starts again from 0.
    int starts = 0;

private:
    Format::Sample m_sample;
    Pull m_pull;
};

// The outputs a player made, newest last.
struct ManualOutputs {
    // Must be set before the player asks for an output, since the factory reads it at that moment.
    AudioOutput::Format::Sample sample = AudioOutput::Format::Sample::Float;
    // The player owns the outputs and may delete them at any time; a QPointer then turns null
    // instead of dangling.
    QList<QPointer<ManualOutput>> made;
    AudioOutputFactory factory()
    {
        // Captures this, so the ManualOutputs must outlive the player. The tests declare it first
        // for that reason.
        return [this]() -> std::unique_ptr<AudioOutput> {
            auto output = std::make_unique<ManualOutput>(sample);
            made.append(output.get());
            return output;
        };
    }
    // Null if none was made or if the newest is already destroyed, so waiting code checks it
    // before use.
    ManualOutput *last() const { return made.isEmpty() ? nullptr : made.last().data(); }
};

bool playAndWaitForStart(PreviewPlayer &player, ManualOutputs &outputs)
{
    player.play();
    // Without this wait a test could take frames before there is a pull function, and get none.
    return waitUntil([&] { return outputs.last() && outputs.last()->starts > 0; });
}

} // namespace

TEST(PreviewMeterTest, LoudnessBecomesALevel)
{
    struct Row {
        QList<double> decibels;
        double level;
    };
    // From -80 dB down the level stays at a floor of 0.0515, and from -4.23 dB up it stays at 1.
    // NaN and an empty list count as silence. With several channels the loudest decides: {-90,
    // -20} gives the same 0.539 as -20 alone.
    const QList<Row> rows{
        {{-200}, 0.0515}, {{-80}, 0.0515}, {{-160}, 0.0515}, {{-20}, 0.539}, {{-6}, 0.933},
        {{-4.23}, 1.0},   {{0}, 1.0},      {{kNaN}, 0.0515}, {{}, 0.0515},   {{-90, -20}, 0.539},
    };
    for (const Row &row : rows)
        EXPECT_NEAR(PreviewMeter::level(row.decibels), row.level, 0.0005) << row.decibels.value(0);
    // Silence has no finite logarithm, so the result is held at -160. The input is a power, not an
    // amplitude: 10 * log10(0.01) is -20, while 1e-30 would be -300 and is raised to the floor.
    EXPECT_DOUBLE_EQ(PreviewMeter::decibels(0), -160);
    EXPECT_DOUBLE_EQ(PreviewMeter::decibels(1e-30), -160);
    EXPECT_NEAR(PreviewMeter::decibels(0.01), -20, 1e-9);
}

TEST(PreviewMeterTest, EnergySmoothsIntoAHistoryOf56)
{
    PreviewMeter meter;
    EXPECT_EQ(meter.levels(), QList<double>(56, 0.0));
    const double level = PreviewMeter::level({-20});
    // Each tick closes 38% of the gap to the level, so 0.62^n of it is left after n ticks: 0.38,
    // then 0.38 + 0.62 * 0.38 = 0.6156, and 1 - 0.62^10 = 0.9916 after ten.
    const QList<std::pair<int, double>> afterTicks{{1, 0.38}, {2, 0.6156}, {10, 0.9916}};
    int ticks = 0;
    for (const auto &[count, share] : afterTicks) {
        // ticks carries over between rows, so the counts are totals and not additional ticks.
        for (; ticks < count; ++ticks)
            meter.tickPlaying({-20});
        EXPECT_NEAR(meter.energy(), share * level, 0.0005 * level) << count << " ticks";
    }
    // More ticks than the history has places, so the oldest entries must drop out.
    for (int i = 0; i < 100; ++i)
        meter.tickPlaying({-20});
    EXPECT_EQ(meter.levels().size(), 56);
    EXPECT_DOUBLE_EQ(meter.levels().last(), meter.energy());
    const double before = meter.energy();
    // A stopped tick lets the energy fade to 82% instead of cutting it to zero.
    meter.tickStopped();
    EXPECT_DOUBLE_EQ(meter.energy(), before * 0.82);
    EXPECT_EQ(meter.levels().size(), 56);
    meter.reset();
    EXPECT_EQ(meter.energy(), 0);
    EXPECT_EQ(meter.levels(), QList<double>(56, 0.0));
}

class PreviewPlayerTest : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Returns void because the fatal ASSERT_ macros require it. Such a failure ends only this
    // helper, and the loop that calls it goes on to the next sample type.
    void metersWhatIsHeard(const QString &file, AudioOutput::Format::Sample sample);
};

// Levels come from what is being heard: a file that starts with half a second
// of silence meters silence while it plays, though the tone after it is
// already decoded; then the tone, whose RMS is −20 dBFS, on both channels.
// The same whether the output takes float or 16-bit samples.
TEST_F(PreviewPlayerTest, MetersWhatIsHeardNotWhatIsDecoded)
{
    const QString file = path(QStringLiteral("late-tone.wav"));
    // An amplitude of 0.14142136 is 0.1 * √2, which makes the RMS 0.1, or -20 dBFS.
    ASSERT_TRUE(makeWave(file, QStringLiteral("'if(lt(t,0.5),0,0.14142136*sin(2*PI*1000*t))'"), 1.5, 2));
    for (const auto sample : {AudioOutput::Format::Sample::Float, AudioOutput::Format::Sample::Int16}) {
        SCOPED_TRACE(sample == AudioOutput::Format::Sample::Float ? "float" : "16-bit");
        metersWhatIsHeard(file, sample);
    }
}

void PreviewPlayerTest::metersWhatIsHeard(const QString &file, AudioOutput::Format::Sample sample)
{
    ManualOutputs outputs;
    outputs.sample = sample;
    PreviewPlayer player(outputs.factory());
    ASSERT_TRUE(await(player.load(file)).ok());
    EXPECT_EQ(player.channelCount(), 2);
    EXPECT_NEAR(player.duration(), 1.5, 0.01);
    ASSERT_TRUE(playAndWaitForStart(player, outputs));

    // A quarter second at 44.1 kHz is 11025 frames, with two samples each. It lies wholly within
    // the silent half second.
    ASSERT_EQ(outputs.last()->takeAll(11025).size(), 2 * 11025); // 0.25 s
    EXPECT_EQ(player.averagePowerDecibels(0), -160);
    EXPECT_NEAR(player.currentTime(), 0.25, 0.001);

    // 11025 + 22050 = 33075 frames, or 0.75 s: the position is now a quarter second into the tone,
    // so the silence before it must no longer weigh on the level.
    ASSERT_EQ(outputs.last()->takeAll(22050).size(), 2 * 22050); // to 0.75 s
    for (int channel : {0, 1}) {
        EXPECT_NEAR(player.averagePowerDecibels(channel), -20, 0.1);
        EXPECT_NEAR(PreviewMeter::level({player.averagePowerDecibels(channel)}), 0.539, 0.002);
    }
    EXPECT_EQ(player.averagePowerDecibels(2), -160) << "no such channel";
}

// However the reads are cut (a sample at a time, across the decoder's own
// frames, the whole file at once), the ramp comes out whole and in order,
// after a seek too.
TEST_F(PreviewPlayerTest, DecoderReadsTheSameSamplesWhateverTheReadSize)
{
    const QString file = path(QStringLiteral("ramp.wav"));
    // Dividing by a power of two loses nothing in a float for numbers this small, so samples can
    // be compared with ASSERT_EQ, without a tolerance.
    ASSERT_TRUE(makeWave(file, QStringLiteral("n/1048576"), 1.0));
    for (const int readFrames : {1, 333, 4096, 100'000}) {
        // A new decoder for each read size, so none starts from the position another one left.
        AudioResult<std::shared_ptr<AudioDecoder>> opened = AudioDecoder::open(file);
        ASSERT_TRUE(opened.ok());
        AudioDecoder &decoder = *opened.value();
        QString error;
        // The same rate and channel count as the file, so no resampling changes the values.
        ASSERT_TRUE(decoder.configure(AudioOutput::Format{44100, 1}, &error)) << error.toStdString();
        // The first pass reads from the start without any seek. The second seeks back after the
        // end was reached, which must work as well.
        for (const qint64 from : {qint64(0), qint64(30'001)}) {
            if (from > 0) {
                ASSERT_TRUE(decoder.seek(from, &error)) << error.toStdString();
            }
            std::vector<float> buffer(static_cast<size_t>(readFrames));
            qint64 next = from;
            int frames = 0;
            // The loop ends on 0 and on a negative result alike; the check after it accepts only
            // 0, the regular end.
            while ((frames = decoder.read(reinterpret_cast<char *>(buffer.data()), readFrames, &error)) > 0) {
                for (int i = 0; i < frames; ++i, ++next)
                    ASSERT_EQ(buffer[static_cast<size_t>(i)], float(next) / 1048576) << readFrames << " at " << next;
            }
            EXPECT_EQ(frames, 0) << error.toStdString();
            EXPECT_EQ(next, 44100) << readFrames << " from " << from;
        }
    }
}

// A file longer than the ring: it is refilled as the output takes from it,
// with no frame lost or repeated across its wrap, to the end.
TEST_F(PreviewPlayerTest, PlaysAFileLongerThanTheRingWithoutAGap)
{
    const QString file = path(QStringLiteral("long-ramp.wav"));
    // 5 s are 220500 frames, still few enough for each ramp value to be exact.
    ASSERT_TRUE(makeWave(file, QStringLiteral("n/1048576"), 5.0));
    ManualOutputs outputs;
    PreviewPlayer player(outputs.factory());
    ASSERT_TRUE(await(player.load(file)).ok());
    // Attached before playback starts, so the end can't go unrecorded.
    QSignalSpy finished(&player, &PreviewPlayer::finished);
    ASSERT_TRUE(playAndWaitForStart(player, outputs));
    const QList<float> heard = outputs.last()->takeAll(5 * 44100);
    ASSERT_EQ(heard.size(), 5 * 44100);
    // Each frame has its own value, so a lost or repeated one shows up at the first wrong index.
    for (qsizetype n = 0; n < heard.size(); ++n)
        ASSERT_EQ(heard[n], float(n) / 1048576) << "frame " << n;
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());
}

// Seeks decode to the exact frame: the ramp's sample n is n / 2^20.
TEST_F(PreviewPlayerTest, SeekLandsOnTheExactFrameAndIsClamped)
{
    const QString file = path(QStringLiteral("ramp.wav"));
    ASSERT_TRUE(makeWave(file, QStringLiteral("n/1048576"), 2.0));
    ManualOutputs outputs;
    PreviewPlayer player(outputs.factory());
    ASSERT_TRUE(await(player.load(file)).ok());
    EXPECT_EQ(player.channelCount(), 1);
    ASSERT_TRUE(playAndWaitForStart(player, outputs));
    EXPECT_EQ(outputs.last()->take(3).value(2), 2.0f / 1048576);

    struct Row {
        double seconds;
        qint64 frame;
    };
    // 1.5 * 44100 is 66150, and 0.000023 * 44100 is about 1.01, so frame 1. Negative and NaN go to
    // the start. The order mixes jumps back and forward.
    for (const Row &row : {Row{1.5, 66150}, Row{0.000023, 1}, Row{-4, 0}, Row{kNaN, 0}, Row{0.75, 33075}}) {
        player.seek(row.seconds);
        EXPECT_NEAR(player.currentTime(), double(row.frame) / 44100, 1e-4) << "at once, before the worker";
        // A single take() must already bring all four frames from the new place, with nothing
        // decoded before the seek in front of them.
        const QList<float> heard = outputs.last()->take(4);
        ASSERT_EQ(heard.size(), 4) << row.seconds;
        EXPECT_EQ(heard[0], float(row.frame) / 1048576) << row.seconds;
        EXPECT_EQ(heard[3], float(row.frame + 3) / 1048576) << row.seconds;
    }
    // Clamped to the duration, where no frames are left to take.
    player.seek(1e300);
    EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());
    EXPECT_TRUE(outputs.last()->take(4).isEmpty()) << "nothing after the end";
}

TEST_F(PreviewPlayerTest, PlaysToTheEndAndAgainFromTheStart)
{
    const QString file = path(QStringLiteral("short.wav"));
    ASSERT_TRUE(makeWave(file, QStringLiteral("n/1048576"), 0.2));
    ManualOutputs outputs;
    PreviewPlayer player(outputs.factory());
    ASSERT_TRUE(await(player.load(file)).ok());
    QSignalSpy finished(&player, &PreviewPlayer::finished);
    ASSERT_TRUE(playAndWaitForStart(player, outputs));
    // 0.2 s at 44.1 kHz, the whole file.
    EXPECT_EQ(outputs.last()->takeAll(8820).size(), 8820);
    ASSERT_TRUE(finished.wait(kWaitMs));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_DOUBLE_EQ(player.currentTime(), player.duration());

    player.play();
    EXPECT_TRUE(player.isPlaying());
    // Play at the end goes back to 0 within the call, before any new frame is decoded.
    EXPECT_DOUBLE_EQ(player.currentTime(), 0);
    QList<float> again;
    // The first takes may come back empty while the start is decoded again. The first that brings
    // anything must begin with frame 0.
    ASSERT_TRUE(waitUntil([&] {
        again = outputs.last()->take(2);
        return !again.isEmpty();
    }));
    EXPECT_EQ(again[0], 0.0f);
}

TEST_F(PreviewPlayerTest, FilesThatAreNotAudioFailToLoad)
{
    const QString text = path(QStringLiteral("notes.mp3"));
    ASSERT_TRUE(writeFile(text, QByteArray("just some text, not audio\n").repeated(40)));
    const QString truncated = path(QStringLiteral("truncated.mp3"));
    const QString tone = path(QStringLiteral("tone.mp3"));
    ASSERT_TRUE(makeTone(tone, 2));
    // The first 3000 bytes still hold the start of the sound, so this file has to load.
    ASSERT_TRUE(writeFile(truncated, readFile(tone).left(3000)));
    // A playlist may name anything; the decoder opens nothing but the file it is given.
    const QString playlist = path(QStringLiteral("playlist.mp3"));
    // The entry names the playable tone above: a decoder that followed the playlist would load it,
    // and the failure expected below would not come.
    ASSERT_TRUE(writeFile(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:2.0,\n" + QFile::encodeName(tone)
                                        + "\n#EXT-X-ENDLIST\n"));

    for (const QString &file : {text, path(QStringLiteral("missing.mp3")), playlist}) {
        ManualOutputs outputs;
        PreviewPlayer player(outputs.factory());
        const AudioResult<bool> loaded = await(player.load(file));
        ASSERT_FALSE(loaded.ok()) << file.toStdString();
        // Only the beginning is compared, as the rest depends on the cause.
        EXPECT_TRUE(loaded.error().errorDescription().startsWith(QStringLiteral("The MP3 could not be played: ")));
        EXPECT_FALSE(player.isLoaded());
    }

    // A file cut short plays what it has and ends.
    ManualOutputs outputs;
    PreviewPlayer player(outputs.factory());
    ASSERT_TRUE(await(player.load(truncated)).ok());
    QSignalSpy finished(&player, &PreviewPlayer::finished);
    ASSERT_TRUE(playAndWaitForStart(player, outputs));
    // How many frames the cut file yields isn't known beforehand, so they are pulled and thrown
    // away until the player reports the end.
    ASSERT_TRUE(waitUntil([&] {
        outputs.last()->take(4096);
        return !finished.isEmpty();
    }));
}

TEST_F(PreviewPlayerTest, ALostDeviceStopsAndTheNextPlayOpensTheCurrentOne)
{
    const QString file = path(QStringLiteral("ramp.wav"));
    ASSERT_TRUE(makeWave(file, QStringLiteral("n/1048576"), 2.0));
    ManualOutputs outputs;
    PreviewPlayer player(outputs.factory());
    ASSERT_TRUE(await(player.load(file)).ok());
    QSignalSpy lost(&player, &PreviewPlayer::outputLost);
    ASSERT_TRUE(playAndWaitForStart(player, outputs));
    // 4410 frames are 0.1 s, the position expected after the loss.
    outputs.last()->take(4410);
    outputs.last()->loseDevice();
    ASSERT_TRUE(lost.wait(kWaitMs));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_NEAR(player.currentTime(), 0.1, 1e-4);

    player.play();
    // The lost output isn't started again: a second one is made, with a start count of its own.
    ASSERT_TRUE(waitUntil([&] { return outputs.made.size() == 2 && outputs.last() && outputs.last()->starts == 1; }));
    const QList<float> resumed = outputs.last()->take(1);
    ASSERT_EQ(resumed.size(), 1);
    // Frames 0 to 4409 were heard, so 4410 comes next. Frames decoded ahead but never taken must
    // not be skipped.
    EXPECT_EQ(resumed[0], 4410.0f / 1048576) << "continues where the sound was last heard";
}

// With no sound server in the test environment there is no default device.
TEST_F(PreviewPlayerTest, NoOutputDeviceIsAFailure)
{
    const QString tone = path(QStringLiteral("tone.mp3"));
    ASSERT_TRUE(makeTone(tone, 1));
    PreviewPlayer player(AudioOutputs::deviceFactory());
    const AudioResult<bool> loaded = await(player.load(tone));
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().errorDescription(), QStringLiteral("No audio output device is available."));
}

// Qt's sound engine looks for a server once and never again: a preview tried
// before the sound server started must not leave every later one silent.
TEST_F(PreviewPlayerTest, ASoundServerStartedLaterIsUsed)
{
    const QString tone = path(QStringLiteral("tone.mp3"));
    ASSERT_TRUE(makeTone(tone, 1));
    // A runtime folder of its own, and no server the sound library may start by itself.
    const QString runtime = path(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // A runtime folder is expected to be open to its owner only.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile config(path(QStringLiteral("client.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("autospawn = no\n");
    config.close();
    // These settings apply to the whole process and must be in place before the first player looks
    // for a server.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("PULSE_CLIENTCONFIG", QFile::encodeName(config.fileName()));
    // This variable would take precedence over the socket in the runtime folder.
    qunsetenv("PULSE_SERVER");

    {
        // The failed attempt has to come first, in this same process: it is what could leave later
        // previews silent. The block destroys this player before the server starts.
        PreviewPlayer player(AudioOutputs::deviceFactory());
        const AudioResult<bool> loaded = await(player.load(tone));
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().errorDescription(), AudioOutputs::noDeviceMessage());
    }

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -n skips the default configuration, so both modules are named here: the null sink provides a
    // device without hardware, and the protocol module opens the socket that clients connect to.
    server.start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=20"),
                  QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                  QStringLiteral("--log-level=error"), QStringLiteral("-L"), QStringLiteral("module-null-sink"),
                  QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix")});
    ASSERT_TRUE(server.waitForStarted()) << "pulseaudio: " << server.errorString().toStdString();
    // Runs on each way out, failed assertions included. The player below is declared later and so
    // goes first, while the server is still up.
    const auto stopServer = qScopeGuard([&server] {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
    });
    // A started process isn't listening yet, so the socket is tried until it accepts a connection.
    ASSERT_TRUE(waitUntil([&] {
        QLocalSocket probe;
        probe.connectToServer(runtime + QStringLiteral("/pulse/native"));
        return probe.waitForConnected(100);
    }));

    PreviewPlayer player(AudioOutputs::deviceFactory());
    const AudioResult<bool> loaded = await(player.load(tone));
    // error() is read only if loading failed.
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? QString() : loaded.error().errorDescription()).toStdString();
}

// The device lives in a module loaded on first use; without it the preview says
// it cannot play instead of failing silently.
TEST_F(PreviewPlayerTest, MissingOutputModuleIsAFailure)
{
    const QString tone = path(QStringLiteral("tone.mp3"));
    ASSERT_TRUE(makeTone(tone, 1));
    // Nothing exists at this path in the temporary folder, so loading the module has to fail.
    PreviewPlayer player(AudioOutputs::deviceFactory(path(QStringLiteral("no-such-module"))));
    const AudioResult<bool> loaded = await(player.load(tone));
    ASSERT_FALSE(loaded.ok());
    // Differs from the message for a missing device, so the two causes can be told apart.
    EXPECT_EQ(loaded.error().errorDescription(),
              QStringLiteral("The MP3 could not be played: The audio output could not be loaded."));
}

// The module built beside the app loads: the preview either plays on the default
// device or, with none (as on a bare test display), says so.
TEST_F(PreviewPlayerTest, BuiltOutputModuleLoads)
{
    const QString tone = path(QStringLiteral("tone.mp3"));
    ASSERT_TRUE(makeTone(tone, 1));
    PreviewPlayer player(AudioOutputs::deviceFactory());
    const AudioResult<bool> loaded = await(player.load(tone));
    // Both outcomes pass, with or without a device. Any other error, such as a module that doesn't
    // load, fails the test.
    if (!loaded.ok()) {
        EXPECT_EQ(loaded.error().errorDescription(), AudioOutputs::noDeviceMessage());
    }
}

/*
 * Plays a file by decoding it on a worker thread into a ring buffer that the audio output pulls
 * from. PreviewPlayer posts load, play, pause and seek to PreviewPlayback, which answers through
 * signals and the atomics in PreviewPlaybackShared. On the worker, refill decodes and meters into
 * the ring, pull copies out and queues the next refill, and checkEnd reports the end once the
 * output has run dry. Play, pause and seek do nothing until a load has succeeded. Play, pause and
 * seek carry a rising number, by which late answers to earlier ones are recognised.
 */
#include "Audio/PreviewPlayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <QCoroFuture>

#include "Audio/AudioDecoder.h"
#include "Audio/PreviewMeter.h"

namespace {

constexpr double kRingSeconds = 2.0;
// The ring is topped up once what it holds falls under this: while playing,
// about every half second, in one go, on the wake-up of an output pull.
constexpr double kLowWaterSeconds = 1.5;
// Decoding per refill is bounded so that the output's pulls, on the same
// thread, are never held up for long.
constexpr double kMaxDecodeSecondsPerRefill = 0.5;
// How often the end is looked for while the output plays out what it holds.
constexpr int kDrainPollMs = 20;
constexpr int kMaxChannels = 2;
constexpr int kBlockFrames = 64;
constexpr int kBlockCount = 16384; // > 10 s of levels at 96 kHz, far more than is buffered
constexpr double kMeterWindowSeconds = 1.0 / 30;

} // namespace

// What the worker publishes for the GUI thread: the frame being heard and
// the levels of what was decoded, by block of 64 frames of the file.
struct PreviewPlaybackShared {
    // One slot of the level table. The tag is the number of the block held, or -1 while the slot
    // is empty or being rewritten.
    struct Block {
        std::atomic<qint64> tag{-1};
        std::atomic<int> frames{0};
        std::array<std::atomic<float>, kMaxChannels> sum{};
    };

    std::atomic<qint64> heardFrame{0};
    // The number of the last seek the worker has carried out; currentTime compares it with the
    // last one requested.
    std::atomic<quint64> seekTaken{0};
    std::atomic<qint64> underruns{0};
    std::atomic<bool> delivered{false};
    std::array<Block, kBlockCount> blocks;

    void publishBlock(qint64 block, int frames, const std::array<double, kMaxChannels> &sums)
    {
        // Blocks share slots: 0 and 16384 both land in slot 0, and the tag tells which one is
        // there.
        Block &entry = blocks[static_cast<size_t>(block % kBlockCount)];
        entry.tag.store(-1, std::memory_order_relaxed);
        // Keeps the -1 ahead of the new values, so a reader that picks up any of them also finds
        // the tag changed on its second look.
        std::atomic_thread_fence(std::memory_order_release);
        entry.frames.store(frames, std::memory_order_relaxed);
        for (int c = 0; c < kMaxChannels; ++c)
            entry.sum[static_cast<size_t>(c)].store(static_cast<float>(sums[static_cast<size_t>(c)]),
                                                    std::memory_order_relaxed);
        entry.tag.store(block, std::memory_order_release);
    }

    // Sum of squares and frame count of `block` on `channel`, when still held.
    bool readBlock(qint64 block, int channel, double *sum, int *frames) const
    {
        // Takes no lock: the values count only if the tag named this block both before and after
        // they were read. Otherwise the result is false and the outputs stay untouched.
        const Block &entry = blocks[static_cast<size_t>(block % kBlockCount)];
        const qint64 before = entry.tag.load(std::memory_order_acquire);
        const int count = entry.frames.load(std::memory_order_relaxed);
        const float value = entry.sum[static_cast<size_t>(channel)].load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (before != block || entry.tag.load(std::memory_order_relaxed) != block)
            return false;
        *sum = value;
        *frames = count;
        return true;
    }
};

// The worker: decoder, ring buffer and output, all on the player's thread.
class PreviewPlayback final : public QObject {
    Q_OBJECT

public:
    struct Opened {
        bool done = false;
        std::optional<AudioEngineError> error;
        double duration = 0;
        int sampleRate = 0;
        int channels = 0;
    };

    // The timer is parented to this object so that moveToThread takes it along to the worker's
    // thread.
    PreviewPlayback(std::shared_ptr<PreviewPlaybackShared> shared, AudioOutputFactory factory)
        : m_shared(std::move(shared))
        , m_factory(std::move(factory))
        , m_drain(this)
    {
        m_drain.setSingleShot(true);
        m_drain.setInterval(kDrainPollMs);
        connect(&m_drain, &QTimer::timeout, this, [this] { checkEnd(); });
    }

    ~PreviewPlayback() override
    {
        // The output must stop pulling before the members go: its callback reads m_ring, which is
        // destroyed ahead of m_output.
        if (m_output)
            m_output->stop();
    }

    // Fills `opened` with either an error or the negotiated format. The first refill runs here, so
    // the ring holds up to half a second before play is called and a file that cannot be decoded
    // fails at load.
    void open(const QString &path, Opened &opened)
    {
        AudioResult<std::shared_ptr<AudioDecoder>> decoder = AudioDecoder::open(path);
        if (!decoder) {
            opened.error = decoder.error();
            return;
        }
        m_decoder = std::move(decoder).value();
        const AudioDecoder::Info info = m_decoder->info();
        QString error;
        if (!openOutput(AudioOutput::Format{info.sampleRate, std::min(info.channels, kMaxChannels)}, &error)) {
            opened.error = error == AudioOutputs::noDeviceMessage() ? AudioEngineError::processFailed(error)
                                                                    : AudioEngineError::playback(error);
            return;
        }
        // Has to follow openOutput, which settles the m_format that the ring is sized by.
        allocateBuffers();
        refill();
        if (!m_failure.isEmpty()) {
            opened.error = AudioEngineError::playback(m_failure);
            return;
        }
        opened.duration = info.durationSeconds;
        opened.sampleRate = m_format.sampleRate;
        opened.channels = m_format.channels;
    }

    void play(quint64 command)
    {
        m_command = command;
        // m_failure is never cleared, so after a decoding error this worker ignores play.
        if (!m_failure.isEmpty())
            return;
        if (m_lost) {
            // The device went away: the current default one takes over where
            // the sound was last heard.
            const int oldRate = m_format.sampleRate;
            // If this fails, m_lost stays true and the next play tries again.
            QString error;
            if (!openOutput(m_format, &error)) {
                m_playing = false;
                Q_EMIT lost(command);
                return;
            }
            allocateBuffers();
            m_lost = false;
            // The new output may run at another rate, so the position is rescaled: frame 441000 at
            // 44100 Hz becomes 480000 at 48000 Hz. Generation 0 marks a seek of the worker's own,
            // which leaves seekTaken alone.
            seekTo(m_shared->heardFrame.load() * m_format.sampleRate / std::max(1, oldRate), 0);
        }
        if (atEnd())
            seekTo(0, 0);
        m_playing = true;
        // Not started on the first play, after a seek made while paused, or on a new output; a
        // merely suspended output is resumed with what it still holds.
        if (!m_started) {
            QString error;
            m_started = m_output->start([this](char *out, int frames) { return pull(out, frames); }, &error);
            if (!m_started) {
                m_playing = false;
                m_lost = true;
                Q_EMIT lost(command);
            }
        } else {
            m_output->resume();
        }
    }

    void pause(quint64 command)
    {
        m_command = command;
        m_playing = false;
        if (m_output && m_started)
            m_output->suspend();
        publishPosition();
    }

    void seek(qint64 frame, quint64 generation, quint64 command)
    {
        m_command = command;
        seekTo(frame, generation);
    }

Q_SIGNALS:
    void finished(quint64 command);
    void failed(quint64 command, const QString &message);
    void lost(quint64 command);

private:
    void allocateBuffers()
    {
        // Sized in whole frames, so that a wrap never splits one: 2 s at 44100 Hz gives 88200
        // frames.
        m_ring.assign(static_cast<size_t>(std::ceil(kRingSeconds * m_format.sampleRate)) * m_format.bytesPerFrame(), 0);
        m_lowWater = static_cast<qint64>(kLowWaterSeconds * m_format.sampleRate);
        m_ringRead = 0;
        m_ringCount = 0;
    }

    bool openOutput(AudioOutput::Format wanted, QString *error)
    {
        // The old output goes first, so on failure m_output is null and m_format keeps its earlier
        // value. The decoder is set to the format the output agreed to, which may differ from the
        // one wanted.
        m_output.reset();
        m_started = false;
        std::unique_ptr<AudioOutput> output = m_factory();
        const std::optional<AudioOutput::Format> format = output->negotiate(wanted, error);
        if (!format)
            return false;
        if (!m_decoder->configure(*format, error))
            return false;
        m_format = *format;
        m_output = std::move(output);
        connect(m_output.get(), &AudioOutput::lost, this, [this] { onLost(); });
        return true;
    }

    // Moves decoder, ring, counters and meter to `frame` together, then restarts the output if it
    // was running. While paused it stays stopped, and play starts it.
    void seekTo(qint64 frame, quint64 generation)
    {
        const bool wasStarted = m_started;
        if (m_output && m_started) {
            // Whatever the output still holds belongs to the old position.
            m_output->stop();
            m_started = false;
        }
        QString error;
        if (!m_decoder->seek(frame, &error)) {
            fail(error);
            return;
        }
        m_ringRead = 0;
        m_ringCount = 0;
        m_decodedFrame = frame;
        m_consumedFrame = frame;
        // The heard position is not let fall below this, whatever the output reports as buffered.
        m_seekBase = frame;
        m_endOfFile = false;
        m_starved = false;
        // Drops the half-filled meter block, whose frames came from before the jump.
        m_blockFrames = 0;
        m_blockSums = {};
        m_shared->heardFrame.store(frame);
        // Stored after heardFrame, so once currentTime sees this generation it also reads the new
        // position and not the old one.
        if (generation)
            m_shared->seekTaken.store(generation);
        refill();
        if (m_playing && wasStarted && m_failure.isEmpty()) {
            m_started = m_output->start([this](char *out, int frames) { return pull(out, frames); }, &error);
            if (!m_started)
                onLost();
        }
    }

    bool atEnd() const { return m_endOfFile && m_ringCount == 0; }

    // Called by the output for up to `frames` frames; returns how many were copied, fewer when the
    // ring runs short.
    int pull(char *out, int frames)
    {
        const size_t frameBytes = static_cast<size_t>(m_format.bytesPerFrame());
        const int count = static_cast<int>(std::min<qint64>(frames, m_ringCount));
        const size_t capacity = m_ring.size() / frameBytes;
        int copied = 0;
        while (copied < count) {
            const size_t at = (m_ringRead + copied) % capacity;
            // A copy stops at the ring's end and goes on from its start, so there are at most two.
            // With a capacity of 96000, reading 2000 frames from 95000 takes 1000 there and 1000
            // from index 0.
            const int run = static_cast<int>(std::min<size_t>(count - copied, capacity - at));
            std::memcpy(out + static_cast<size_t>(copied) * frameBytes, m_ring.data() + at * frameBytes,
                        static_cast<size_t>(run) * frameBytes);
            copied += run;
        }
        m_ringRead = (m_ringRead + count) % capacity;
        m_ringCount -= count;
        m_consumedFrame += count;
        if (count > 0)
            m_shared->delivered.store(true, std::memory_order_relaxed);
        // A run of short pulls counts as one underrun, until a pull is filled completely. Running
        // short at the end of the file or while not playing does not count.
        if (count < frames && m_playing && !m_endOfFile) {
            if (!m_starved)
                m_shared->underruns.fetch_add(1);
            m_starved = true;
        } else if (count == frames) {
            m_starved = false;
        }
        publishPosition();
        // Decoding and the end run after the pull has returned, not inside
        // the output's own callback.
        if ((!m_endOfFile && m_ringCount < m_lowWater) || atEnd())
            scheduleRefill();
        return count;
    }

    void scheduleRefill()
    {
        // Several pulls can come before the event loop turns; the flag keeps them to one queued
        // refill.
        if (m_refillQueued)
            return;
        m_refillQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_refillQueued = false;
                refill();
            },
            Qt::QueuedConnection);
    }

    void publishPosition()
    {
        // Frames taken minus those the output still holds; never behind the last seek.
        const qint64 buffered = m_output && m_started ? m_output->bufferedFrames() : 0;
        // With 48000 frames taken and 4800 still in the output, frame 43200 is being heard; after
        // a seek to 46000 the result would be held at 46000.
        m_shared->heardFrame.store(std::max(m_seekBase, m_consumedFrame - buffered));
    }

    // Decodes straight into the free part of the ring, up to the budget.
    void refill()
    {
        if (!m_decoder || !m_failure.isEmpty())
            return;
        const qint64 frameBytes = m_format.bytesPerFrame();
        const qint64 capacity = static_cast<qint64>(m_ring.size()) / frameBytes;
        qint64 budget = static_cast<qint64>(kMaxDecodeSecondsPerRefill * m_format.sampleRate);
        while (!m_endOfFile && budget > 0 && m_ringCount < capacity) {
            const qint64 write = (static_cast<qint64>(m_ringRead) + m_ringCount) % capacity;
            // Limited to the unbroken stretch up to the ring's end. At 48000 Hz with capacity
            // 96000, read index 80000 and 10000 frames held, the first run is 6000 frames at
            // 90000; the next starts at 0 and takes the 18000 left of the budget.
            const int run = static_cast<int>(std::min({capacity - m_ringCount, capacity - write, budget}));
            char *at = m_ring.data() + write * frameBytes;
            QString error;
            const int frames = m_decoder->read(at, run, &error);
            if (frames < 0) {
                fail(error);
                return;
            }
            if (frames == 0) {
                m_endOfFile = true;
                break;
            }
            // Must come before m_decodedFrame advances, since the meter takes that as the position
            // of the first frame in `at`.
            meter(at, frames);
            m_ringCount += frames;
            m_decodedFrame += frames;
            budget -= frames;
        }
        // Also reached when nothing was decoded: once the ring is empty at the end of the file,
        // pull queues a refill just to get here.
        checkEnd();
    }

    // Finished once the output has played out the last frame.
    void checkEnd()
    {
        // Reached from refills and from the drain timer, so a pause, seek or failure in between
        // makes it do nothing.
        if (!m_playing || !m_started || !atEnd())
            return;
        publishPosition();
        if (m_output->bufferedFrames() > 0) {
            m_drain.start();
            return;
        }
        m_playing = false;
        m_output->suspend();
        m_shared->heardFrame.store(m_consumedFrame);
        // Carries the number of the last command the worker took, so that the player can drop this
        // if it has issued a newer one.
        Q_EMIT finished(m_command);
    }

    // Levels of decoded frames, by block of the file, for the meter to read
    // once they are heard.
    void meter(const char *data, int frames)
    {
        if (m_format.sample == AudioOutput::Format::Sample::Float)
            meterSamples<float>(data, frames, 1.0);
        else
            meterSamples<qint16>(data, frames, 1.0 / 32768);
    }

    template <typename Sample>
    void meterSamples(const char *data, int frames, double scale)
    {
        // m_blockSums has kMaxChannels entries, so the output's format must not have more channels
        // than that.
        const int channels = m_format.channels;
        int done = 0;
        while (done < frames) {
            const qint64 frame = m_decodedFrame + done;
            // Cuts the data at block borders. With m_decodedFrame at 100 and 50 frames, the first
            // run is 28 frames and completes block 1 (64 to 127); the other 22 begin block 2.
            const int run = static_cast<int>(std::min<qint64>(frames - done, kBlockFrames - frame % kBlockFrames));
            const char *at = data + static_cast<size_t>(done) * channels * sizeof(Sample);
            for (int i = 0; i < run; ++i) {
                for (int c = 0; c < channels; ++c, at += sizeof(Sample)) {
                    Sample sample;
                    // Copied out because the ring is plain bytes, with no promise of alignment for
                    // Sample.
                    std::memcpy(&sample, at, sizeof sample);
                    const double value = double(sample) * scale;
                    m_blockSums[static_cast<size_t>(c)] += value * value;
                }
            }
            m_blockFrames += run;
            done += run;
            if ((frame + run) % kBlockFrames == 0) {
                m_shared->publishBlock((frame + run - 1) / kBlockFrames, m_blockFrames, m_blockSums);
                m_blockFrames = 0;
                m_blockSums = {};
            }
        }
        // A partial block goes out with its own frame count, so its mean is right, and is
        // published again as it grows.
        if (m_blockFrames > 0) // the end of the file, or the block is still filling
            m_shared->publishBlock((m_decodedFrame + frames - 1) / kBlockFrames, m_blockFrames, m_blockSums);
    }

    void fail(const QString &message)
    {
        // Never left empty, because a non-empty m_failure is what marks the worker as failed.
        m_failure = message.isEmpty() ? QStringLiteral("The file could not be decoded.") : message;
        m_playing = false;
        m_drain.stop();
        if (m_output && m_started)
            m_output->stop();
        m_started = false;
        Q_EMIT failed(m_command, AudioEngineError::playback(m_failure).errorDescription());
    }

    void onLost()
    {
        // Has to run while m_started is still true, so that frames the output never played are
        // subtracted; play resumes from this position.
        publishPosition();
        m_playing = false;
        m_lost = true;
        m_started = false;
        // Stopping it here would re-enter the output's own state handling.
        QTimer::singleShot(0, this, [this] {
            // A play in the meantime may already have opened a new output and cleared m_lost, and
            // that output must be kept.
            if (m_lost)
                m_output.reset();
        });
        Q_EMIT lost(m_command);
    }

    std::shared_ptr<PreviewPlaybackShared> m_shared;
    AudioOutputFactory m_factory;
    std::shared_ptr<AudioDecoder> m_decoder;
    std::unique_ptr<AudioOutput> m_output;
    AudioOutput::Format m_format;
    QTimer m_drain;
    std::vector<char> m_ring; // frames in the output's format
    size_t m_ringRead = 0;    // frames
    qint64 m_ringCount = 0;   // frames
    qint64 m_lowWater = 0;    // frames
    bool m_refillQueued = false;
    qint64 m_decodedFrame = 0;
    qint64 m_consumedFrame = 0;
    qint64 m_seekBase = 0;
    int m_blockFrames = 0;
    std::array<double, kMaxChannels> m_blockSums{};
    bool m_endOfFile = false;
    bool m_playing = false;
    bool m_started = false;
    bool m_lost = false;
    bool m_starved = false;
    quint64 m_command = 0;
    QString m_failure;
};

PreviewPlayer::PreviewPlayer(AudioOutputFactory outputFactory, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<PreviewPlaybackShared>())
{
    m_thread.setObjectName(QStringLiteral("Preview player"));
    // Created without a parent, since Qt does not move an object that has one to another thread.
    auto *playback = new PreviewPlayback(m_shared, std::move(outputFactory));
    playback->moveToThread(&m_thread);
    m_playback = playback;
    // Destroys the worker on its own thread as that thread ends.
    connect(&m_thread, &QThread::finished, playback, &QObject::deleteLater);
    connect(playback, &PreviewPlayback::finished, this, [this](quint64 command) {
        // The user has played, paused or sought since the worker sent this, so it no longer
        // describes the current state.
        if (command != m_commands)
            return;
        m_playing = false;
        m_atEnd = true;
        Q_EMIT finished();
    });
    // Taken whatever its command number, because the worker cannot recover; m_loaded turns false
    // and further commands are ignored.
    connect(playback, &PreviewPlayback::failed, this, [this](quint64, const QString &message) {
        m_playing = false;
        m_loaded = false;
        Q_EMIT failed(message);
    });
    connect(playback, &PreviewPlayback::lost, this, [this](quint64 command) {
        if (command != m_commands)
            return;
        // m_loaded stays true, so a later play can open another output.
        m_playing = false;
        Q_EMIT outputLost();
    });
    m_thread.start();
    // Comes after start because setPriority has no effect on a thread that is not running.
    m_thread.setPriority(QThread::TimeCriticalPriority);
}

PreviewPlayer::~PreviewPlayer()
{
    // Waiting keeps m_thread from being destroyed while it is still running.
    m_thread.quit();
    m_thread.wait();
}

QCoro::Task<AudioResult<bool>> PreviewPlayer::load(QString path)
{
    return loadFile(std::move(path));
}

QCoro::Task<AudioResult<bool>> PreviewPlayer::loadFile(QString path)
{
    // Shared with the worker's call, which can then still write its result if this player is
    // dropped during the wait.
    auto opened = std::make_shared<PreviewPlayback::Opened>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QMetaObject::invokeMethod(m_playback, [playback = m_playback, path, opened, promise] {
        if (playback)
            playback->open(path, *opened);
        opened->done = true;
        promise->finish();
    });
    // Members may be touched after the wait only if this still points to the player.
    QPointer<PreviewPlayer> self(this);
    co_await done;
    // A player dropped while opening, or a thread stopped before it opened anything.
    if (!self || !opened->done)
        co_return AudioEngineError::cancelled();
    if (opened->error)
        co_return *opened->error;
    m_loaded = true;
    // Kept finite and not negative because seek uses it as the upper bound of a clamp that starts
    // at 0.
    m_duration = std::isfinite(opened->duration) ? std::max(0.0, opened->duration) : 0;
    m_sampleRate = opened->sampleRate;
    m_channels = opened->channels;
    co_return true;
}

double PreviewPlayer::currentTime() const
{
    if (!m_loaded || m_sampleRate <= 0)
        return 0;
    // Until the worker has taken the latest seek, the target is reported, so the position does not
    // jump back to the old place.
    if (m_shared->seekTaken.load() < m_seekGeneration)
        return m_seekTarget;
    return std::min(m_duration, static_cast<double>(m_shared->heardFrame.load()) / m_sampleRate);
}

// The mean level of about the last thirtieth of a second heard, or silence when nothing is loaded
// or the channel does not exist.
double PreviewPlayer::averagePowerDecibels(int channel) const
{
    if (!m_loaded || channel < 0 || channel >= m_channels || m_sampleRate <= 0)
        return PreviewMeter::kSilenceDecibels;
    const qint64 heard = m_shared->heardFrame.load();
    const qint64 window = std::max<qint64>(1, std::llround(m_sampleRate * kMeterWindowSeconds));
    // The window is widened to whole blocks. At 44100 Hz it is 1470 frames, so with 44100 heard it
    // spans blocks 666 to 689, up to 1536 frames.
    const qint64 first = std::max<qint64>(0, heard - window) / kBlockFrames;
    const qint64 last = (heard - 1) / kBlockFrames;
    double sum = 0;
    qint64 frames = 0;
    // With nothing heard, (0 - 1) / 64 truncates to 0, so without the check on `heard` block 0
    // would be metered too early.
    for (qint64 block = first; heard > 0 && block <= last; ++block) {
        double blockSum = 0;
        int blockFrames = 0;
        if (m_shared->readBlock(block, channel, &blockSum, &blockFrames)) {
            sum += blockSum;
            frames += blockFrames;
        }
    }
    return PreviewMeter::decibels(frames > 0 ? sum / static_cast<double>(frames) : 0);
}

void PreviewPlayer::play()
{
    if (!m_loaded)
        return;
    // Posted ahead of the play below, and the worker takes them in that order.
    if (m_atEnd)
        seek(0);
    m_playing = true;
    const quint64 command = ++m_commands;
    QMetaObject::invokeMethod(m_playback, [playback = m_playback, command] {
        if (playback)
            playback->play(command);
    });
}

void PreviewPlayer::pause()
{
    if (!m_loaded)
        return;
    m_playing = false;
    const quint64 command = ++m_commands;
    QMetaObject::invokeMethod(m_playback, [playback = m_playback, command] {
        if (playback)
            playback->pause(command);
    });
}

void PreviewPlayer::seek(double seconds)
{
    if (!m_loaded)
        return;
    m_atEnd = false;
    // NaN is replaced first because clamp would pass it through and it has no frame number. At
    // 44100 Hz, 1.5 s becomes frame 66150.
    const double target = std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, m_duration);
    m_seekTarget = target;
    const quint64 generation = ++m_seekGeneration;
    const quint64 command = ++m_commands;
    const qint64 frame = static_cast<qint64>(std::llround(target * m_sampleRate));
    QMetaObject::invokeMethod(m_playback, [playback = m_playback, frame, generation, command] {
        if (playback)
            playback->seek(frame, generation, command);
    });
}

// Counted since construction; loading or seeking does not reset it.
qint64 PreviewPlayer::underrunCount() const
{
    return m_shared->underruns.load();
}

// True from the first pull that received a frame, and it stays true from then on.
bool PreviewPlayer::hasDeliveredAudio() const
{
    return m_shared->delivered.load();
}

#include "PreviewPlayer.moc"

/*
 * Hands out the path of a video's cached MP3, or runs a tool to download it, with one job per
 * video that all its requesters share. A request registers its progress handler, looks in the
 * cache, then joins the job in flight or creates one. The job's coroutine waits for a download
 * slot and for the sweep of leftovers, runs the tool, and sets the outcome that the requesters
 * await. The maps and the slot counter have no lock, and they can change during any co_await, so
 * resumed code looks at them afresh.
 */
#include "Audio/AudioDownloadCoordinator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "Audio/AudioCache.h"
#include "Audio/AudioToolRun.h"
#include "Audio/DownloadsCopy.h"
#include "Audio/ToolCookieFile.h"
#include "Foundation/WorkerPools.h"

namespace {

QString newHandlerID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// One video's run in flight; the starter and every joiner wait for it.
struct AudioDownloadCoordinator::Job : SharedOutcome<AudioResult<QString>> {
    bool forDJ = false;         // a DJ download waits for it: a sign-out keeps it
    QPointer<AudioToolRun> run; // while its tool runs
};

AudioDownloadCoordinator &AudioDownloadCoordinator::shared()
{
    // The instance is a child of the application object and is deleted with it; the QPointer then
    // reads null instead of dangling.
    static QPointer<AudioDownloadCoordinator> instance;
    if (!instance)
        instance = new AudioDownloadCoordinator(QCoreApplication::instance());
    return *instance;
}

AudioDownloadCoordinator::AudioDownloadCoordinator(QObject *parent)
    : QObject(parent)
    , m_stallTimeout(AudioToolRun::kDefaultStallTimeout)
{}

AudioDownloadCoordinator::~AudioDownloadCoordinator()
{
    // The runs are children and go with this object: their tools are killed
    // and their files removed. Runs still waiting for a slot end as cancelled.
    for (Waiter &waiter : std::exchange(m_waitingDownloads, {}))
        waiter.run.resumeLater(QCoreApplication::instance());
}

QFuture<void> AudioDownloadCoordinator::sweepLeftovers()
{
    // Started once and kept, so later calls share one future, which runJob awaits. The task
    // captures nothing of this object and may outlive it.
    if (!m_sweep) {
        m_sweep = QtConcurrent::run(WorkerPools::files(), [] {
            if (const std::optional<QString> root = AudioCache::cacheRoot())
                AudioToolRun::sweepLeftovers(*root);
            ToolCookieFile::sweepLeftovers();
            DownloadsCopy::sweepPartials();
        });
    }
    return *m_sweep;
}

QCoro::Task<AudioResult<QString>> AudioDownloadCoordinator::prepare(QString videoID, bool urgent,
                                                                    std::optional<AudioEngineInstallation> installation,
                                                                    ProgressHandler onProgress, DownloadOwner owner)
{
    // An empty handler becomes one that does nothing, so publishing can call every handler without
    // a test.
    if (!onProgress)
        onProgress = [](double) {};
    return prepareVideo(std::move(videoID), urgent, std::move(installation), std::move(onProgress), owner);
}

void AudioDownloadCoordinator::cancelAccountDownloads()
{
    // Requests still in their cache lookup have no job to cancel here; they compare this count
    // with their own copy afterwards.
    ++m_signOuts;
    // The loop removes entries from m_inFlight, so it walks a copy, which also keeps the `videoID`
    // reference valid.
    const QHash<QString, QSharedPointer<Job>> inFlight = m_inFlight;
    for (auto it = inFlight.cbegin(); it != inFlight.cend(); ++it) {
        const QSharedPointer<Job> &job = it.value();
        if (job->forDJ)
            continue;
        const QString &videoID = it.key();
        // Gone from the books at once: a later request of the video starts afresh,
        // while this run's tool may take a moment to end.
        m_inFlight.remove(videoID);
        m_urgentVideoIDs.remove(videoID);
        m_progressByVideoID.remove(videoID);
        for (auto waiter = m_waitingDownloads.begin(); waiter != m_waitingDownloads.end();) {
            if (waiter->videoID != videoID) {
                ++waiter;
                continue;
            }
            *waiter->ended = true;
            // The flag is set before the resume: runJob then gets false from its slot wait and
            // leaves, having held no slot.
            waiter->run.resumeLater(this);
            waiter = m_waitingDownloads.erase(waiter);
        }
        if (job->run)
            job->run->cancel();
        // Requesters are told now, not when the tool ends. The slot stays taken until runJob sees
        // the tool finish.
        job->set(AudioEngineError::cancelled());
    }
}

void AudioDownloadCoordinator::prioritize(const QString &videoID)
{
    // For any other video the mark would stay behind, as only a lookup or a run clears it.
    if (m_inFlight.contains(videoID) || m_lookingUp.contains(videoID))
        m_urgentVideoIDs.insert(videoID);
}

bool AudioDownloadCoordinator::isInFlight(const QString &videoID) const
{
    return m_inFlight.contains(videoID);
}

QStringList AudioDownloadCoordinator::waitingVideoIDs() const
{
    // In order of arrival, which need not be the order of starting: urgent videos go first.
    QStringList ids;
    for (const Waiter &waiter : m_waitingDownloads)
        ids.append(waiter.videoID);
    return ids;
}

QCoro::Task<AudioResult<QString>>
AudioDownloadCoordinator::prepareVideo(QString videoID, bool urgent,
                                       std::optional<AudioEngineInstallation> installation, ProgressHandler onProgress,
                                       DownloadOwner owner)
{
    // The coordinator may be destroyed during a co_await; members are touched afterwards only if
    // this is still set.
    QPointer<AudioDownloadCoordinator> self(this);
    const quint64 signOuts = m_signOuts;
    sweepLeftovers();
    const QString handlerID = newHandlerID();
    m_progressHandlers[videoID].insert(handlerID, onProgress);
    // A joiner hears the current progress at once instead of waiting for the next report.
    if (const auto stored = m_progressByVideoID.constFind(videoID); stored != m_progressByVideoID.cend())
        onProgress(*stored);

    // A video in flight is joined before any lookup: its folder may hold a
    // file the tool is still writing.
    if (!m_inFlight.contains(videoID)) {
        // A count, not a flag: with two lookups of one video it goes 2, 1, 0, and only the last to
        // finish drops the entry.
        ++m_lookingUp[videoID];
        QCoro::Task<std::optional<QString>> lookup = AudioCache::findPlayableCachedAudioAsync(videoID);
        const std::optional<QString> cached = co_await std::move(lookup);
        if (!self)
            co_return AudioEngineError::cancelled();
        if (--m_lookingUp[videoID] == 0) {
            m_lookingUp.remove(videoID);
            // Asked for urgently meanwhile: this run is, unless none starts.
            if (!m_inFlight.contains(videoID) && m_urgentVideoIDs.remove(videoID))
                urgent = urgent || !cached;
        }
        // If a run began during the lookup, the file found may be one it is still writing, so the
        // request joins that run instead.
        if (cached && !m_inFlight.contains(videoID)) {
            onProgress(1.0);
            removeProgressHandler(handlerID, videoID);
            co_return *cached;
        }
        // The account signed out while its cache was looked at.
        if (owner == DownloadOwner::account && signOuts != m_signOuts) {
            removeProgressHandler(handlerID, videoID);
            co_return AudioEngineError::cancelled();
        }
        // Only starting a run needs the installation; joining one does not.
        if (!installation && !m_inFlight.contains(videoID)) {
            removeProgressHandler(handlerID, videoID);
            co_return AudioEngineError::installationNotFound();
        }
    }

    if (urgent)
        m_urgentVideoIDs.insert(videoID);
    QSharedPointer<Job> job = m_inFlight.value(videoID);
    if (!job) {
        job = QSharedPointer<Job>::create();
        // Entered before the run starts, so that later requests join it and publishProgress, which
        // ignores videos not in flight, lets the first 0 through.
        m_inFlight.insert(videoID, job);
        m_progressByVideoID.insert(videoID, 0);
        publishProgress(0, videoID);
        // Not awaited: the run goes on by itself and reports through `job`. The installation is
        // present here, since a request without one has returned or found a job to join.
        runJob(job, videoID, *installation);
    }
    // Never cleared, so a DJ request that joins an account's run also shields it from a sign-out,
    // along with its other requesters.
    if (owner == DownloadOwner::dj)
        job->forDJ = true;
    Job::Awaiter done = job->wait();
    AudioResult<QString> result = co_await done;
    if (self)
        removeProgressHandler(handlerID, videoID);
    co_return result;
}

QCoro::Task<> AudioDownloadCoordinator::runJob(QSharedPointer<Job> job, QString videoID,
                                               AudioEngineInstallation installation)
{
    QPointer<AudioDownloadCoordinator> self(this);
    const bool granted = co_await downloadSlot(videoID);
    if (!self) {
        if (!job->isSet())
            job->set(AudioEngineError::cancelled());
        co_return;
    }
    if (!granted)
        co_return; // ended while it waited
    // Leftovers of earlier processes go before any run of this one starts.
    QFuture<void> sweep = *m_sweep;
    // m_sweep is set by now, because prepareVideo starts the sweep before any run.
    co_await sweep;
    if (!self) {
        if (!job->isSet())
            job->set(AudioEngineError::cancelled());
        co_return;
    }
    // Cancelled during the sweep: unlike the refused case above, this run holds a slot and must
    // give it back.
    if (job->isSet()) {
        releaseDownloadSlot();
        co_return;
    }

    auto *run = new AudioToolRun(videoID, std::move(installation), this);
    run->setStallTimeout(m_stallTimeout);
    job->run = run;
    connect(run, &AudioToolRun::processStarted, this, [this, videoID] { Q_EMIT downloadStarted(videoID); });
    // An ended run's last reports must not reach a newer run of the video.
    AudioToolRun::ProgressHandler onProgress = [this, videoID, weak = job.toWeakRef()](double value) {
        // After a cancel and a new request, the map holds a different job, so the old run's values
        // are dropped. The weak reference keeps the callback from extending the job's life.
        if (m_inFlight.value(videoID) == weak.toStrongRef())
            publishProgress(value, videoID);
    };
    QCoro::Task<AudioResult<QString>> download = run->download(onProgress);
    AudioResult<QString> result = co_await std::move(download);
    // `run` was a child of the coordinator and is gone as well, so it must not be touched here.
    if (!self) {
        if (!job->isSet())
            job->set(AudioEngineError::cancelled());
        co_return;
    }
    run->deleteLater();
    // Comes before the test for a cancelled job, since that run held a slot too.
    releaseDownloadSlot();
    if (job->isSet())
        co_return; // ended meanwhile; its requesters were told

    // Must precede the removal below, after which publishProgress would drop it.
    if (result.ok())
        publishProgress(1.0, videoID);
    m_inFlight.remove(videoID);
    m_urgentVideoIDs.remove(videoID);
    m_progressByVideoID.remove(videoID);
    // Set last: whoever learns of the end finds the books cleared, and a new request starts
    // afresh.
    job->set(std::move(result));
}

// With runs waiting, the slot passes straight to one of them and the counter stays as it is; it
// falls only when nobody waits.
void AudioDownloadCoordinator::releaseDownloadSlot()
{
    if (m_waitingDownloads.empty()) {
        --m_runningDownloads;
        return;
    }
    auto chosen = std::find_if(m_waitingDownloads.begin(), m_waitingDownloads.end(),
                               [this](const Waiter &waiter) { return m_urgentVideoIDs.contains(waiter.videoID); });
    // No urgent video waits, so the oldest goes. With A, B and C waiting and only C urgent, C
    // starts first, then A.
    if (chosen == m_waitingDownloads.end())
        chosen = m_waitingDownloads.begin();
    // Moved out first, because erasing destroys the list's entry.
    WaitingCoroutine run = std::move(chosen->run);
    m_waitingDownloads.erase(chosen);
    run.resumeLater(this);
}

Suspension<bool> AudioDownloadCoordinator::downloadSlot(const QString &videoID)
{
    // Shared by the list entry and the result below, since the entry is erased before the
    // coroutine resumes and reads the flag.
    const auto ended = std::make_shared<bool>(false);
    return Suspension<bool>(
        [this] {
            if (m_runningDownloads >= kMaxRunningDownloads)
                return false;
            ++m_runningDownloads;
            return true;
        },
        // The releasing run hands its slot over; the counter does not change.
        [this, videoID, ended](WaitingCoroutine run) {
            m_waitingDownloads.push_back(Waiter{videoID, std::move(run), ended});
        },
        [ended] { return !*ended; });
}

void AudioDownloadCoordinator::publishProgress(double value, const QString &videoID)
{
    // Late, non-finite and falling reports are dropped: progress never goes back.
    if (!std::isfinite(value) || !m_inFlight.contains(videoID))
        return;
    const double clamped = std::clamp(value, 0.0, 1.0);
    // Only a lower value is dropped; an equal one passes. The opening 0 relies on this, as
    // prepareVideo stores 0 before publishing it. With 0.4 stored, 0.3 is ignored.
    if (const auto stored = m_progressByVideoID.constFind(videoID);
        stored != m_progressByVideoID.cend() && clamped < *stored) {
        return;
    }
    m_progressByVideoID.insert(videoID, clamped);
    // A copy, so a handler that leads to handlers being added or removed does not disturb the
    // loop.
    const QHash<QString, ProgressHandler> handlers = m_progressHandlers.value(videoID);
    for (const ProgressHandler &handler : handlers)
        handler(clamped);
}

void AudioDownloadCoordinator::removeProgressHandler(const QString &handlerID, const QString &videoID)
{
    auto handlers = m_progressHandlers.find(videoID);
    if (handlers == m_progressHandlers.end())
        return;
    handlers->remove(handlerID);
    // Drops the video's entry with its last handler, so finished videos do not pile up in the map.
    if (handlers->isEmpty())
        m_progressHandlers.erase(handlers);
}

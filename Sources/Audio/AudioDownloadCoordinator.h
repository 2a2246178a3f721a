#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "Audio/AudioEngineInstallation.h"
#include "Audio/AudioEngineModels.h"
#include "Audio/AudioResult.h"
#include "Foundation/SharedOutcome.h"
#include "Foundation/Suspension.h"

class AudioToolRun;

// The one place that starts downloads, shared by every engine of the
// application: at most one run per video (later requesters join it and all
// see the same progress and result), at most two runs at once, and a run that
// someone is waiting for (urgent) takes the next free slot ahead of
// background work. A video whose run is in flight is never looked up in the
// cache, so nobody sees a file that a tool is still writing.
// Owner: itself, one instance per application (parented to the application
// object). Thread: GUI thread only; runs are child processes, lookups go to the
// files pool. Cancellation: a requester that stops waiting changes nothing; a
// sign-out ends the account's runs (cancelAccountDownloads()). When the
// application quits, the coordinator goes with it: its runs' tools are killed,
// their working files removed, and every requester still waiting gets
// AudioEngineError::cancelled() from the event loop. At start-up, and in any
// case before its first run, it sweeps away what the runs of ended processes
// left behind (staging folders, capture files, private cookie copies, copies
// cut short in Downloads): whatever no live process holds the lock of, however
// young.
class AudioDownloadCoordinator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioDownloadCoordinator)

public:
    // Called on the GUI thread with rising values in 0...1.
    using ProgressHandler = std::function<void(double)>;

    static constexpr int kMaxRunningDownloads = 2;

    static AudioDownloadCoordinator &shared();

    // A coordinator of its own (tests, tools); the application uses shared().
    explicit AudioDownloadCoordinator(QObject *parent = nullptr);
    ~AudioDownloadCoordinator() override;

    // How long a run's tool may stay silent before it is ended as hung.
    void setStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }

    // A playable MP3 of `videoID` (valid): joins the run in flight, else takes
    // a cached file, else starts a run with `installation` (none: the tools are
    // missing, AudioEngineError::installationNotFound). `onProgress` first gets
    // the last value published for the video, then every new one, 1 when a
    // started run ends well (a cache hit reports only 1). A run that a DJ
    // download (`owner`) waits for is kept by cancelAccountDownloads().
    QCoro::Task<AudioResult<QString>> prepare(QString videoID, bool urgent,
                                              std::optional<AudioEngineInstallation> installation,
                                              ProgressHandler onProgress, DownloadOwner owner = DownloadOwner::account);

    // At a sign-out: ends every run no DJ download waits for. Queued runs end
    // without starting, running tools are stopped (AudioToolRun::cancel(),
    // which also removes their working files), and the account's preparations
    // still looking at the cache start none. Their requesters get
    // AudioEngineError::cancelled(); a later request starts afresh.
    void cancelAccountDownloads();

    // Marks the video's run urgent when, and only when, one is in flight or
    // asked for (its cache still being looked at).
    void prioritize(const QString &videoID);

    // Starts the sweep of what ended processes left, once (later calls return
    // the same future); the first run waits for it.
    QFuture<void> sweepLeftovers();

    bool isInFlight(const QString &videoID) const;
    int runningDownloads() const { return m_runningDownloads; }
    QStringList waitingVideoIDs() const;

Q_SIGNALS:
    // A run's tool process has started.
    void downloadStarted(const QString &videoID);

private:
    struct Job;
    // A run waiting for a slot; its video is in flight with its job.
    struct Waiter {
        QString videoID;
        WaitingCoroutine run;
        std::shared_ptr<bool> ended; // the run was ended while it waited
    };

    QCoro::Task<AudioResult<QString>> prepareVideo(QString videoID, bool urgent,
                                                   std::optional<AudioEngineInstallation> installation,
                                                   ProgressHandler onProgress, DownloadOwner owner);
    QCoro::Task<> runJob(QSharedPointer<Job> job, QString videoID, AudioEngineInstallation installation);
    void releaseDownloadSlot();
    // Suspends a run until it holds one of the download slots; resumes with
    // false when the run was ended while it waited (it holds no slot then).
    Suspension<bool> downloadSlot(const QString &videoID);
    void publishProgress(double value, const QString &videoID);
    void removeProgressHandler(const QString &handlerID, const QString &videoID);

    QHash<QString, QSharedPointer<Job>> m_inFlight;
    QHash<QString, double> m_progressByVideoID;
    QHash<QString, QHash<QString, ProgressHandler>> m_progressHandlers;
    int m_runningDownloads = 0;
    std::vector<Waiter> m_waitingDownloads;
    QSet<QString> m_urgentVideoIDs;
    QHash<QString, int> m_lookingUp; // video ID -> preparations looking at its cache
    std::chrono::milliseconds m_stallTimeout;
    std::optional<QFuture<void>> m_sweep;
    quint64 m_signOuts = 0; // cancelAccountDownloads() calls
};

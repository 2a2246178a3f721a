#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include "Audio/AudioEngineInstallation.h"
#include "Audio/AudioResult.h"
#include "Foundation/SharedOutcome.h"
#include "Audio/YtDlpVersion.h"

class QProcess;

// One run of the download tool: turns one video into one MP3 in the video's
// audio-cache folder. The tool works in a hidden staging folder of its own
// inside the video's folder; its MP3 is moved into the video's folder (never
// over an existing file) only after the tool exited 0 and the file passed the
// readiness probe, so no half-written file ever carries a ready name. The
// tool's output goes to two hidden capture files (files, not pipes, so the
// tool never blocks on a full pipe), read incrementally off the GUI thread
// every 0.5 s for progress; only their tails are kept.
// The run owns its working files (staging folder, capture files, private
// cookie copy, each locked while it lives): they go when the run ends or is
// destroyed, on every path; sweepLeftovers() removes those of runs that ended
// with their process. The tool and its children never outlive this process,
// however it ends (BackgroundProcess).
// Owner: the download coordinator, one run per video in flight.
// Thread: GUI thread; the tool runs as a background child process, file work
// on WorkerPools::files().
// Cancellation: cancel() sends SIGTERM to the tool's process group (SIGKILL
// 5 s later), so the tool's own children stop too, and download() ends with
// AudioEngineError::cancelled(). A tool that writes nothing for the stall
// timeout is ended the same way and the run fails. Destroying a run kills the
// group at once and waits for it; a suspended download() then ends as
// cancelled.
class AudioToolRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioToolRun)

public:
    // Called on the GUI thread with rising values: up to 0.92 while the tool
    // downloads, 0.96 once it has finished.
    using ProgressHandler = std::function<void(double)>;

    static constexpr double kFinishedFraction = 0.96;
    static constexpr std::chrono::milliseconds kDefaultStallTimeout = std::chrono::minutes(5);

    AudioToolRun(QString videoID, AudioEngineInstallation installation, QObject *parent = nullptr);
    ~AudioToolRun() override;

    // How long the tool may go without writing any output (or any file in its
    // staging folder) before it counts as hung. Set before download().
    void setStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }

    // The path of a playable MP3 in the video's folder: one already there, or
    // the tool's output. Call once.
    QCoro::Task<AudioResult<QString>> download(ProgressHandler onProgress);

    void cancel();

    // The shipped yt-dlp's arguments; options newer than `version` are left out.
    static QStringList bundledArguments(const AudioEngineInstallation::Bundled &tools, const QString &cacheRoot,
                                        const QString &videoFolder, const YtDlpVersion &version,
                                        const std::optional<QString> &cookiesPath, const QString &watchURL);
    static QStringList developerArguments(const QString &watchURL, const QString &videoFolder);
    // The application's environment with the tools' cache homes and a fixed PATH.
    static QProcessEnvironment toolEnvironment(const QString &cacheRoot);

    // Removes staging folders and capture files under `cacheRoot` that no live
    // run holds (left by a process that crashed or was killed), however young.
    // Blocking.
    static void sweepLeftovers(const QString &cacheRoot);

Q_SIGNALS:
    // The tool's process has started.
    void processStarted();

private:
    struct Workspace;
    class OutputMonitor;

    QCoro::Task<AudioResult<QString>> runDownload(ProgressHandler onProgress);
    QCoro::Task<> poll();
    void applyPoll(std::optional<double> progress, qint64 activity);
    void report(double progress);

    QString m_videoID;
    AudioEngineInstallation m_installation;
    ProgressHandler m_onProgress;
    double m_reported = -1;
    QProcess *m_process = nullptr;
    std::shared_ptr<Workspace> m_workspace;
    std::shared_ptr<OutputMonitor> m_monitor;
    QTimer m_progressTimer;
    QTimer m_killTimer;
    bool m_polling = false;
    bool m_cancelled = false;
    bool m_stalled = false;
    std::chrono::milliseconds m_stallTimeout = kDefaultStallTimeout;
    qint64 m_lastActivity = -1;
    QElapsedTimer m_sinceActivity;
    // Shared with the suspended download(), which must be resumable after this object is gone.
    std::shared_ptr<SharedOutcome<bool>> m_ended = std::make_shared<SharedOutcome<bool>>();
    bool m_exitedNormally = false;
    int m_exitCode = 0;
    QString m_launchError;
};

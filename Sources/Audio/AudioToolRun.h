#pragma once

#include <functional>
#include <optional>

#include <QFile>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoroTask>

#include "Audio/AudioEngineInstallation.h"
#include "Audio/AudioResult.h"
#include "Audio/SharedOutcome.h"
#include "Audio/ToolProgressReader.h"
#include "Audio/YtDlpVersion.h"

class QProcess;

// One run of the download tool: turns one video into one MP3 in the video's
// audio-cache folder. The tool's output goes to two hidden capture files in
// that folder (files, not pipes, so the tool never blocks on a full pipe),
// read back every 0.5 s for progress and removed when the run ends.
// Owner: the download coordinator, one run per video in flight.
// Thread: GUI thread; the tool runs as a background child process.
// Cancellation: cancel() sends SIGTERM to the tool's process group (SIGKILL
// 5 s later), so the tool's own children stop too, and download() ends with
// AudioEngineError::cancelled(). Destroying a run kills the group at once.
class AudioToolRun final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioToolRun)

public:
    // Called on the GUI thread with rising values: up to 0.92 while the tool
    // downloads, 0.96 once it has finished.
    using ProgressHandler = std::function<void(double)>;

    static constexpr double kFinishedFraction = 0.96;

    AudioToolRun(QString videoID, AudioEngineInstallation installation, QObject *parent = nullptr);
    ~AudioToolRun() override;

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

Q_SIGNALS:
    // The tool's process has started.
    void processStarted();

private:
    QCoro::Task<AudioResult<QString>> runDownload(ProgressHandler onProgress);
    QCoro::Task<AudioResult<QString>> finishedOutput(QString videoFolder, QString out);
    void readProgress();

    QString m_videoID;
    AudioEngineInstallation m_installation;
    ProgressHandler m_onProgress;
    QProcess *m_process = nullptr;
    QFile m_progressFile;
    ToolProgressReader m_progressReader;
    QTimer m_progressTimer;
    QTimer m_killTimer;
    bool m_cancelled = false;
    SharedOutcome<bool> m_ended;
    bool m_exitedNormally = false;
    int m_exitCode = 0;
    QString m_launchError;
};

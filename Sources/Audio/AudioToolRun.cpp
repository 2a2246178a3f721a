#include "Audio/AudioToolRun.h"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "Audio/AudioCache.h"
#include "Audio/AudioNaming.h"
#include "Audio/BackgroundProcess.h"
#include "Audio/ToolCookieFile.h"
#include "Audio/ToolOutput.h"

namespace {

constexpr int kProgressIntervalMs = 500;
constexpr int kKillGraceMs = 5000;

// The two hidden files that take the tool's output; removed with this object.
struct CaptureFiles {
    QString out;
    QString err;

    ~CaptureFiles()
    {
        if (!out.isEmpty())
            QFile::remove(out);
        if (!err.isEmpty())
            QFile::remove(err);
    }
};

int createPrivateFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

AudioEngineError folderFailure(const QString &what, int error)
{
    return AudioEngineError::processFailed(QStringLiteral("Couldn't create ") + what + QStringLiteral(": ")
                                           + qt_error_string(error));
}

// Both capture files, created empty and private; 0 or the errno of the failure.
int createCaptureFiles(const QString &videoFolder, CaptureFiles &files)
{
    const QString base = videoFolder + QStringLiteral("/.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString out = base + QStringLiteral(".stdout");
    if (const int error = createPrivateFile(out))
        return error;
    files.out = out;
    const QString err = base + QStringLiteral(".stderr");
    if (const int error = createPrivateFile(err))
        return error;
    files.err = err;
    return 0;
}

QString runtimeFolder(const QString &cacheRoot) { return cacheRoot + QStringLiteral("/Runtime"); }

AudioEngineError cacheFolderFailure(int error) { return folderFailure(QStringLiteral("the audio cache folder"), error); }

// Coroutine bodies avoid string literals (g++ 12), so the run's texts live here.
QString captureFilesName() { return QStringLiteral("the tool's output files"); }
QString runtimeFolderName() { return QStringLiteral("the tools' runtime folder"); }

// A tool that skipped the video because it is live or upcoming; the exit
// status says nothing about this.
std::optional<AudioEngineError> liveVideoFailure(const QString &out)
{
    if (!out.contains(QStringLiteral("does not pass filter")))
        return std::nullopt;
    return AudioEngineError::processFailed(
        QStringLiteral("This video is live or has not started yet. Choose a finished video to download its audio."));
}

bool isInside(const QString &path, const QString &folder)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + u'/');
}

} // namespace

AudioToolRun::AudioToolRun(QString videoID, AudioEngineInstallation installation, QObject *parent)
    : QObject(parent), m_videoID(std::move(videoID)), m_installation(std::move(installation))
{
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, &AudioToolRun::readProgress);
    m_killTimer.setSingleShot(true);
    connect(&m_killTimer, &QTimer::timeout, this, [this] {
        if (m_process)
            BackgroundProcess::signalGroup(*m_process, SIGKILL);
    });
}

AudioToolRun::~AudioToolRun()
{
    if (m_process) {
        BackgroundProcess::signalGroup(*m_process, SIGKILL);
        m_process->disconnect(this);
    }
}

QStringList AudioToolRun::bundledArguments(const AudioEngineInstallation::Bundled &tools, const QString &cacheRoot,
                                           const QString &videoFolder, const YtDlpVersion &version,
                                           const std::optional<QString> &cookiesPath, const QString &watchURL)
{
    QStringList arguments{QStringLiteral("--ignore-config"), QStringLiteral("--no-playlist"),
                          QStringLiteral("--match-filters"), QStringLiteral("!is_live & !is_upcoming"),
                          QStringLiteral("--no-warnings"), QStringLiteral("--newline"), QStringLiteral("--progress")};
    if (version.supportsProgressDelta())
        arguments << QStringLiteral("--progress-delta") << QStringLiteral("0.15");
    arguments << QStringLiteral("--progress-template")
              << QStringLiteral("download:CRATEWISE_PROGRESS:%(progress._percent_str)s") << QStringLiteral("--no-mtime")
              << QStringLiteral("--force-overwrites") << QStringLiteral("--retries") << QStringLiteral("3")
              << QStringLiteral("--fragment-retries") << QStringLiteral("3") << QStringLiteral("--socket-timeout")
              << QStringLiteral("20") << QStringLiteral("--format") << QStringLiteral("bestaudio/best")
              << QStringLiteral("--extract-audio") << QStringLiteral("--audio-format") << QStringLiteral("mp3")
              << QStringLiteral("--audio-quality") << QStringLiteral("0") << QStringLiteral("--embed-metadata")
              << QStringLiteral("--windows-filenames") << QStringLiteral("--ffmpeg-location") << tools.ffmpeg;
    if (version.supportsJsRuntimes())
        arguments << QStringLiteral("--js-runtimes") << QStringLiteral("deno:") + tools.deno;
    arguments << QStringLiteral("--cache-dir") << cacheRoot + QStringLiteral("/yt-dlp") << QStringLiteral("--paths")
              << QStringLiteral("home:") + videoFolder << QStringLiteral("--output")
              << QStringLiteral("%(title).180B.%(ext)s") << QStringLiteral("--print")
              << QStringLiteral("after_move:CRATEWISE_OUTPUT:%(filepath)s");
    if (cookiesPath)
        arguments << QStringLiteral("--cookies") << *cookiesPath;
    arguments << watchURL;
    return arguments;
}

QStringList AudioToolRun::developerArguments(const QString &watchURL, const QString &videoFolder)
{
    return {QStringLiteral("-m"), QStringLiteral("engine.cli"), watchURL, QStringLiteral("--out"), videoFolder,
            QStringLiteral("--quality"), QStringLiteral("0")};
}

QProcessEnvironment AudioToolRun::toolEnvironment(const QString &cacheRoot)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DENO_DIR"), cacheRoot + QStringLiteral("/Runtime/Deno"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheRoot + QStringLiteral("/Runtime"));
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    return environment;
}

QCoro::Task<AudioResult<QString>> AudioToolRun::download(ProgressHandler onProgress)
{
    return runDownload(std::move(onProgress));
}

void AudioToolRun::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (m_process && m_process->state() != QProcess::NotRunning) {
        BackgroundProcess::signalGroup(*m_process, SIGTERM);
        m_killTimer.start(kKillGraceMs);
    }
}

void AudioToolRun::readProgress()
{
    if (!m_progressFile.isOpen())
        return;
    const QByteArray bytes = m_progressFile.readAll();
    if (const std::optional<double> fraction = m_progressReader.consume(bytes); fraction && m_onProgress)
        m_onProgress(*fraction);
}

QCoro::Task<AudioResult<QString>> AudioToolRun::runDownload(ProgressHandler onProgress)
{
    QPointer<AudioToolRun> self(this);
    m_onProgress = std::move(onProgress);

    const std::optional<QString> root = AudioCache::cacheRoot();
    if (!root)
        co_return cacheFolderFailure(ENOENT);
    const QString folder = *root + u'/' + AudioNaming::safeComponent(m_videoID);
    if (const int error = AudioCache::makePath(folder))
        co_return cacheFolderFailure(error);

    QCoro::Task<std::optional<QString>> search = AudioCache::newestPlayableMP3Async(folder);
    const std::optional<QString> existing = co_await std::move(search);
    if (!self || m_cancelled)
        co_return AudioEngineError::cancelled();
    if (existing)
        co_return *existing;

    const QProcessEnvironment environment = toolEnvironment(*root);
    const QString watchURL = AudioNaming::watchURL(m_videoID);
    QString program;
    QStringList arguments;
    std::unique_ptr<ToolCookieFile> cookies;
    if (const auto *tools = std::get_if<AudioEngineInstallation::Bundled>(&m_installation.invocation)) {
        QFuture<YtDlpVersion> asked =
            QtConcurrent::run(&YtDlpVersion::ofTool, tools->ytDLP, m_installation.rootPath, environment);
        const YtDlpVersion version = co_await asked;
        if (!self || m_cancelled)
            co_return AudioEngineError::cancelled();
        cookies = ToolCookieFile::makePrivateCopy();
        std::optional<QString> cookiesPath;
        if (cookies)
            cookiesPath = cookies->path();
        program = tools->ytDLP;
        arguments = bundledArguments(*tools, *root, folder, version, cookiesPath, watchURL);
    } else {
        program = std::get<AudioEngineInstallation::DeveloperPython>(m_installation.invocation).python;
        arguments = developerArguments(watchURL, folder);
    }

    CaptureFiles files;
    if (const int error = createCaptureFiles(folder, files))
        co_return folderFailure(captureFilesName(), error);
    if (const int error = AudioCache::makePath(runtimeFolder(*root)))
        co_return folderFailure(runtimeFolderName(), error);

    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setWorkingDirectory(m_installation.rootPath);
    m_process->setProcessEnvironment(environment);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(files.out, QIODevice::Append);
    m_process->setStandardErrorFile(files.err, QIODevice::Append);
    BackgroundProcess::configure(*m_process);
    connect(m_process, &QProcess::started, this, &AudioToolRun::processStarted);
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        m_exitCode = exitCode;
        m_exitedNormally = status == QProcess::NormalExit;
        m_ended.set(true);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || m_ended.isSet())
            return;
        m_launchError = m_process->errorString();
        m_ended.set(true);
    });

    m_progressFile.setFileName(files.out);
    if (m_progressFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        m_progressTimer.start();
    m_process->start();
    SharedOutcome<bool>::Awaiter ended = m_ended.wait();
    co_await ended;
    if (!self)
        co_return AudioEngineError::cancelled();
    m_progressTimer.stop();
    m_killTimer.stop();

    if (m_cancelled)
        co_return AudioEngineError::cancelled();
    if (!m_launchError.isEmpty())
        co_return AudioEngineError::processFailed(m_launchError);

    const QString out = readText(files.out);
    const QString err = readText(files.err);
    if (std::optional<AudioEngineError> live = liveVideoFailure(out))
        co_return *live;
    if (!m_exitedNormally || m_exitCode != 0)
        co_return AudioEngineError::processFailed(ToolOutput::conciseError(err + u'\n' + out));

    readProgress();  // the last lines written before the tool ended
    m_progressFile.close();
    if (m_onProgress)
        m_onProgress(kFinishedFraction);
    QCoro::Task<AudioResult<QString>> output = finishedOutput(folder, out);
    co_return co_await std::move(output);
}

QCoro::Task<AudioResult<QString>> AudioToolRun::finishedOutput(QString videoFolder, QString out)
{
    const std::optional<QString> reported = ToolOutput::outputPath(out);
    if (reported && isInside(*reported, videoFolder)) {
        QCoro::Task<bool> probe = AudioCache::isPlayableAudioAsync(*reported);
        if (co_await std::move(probe))
            co_return QDir::cleanPath(*reported);
    }
    QCoro::Task<std::optional<QString>> search = AudioCache::newestPlayableMP3Async(videoFolder);
    const std::optional<QString> newest = co_await std::move(search);
    if (newest)
        co_return *newest;
    co_return AudioEngineError::missingOutput();
}

/*
 * Runs the external download tool once for one video and yields the path of its MP3. A playable
 * MP3 already in the video's folder ends the run early; otherwise a locked staging folder and two
 * capture files are made, the process is started and its end awaited. Meanwhile a timer has the
 * captured output read on a thread pool, for progress and for signs of life. The finished MP3 is
 * moved out of staging under a free name and the workspace's destructor removes the rest. The run
 * may be destroyed during any wait, so the coroutines check for that each time they resume.
 */
#include "Audio/AudioToolRun.h"

#include <cerrno>
#include <csignal>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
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
#include "Audio/ToolProgressReader.h"
#include "Foundation/WorkingFiles.h"
#include "Foundation/WorkerPools.h"

namespace {

constexpr int kProgressIntervalMs = 500;
// How long the tool has between SIGTERM and SIGKILL, after a cancel as well as after a stall.
constexpr int kKillGraceMs = 5000;
// The longest the destructor blocks its thread while the killed tool ends.
constexpr int kDestroyWaitMs = 3000;
constexpr qsizetype kChunkBytes = 64 * 1024;
// What is kept of each output for the error text and the output marker.
constexpr qsizetype kTailBytes = 64 * 1024;
// Fresh working files made when a sweep of another process takes them first.
constexpr int kCreateAttempts = 3;
// Names tried when the video's folder already holds the output's name.
constexpr int kMaxPublishNames = 20;

// sweepLeftovers finds abandoned working files by these endings, so files made under a changed
// ending would no longer be matched with those left under the old one.
constexpr char kStagingSuffix[] = ".staging";
constexpr char kStdoutSuffix[] = ".stdout";
constexpr char kStderrSuffix[] = ".stderr";
// Part of the line yt-dlp prints when --match-filters rejects a video; OutputMonitor searches the
// standard output for it.
constexpr char kLiveFilterText[] = "does not pass filter";

AudioEngineError folderFailure(const QString &what, int error)
{
    return AudioEngineError::processFailed(QStringLiteral("Couldn't create ") + what + QStringLiteral(": ")
                                           + qt_error_string(error));
}

// toolEnvironment builds the same path for XDG_CACHE_HOME and, below it, DENO_DIR; the two must
// stay in step, since the run creates only this one.
QString runtimeFolder(const QString &cacheRoot)
{
    return cacheRoot + QStringLiteral("/Runtime");
}

AudioEngineError cacheFolderFailure(int error)
{
    return folderFailure(QStringLiteral("the audio cache folder"), error);
}

// Coroutine bodies avoid string literals (g++ 12), so the run's texts live here.
QString workingFilesName()
{
    return QStringLiteral("the tool's working files");
}
QString runtimeFolderName()
{
    return QStringLiteral("the tools' runtime folder");
}

// The tool exited 0, but its MP3 ends long before the length its header
// states: the download was cut short somewhere.
AudioEngineError incompleteFailure()
{
    return AudioEngineError::processFailed(
        QStringLiteral("The downloaded MP3 is incomplete: it ends before the length it states. Try again."));
}

AudioEngineError stalledFailure()
{
    return AudioEngineError::processFailed(
        QStringLiteral("The download tool stopped responding, so its download was ended. Try again."));
}

// A tool that skipped the video because it is live or upcoming; the exit
// status says nothing about this.
AudioEngineError liveVideoFailure()
{
    return AudioEngineError::processFailed(
        QStringLiteral("This video is live or has not started yet. Choose a finished video to download its audio."));
}

// The leading dot is required too, so a visible file such as "notes.stdout" is not taken for a
// working file.
bool hasSuffix(const QByteArray &name, const char *suffix)
{
    return name.startsWith('.') && name.endsWith(suffix);
}

// Renames `from` in `fromDir` to `to` in `toDir` without ever replacing `to`.
int renameNoReplaceAt(int fromDir, const QByteArray &from, int toDir, const QByteArray &to)
{
    if (::renameat2(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two mean that the file system or the kernel lacks the no-replace rename. Other errors,
    // such as EEXIST for a taken name, go to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A hard link also fails with EEXIST when the name is taken, so the fallback keeps the promise
    // not to replace. The old name is removed only once the new one exists.
    if (::linkat(fromDir, from.constData(), toDir, to.constData(), 0) != 0)
        return errno;
    ::unlinkat(fromDir, from.constData(), 0);
    return 0;
}

// The last `size` bytes of the open file.
QByteArray tailOf(int fd, qsizetype size)
{
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return {};
    // A file of 100000 bytes and a size of 65536 give a start of 34464; a file shorter than the
    // size is read from 0.
    const off_t start = std::max<off_t>(0, info.st_size - off_t(size));
    QByteArray bytes(qsizetype(info.st_size - start), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        // pread leaves the descriptor's offset alone, so a tail can be taken at any time without
        // disturbing other reads.
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), start + off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    // The file may have shrunk since fstat, or a read may have failed; only the bytes that were
    // really read are kept.
    bytes.truncate(got);
    return bytes;
}

} // namespace

// The run's working files in the video's folder. Everything here is removed
// when this object goes; a link put in place of the staging folder is removed,
// never followed.
struct AudioToolRun::Workspace {
    QString videoFolder;
    FileHandle video; // the video's folder as opened at the start (never through a link)
    // The names are used relative to the open video folder; the full paths beside them are for the
    // process, which has to open them by path.
    QByteArray stagingName;
    QString staging;
    // Holds the claim on the folder and also identifies it: the name is compared with this
    // descriptor before anything is published or removed.
    FileHandle stagingLock;
    QByteArray outName;
    QByteArray errName;
    QString out;
    QString err;
    // A valid handle also tells the destructor that this run created the file and has to unlink
    // it.
    FileHandle outLock;
    FileHandle errLock;
    std::unique_ptr<ToolCookieFile> cookies;

    Workspace() = default;
    // A copy would remove the same files a second time, possibly while the first owner still uses
    // them.
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    ~Workspace()
    {
        cookies.reset();
        // Without the folder's descriptor nothing was created. All removals below are relative to
        // it, so they reach the folder that was opened even if its path has been renamed.
        if (!video.isValid())
            return;
        if (outLock.isValid())
            ::unlinkat(video.fd(), outName.constData(), 0);
        if (errLock.isValid())
            ::unlinkat(video.fd(), errName.constData(), 0);
        if (!stagingLock.isValid())
            return;
        if (WorkingFiles::isSameEntry(video.fd(), stagingName, stagingLock.fd())) {
            WorkingFiles::removeTree(video.fd(), stagingName);
            return;
        }
        // The tool moved the folder away or put something in its place.
        WorkingFiles::removeContents(stagingLock.fd());
        // What now bears the name is unlinked only if it is not a folder, such as a link; a
        // strange folder in its place is left alone.
        struct stat info {};
        if (::fstatat(video.fd(), stagingName.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
            ::unlinkat(video.fd(), stagingName.constData(), 0);
    }

    // Creates the staging folder and both capture files, each locked; 0 or the
    // errno (EAGAIN: another process's sweep took one meanwhile).
    int create(const QString &folder)
    {
        videoFolder = folder;
        video = WorkingFiles::openRealFolder(folder);
        if (!video.isValid())
            return errno;
        // One random base serves the folder and both capture files; the leading dot hides them and
        // marks them for the sweep.
        const QByteArray base = '.' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
        stagingName = base + kStagingSuffix;
        if (::mkdirat(video.fd(), stagingName.constData(), 0700) != 0)
            return errno;
        stagingLock = WorkingFiles::openRealFolderAt(video.fd(), stagingName);
        if (!stagingLock.isValid()) {
            // Saved first, because the unlinkat below may overwrite errno.
            const int error = errno;
            ::unlinkat(video.fd(), stagingName.constData(), AT_REMOVEDIR);
            return error;
        }
        // From here on a failure needs no clean-up of its own: the handle is set, so the
        // destructor removes the folder.
        if (!WorkingFiles::claim(video.fd(), stagingName, stagingLock.fd()))
            return errno;
        staging = folder + u'/' + QFile::decodeName(stagingName);
        if (const int error = createCaptureFile(base + kStdoutSuffix, outName, out, outLock))
            return error;
        return createCaptureFile(base + kStderrSuffix, errName, err, errLock);
    }

    int createCaptureFile(const QByteArray &name, QByteArray &storedName, QString &path, FileHandle &lock)
    {
        // O_EXCL refuses a name that already exists, and the mode lets only the user read what the
        // tool prints. Reading uses separate descriptors, opened for OutputMonitor.
        FileHandle file(
            ::openat(video.fd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file.isValid())
            return errno;
        storedName = name;
        path = videoFolder + u'/' + QFile::decodeName(name);
        // Stored before the claim, so the destructor unlinks the file even when the claim fails.
        lock = std::move(file);
        return WorkingFiles::claim(video.fd(), name, lock.fd()) ? 0 : errno;
    }

    struct Published {
        std::optional<QString> path;
        bool incomplete = false; // the MP3 the tool reported is cut short
    };

    // The MP3 the tool made, moved from the staging folder into the video's
    // folder under a name nobody uses; no path when the tool made no playable
    // MP3 there or replaced either folder. Blocking.
    Published publish(const QString &out) const
    {
        struct stat now {};
        // The tool could have renamed or replaced folders while it ran. Both must still be the
        // ones opened at the start, because the path returned is built from the folder's text
        // while the move uses its descriptor.
        if (::lstat(QFile::encodeName(videoFolder).constData(), &now) != 0 || !S_ISDIR(now.st_mode)
            || !WorkingFiles::isSameEntry(video.fd(), stagingName, stagingLock.fd())) {
            return {};
        }
        struct stat opened {};
        if (::fstat(video.fd(), &opened) != 0 || opened.st_dev != now.st_dev || opened.st_ino != now.st_ino)
            return {};

        QString name;
        // The reported path is only text from the tool, so it counts only when it lies directly in
        // the staging folder. A path elsewhere is treated as unplayable, and the staging folder is
        // searched instead.
        const std::optional<QString> reported = ToolOutput::outputPath(out);
        const MediaProbe::Verdict verdict =
            reported && QFileInfo(QDir::cleanPath(*reported)).absolutePath() == QDir::cleanPath(staging)
                ? AudioCache::checkAudio(QDir::cleanPath(*reported))
                : MediaProbe::Verdict::Unplayable;
        if (verdict == MediaProbe::Verdict::Playable) {
            name = QFileInfo(*reported).fileName();
        } else if (const std::optional<QString> newest = AudioCache::newestPlayableMP3(staging)) {
            name = QFileInfo(*newest).fileName();
        } else {
            // A cut file stays in the staging folder, which goes with the run.
            return {std::nullopt, verdict == MediaProbe::Verdict::Incomplete};
        }

        const QByteArray from = QFile::encodeName(name);
        const QString base = QFileInfo(name).completeBaseName();
        const QString extension = u'.' + QFileInfo(name).suffix();
        // For "Song.mp3" this tries "Song.mp3", "Song 2.mp3" and so on up to "Song 20.mp3".
        // Letting the rename itself detect a taken name leaves no gap between a check and the
        // move.
        for (int n = 1; n <= kMaxPublishNames; ++n) {
            const QString target = n == 1 ? name : base + u' ' + QString::number(n) + extension;
            const int error = renameNoReplaceAt(stagingLock.fd(), from, video.fd(), QFile::encodeName(target));
            if (error == 0)
                return {videoFolder + u'/' + target};
            // Another name helps only against a name that is taken; any other error would come
            // back each time.
            if (error != EEXIST)
                return {};
        }
        return {};
    }
};

// Reads what the tool writes, from where the last read stopped, in bounded
// pieces: progress from the standard output, the live-video notice, the tails
// of both outputs, and a measure of activity (output written, files growing
// in the staging folder) for the stall watchdog. Its own descriptors, so a
// read on the thread pool never depends on the run. One call at a time.
class AudioToolRun::OutputMonitor {
public:
    struct Poll {
        std::optional<double> progress;
        // A fingerprint rather than an amount: applyPoll only asks whether it differs from the
        // last one.
        qint64 activity = 0;
    };

    OutputMonitor(FileHandle out, FileHandle err, FileHandle staging)
        : m_out(std::move(out))
        , m_err(std::move(err))
        , m_staging(std::move(staging))
    {}

    Poll poll()
    {
        const std::lock_guard lock(m_mutex);
        Poll result;
        QByteArray chunk(kChunkBytes, Qt::Uninitialized);
        for (;;) {
            // The descriptor's own offset remembers where the last poll stopped. Zero means the
            // end of what is written so far, not the end of the output.
            const ssize_t n = m_out.isValid() ? ::read(m_out.fd(), chunk.data(), size_t(chunk.size())) : 0;
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            const QByteArrayView piece(chunk.constData(), n);
            m_outBytes += n;
            if (const std::optional<double> progress = m_reader.consume(piece)) {
                result.progress = progress;
                m_latestProgress = progress;
            }
            // The notice may straddle two pieces: the end of the last one is kept.
            constexpr qsizetype kOverlap = qsizetype(sizeof kLiveFilterText) - 2;
            // The notice has 20 characters and sizeof counts the closing null, so the overlap is
            // 19: the most that one piece can hold without holding all of it. The kept end plus
            // the start of this piece therefore shows a notice cut anywhere.
            if (piece.contains(QByteArrayView(kLiveFilterText))
                || (m_carry + piece.first(std::min(kOverlap, piece.size())).toByteArray()).contains(kLiveFilterText)) {
                m_live = true;
            }
            // Joined with the old carry before trimming, so a notice spread over several very
            // short pieces is found too.
            m_carry = (m_carry + piece.last(std::min(kOverlap, piece.size())).toByteArray()).right(kOverlap);
            m_tail.append(piece);
            // Trimming only past twice the limit avoids copying the tail for each piece; outTail
            // cuts it to the exact size.
            if (m_tail.size() > 2 * kTailBytes)
                m_tail = m_tail.right(kTailBytes);
        }
        // The error file only contributes its size here; its text is not read until errTail is
        // asked for it.
        result.activity = m_outBytes + sizeOf(m_err.fd()) + stagingActivity();
        return result;
    }

    // A periodic read may still run on the pool, so these lock too.
    bool sawLiveFilter() const
    {
        const std::lock_guard lock(m_mutex);
        return m_live;
    }
    // The last progress any read found, reported or not.
    std::optional<double> latestProgress() const
    {
        const std::lock_guard lock(m_mutex);
        return m_latestProgress;
    }
    QString outTail() const
    {
        const std::lock_guard lock(m_mutex);
        return QString::fromUtf8(m_tail.right(kTailBytes));
    }
    // Needs no lock: it reads by position and touches none of the fields that poll() changes.
    QString errTail() const { return QString::fromUtf8(tailOf(m_err.fd(), kTailBytes)); }

private:
    static qint64 sizeOf(int fd)
    {
        struct stat info {};
        return fd >= 0 && ::fstat(fd, &info) == 0 ? qint64(info.st_size) : 0;
    }

    // Grows while the tool (or its converter) writes into the staging folder.
    qint64 stagingActivity() const
    {
        const FileHandle listing = m_staging.duplicate();
        if (!listing.isValid())
            return 0;
        // The stream takes over the descriptor given to it and closes it in closedir, so it gets a
        // duplicate and `listing` stays usable for fstatat. Duplicates share one offset, hence the
        // rewind before reading.
        FileHandle owned = listing.duplicate();
        DIR *dir = ::fdopendir(owned.fd());
        if (!dir)
            return 0;
        // Given up only after fdopendir has succeeded; on failure the handle still closes the
        // descriptor.
        owned.release();
        ::rewinddir(dir);
        qint64 total = 0;
        while (const dirent *entry = ::readdir(dir)) {
            struct stat info {};
            // The modification time is added to the size, so a file rewritten at the same length
            // still counts as activity.
            if (entry->d_name[0] != '.' && ::fstatat(listing.fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                total += qint64(info.st_size) + info.st_mtim.tv_nsec + qint64(info.st_mtim.tv_sec) * 1'000'000'000;
        }
        ::closedir(dir);
        return total;
    }

    // Guards the reader state between a poll on the pool and the getters called by the run;
    // mutable so that const getters can lock it.
    mutable std::mutex m_mutex;
    FileHandle m_out;
    FileHandle m_err;
    FileHandle m_staging;
    ToolProgressReader m_reader;
    qint64 m_outBytes = 0;
    QByteArray m_tail;
    QByteArray m_carry;
    bool m_live = false;
    std::optional<double> m_latestProgress;
};

AudioToolRun::AudioToolRun(QString videoID, AudioEngineInstallation installation, QObject *parent)
    : QObject(parent)
    , m_videoID(std::move(videoID))
    , m_installation(std::move(installation))
{
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        // Skips a tick while the last read is still out, so slow storage does not pile up reads on
        // the pool.
        if (!m_polling)
            poll();
    });
    m_killTimer.setSingleShot(true);
    connect(&m_killTimer, &QTimer::timeout, this, [this] {
        if (m_process)
            BackgroundProcess::signalGroup(*m_process, SIGKILL);
    });
}

AudioToolRun::~AudioToolRun()
{
    if (m_process) {
        // waitForFinished below can emit finished; the handlers must not run on an object that is
        // being destroyed.
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            // There is no grace period here, since nothing would be left to send the SIGKILL
            // later. The whole group is signalled, so helpers the tool started end with it.
            BackgroundProcess::signalGroup(*m_process, SIGKILL);
            m_process->waitForFinished(kDestroyWaitMs);
        }
    }
    // Only after the tool has been ended, so that it does not go on writing into a folder that is
    // being removed.
    m_workspace.reset();
    // A download() waiting for the tool ends (as cancelled) from the event loop.
    if (!m_ended->isSet())
        m_ended->set(false);
}

QStringList AudioToolRun::bundledArguments(const AudioEngineInstallation::Bundled &tools, const QString &cacheRoot,
                                           const QString &videoFolder, const YtDlpVersion &version,
                                           const std::optional<QString> &cookiesPath, const QString &watchURL)
{
    // The user's own yt-dlp configuration is ignored so that it cannot change names, formats or
    // output lines. --print makes yt-dlp quiet, so --progress is needed to get progress lines at
    // all, and --newline ends each as a line of its own.
    QStringList arguments{QStringLiteral("--ignore-config"), QStringLiteral("--no-playlist"),
                          QStringLiteral("--match-filters"), QStringLiteral("!is_live & !is_upcoming"),
                          QStringLiteral("--no-warnings"),   QStringLiteral("--newline"),
                          QStringLiteral("--progress")};
    // An unknown option would make an older yt-dlp exit with an error, so options that came later
    // are added by version.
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
    // Without a Deno of ours yt-dlp looks for a runtime itself.
    if (version.supportsJsRuntimes() && !tools.deno.isEmpty())
        arguments << QStringLiteral("--js-runtimes") << QStringLiteral("deno:") + tools.deno;
    // The folder passed here by runDownload is the staging folder, not the final one. The title is
    // cut to 180 bytes, which leaves room for the extension and a number such as " 20" within the
    // usual 255-byte limit for file names.
    arguments << QStringLiteral("--cache-dir") << cacheRoot + QStringLiteral("/yt-dlp") << QStringLiteral("--paths")
              << QStringLiteral("home:") + videoFolder << QStringLiteral("--output")
              << QStringLiteral("%(title).180B.%(ext)s") << QStringLiteral("--print")
              << QStringLiteral("after_move:CRATEWISE_OUTPUT:%(filepath)s");
    // Without a cookie copy the option is left out altogether and the tool runs without cookies.
    if (cookiesPath)
        arguments << QStringLiteral("--cookies") << *cookiesPath;
    arguments << watchURL;
    return arguments;
}

QStringList AudioToolRun::developerArguments(const QString &watchURL, const QString &videoFolder)
{
    return {QStringLiteral("-m"), QStringLiteral("engine.cli"), watchURL,           QStringLiteral("--out"),
            videoFolder,          QStringLiteral("--quality"),  QStringLiteral("0")};
}

// Keeps the caches of the tool and its helpers below the app's own cache. The fixed PATH makes the
// programs found by name independent of the session that started the app.
QProcessEnvironment AudioToolRun::toolEnvironment(const QString &cacheRoot)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DENO_DIR"), cacheRoot + QStringLiteral("/Runtime/Deno"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheRoot + QStringLiteral("/Runtime"));
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin"));
    return environment;
}

void AudioToolRun::sweepLeftovers(const QString &cacheRoot)
{
    const FileHandle root(::open(QFile::encodeName(cacheRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.isValid())
        return;
    const QStringList videos =
        QDir(cacheRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks); // hidden ones skipped
    for (const QString &video : videos) {
        // Opened again relative to the root and without following links, in case the entry was
        // swapped after it was listed.
        const FileHandle folder = WorkingFiles::openRealFolderAt(root.fd(), QFile::encodeName(video));
        if (!folder.isValid())
            continue;
        const QStringList hidden =
            QDir(cacheRoot + u'/' + video)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : hidden) {
            const QByteArray encoded = QFile::encodeName(name);
            // Files claimed by a run that is still alive are left in place, so the sweep may
            // happen while another process downloads. The flag tells a folder from a plain file.
            if (hasSuffix(encoded, kStagingSuffix))
                WorkingFiles::removeIfUnowned(folder.fd(), encoded, true);
            else if (hasSuffix(encoded, kStdoutSuffix) || hasSuffix(encoded, kStderrSuffix))
                WorkingFiles::removeIfUnowned(folder.fd(), encoded, false);
        }
    }
}

QCoro::Task<AudioResult<QString>> AudioToolRun::download(ProgressHandler onProgress)
{
    return runDownload(std::move(onProgress));
}

// Before the tool starts this only sets the flag, which runDownload checks after each of its waits
// up to then. Later, SIGTERM goes to the whole group and SIGKILL follows after five seconds if the
// tool is still there.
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

QCoro::Task<> AudioToolRun::poll()
{
    QPointer<AudioToolRun> self(this);
    // The read on the pool holds this shared reference and not the run, so it can finish even if
    // the run is destroyed meanwhile.
    const std::shared_ptr<OutputMonitor> monitor = m_monitor;
    if (!monitor)
        co_return;
    m_polling = true;
    QFuture<OutputMonitor::Poll> reading =
        QtConcurrent::run(WorkerPools::files(), [monitor] { return monitor->poll(); });
    const OutputMonitor::Poll result = co_await reading;
    if (!self)
        co_return;
    m_polling = false;
    applyPoll(result.progress, result.activity);
}

// Reads may come back out of order; only rising values go out.
void AudioToolRun::report(double progress)
{
    // With 0.40 already sent, a late 0.35 is dropped, and so is a second 0.40.
    if (progress <= m_reported || !m_onProgress)
        return;
    m_reported = progress;
    m_onProgress(progress);
}

void AudioToolRun::applyPoll(std::optional<double> progress, qint64 activity)
{
    if (progress)
        report(*progress);
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    // Any difference restarts the clock, even a smaller value, as when the tool deletes a
    // temporary file. The first call only starts the clock.
    if (activity != m_lastActivity || !m_sinceActivity.isValid()) {
        m_lastActivity = activity;
        m_sinceActivity.start();
        return;
    }
    if (m_stalled || m_cancelled || m_sinceActivity.elapsed() < m_stallTimeout.count())
        return;
    // Set before the signal, so runDownload can tell this end from a failure of the tool itself.
    // The wait there ends through the usual finished signal.
    m_stalled = true;
    BackgroundProcess::signalGroup(*m_process, SIGTERM);
    m_killTimer.start(kKillGraceMs);
}

QCoro::Task<AudioResult<QString>> AudioToolRun::runDownload(ProgressHandler onProgress)
{
    QPointer<AudioToolRun> self(this);
    // A reference of the frame's own: the destructor sets this outcome, and the coroutine resumes
    // when the run and its m_ended are already gone.
    const std::shared_ptr<SharedOutcome<bool>> ended = m_ended;
    m_onProgress = std::move(onProgress);

    const std::optional<QString> root = AudioCache::cacheRoot();
    if (!root)
        co_return cacheFolderFailure(ENOENT);
    // The ID is made into a single path component first, so it names a folder directly below the
    // cache root.
    const QString folder = *root + u'/' + AudioNaming::safeComponent(m_videoID);
    if (const int error = AudioCache::makePath(folder))
        co_return cacheFolderFailure(error);

    QCoro::Task<std::optional<QString>> search = AudioCache::newestPlayableMP3Async(folder);
    const std::optional<QString> existing = co_await std::move(search);
    if (!self || m_cancelled)
        co_return AudioEngineError::cancelled();
    // A playable file from an earlier run is returned as it is, and no tool is started.
    if (existing)
        co_return *existing;

    const QProcessEnvironment environment = toolEnvironment(*root);
    const QString watchURL = AudioNaming::watchURL(m_videoID);
    // Null for the developer installation. It points into m_installation, so after a wait it may
    // be used only once `self` has been checked.
    const auto *tools = std::get_if<AudioEngineInstallation::Bundled>(&m_installation.invocation);
    YtDlpVersion::Choice tool;
    if (tools) {
        // Several copies of yt-dlp may be installed; the choice among them is made on the pool,
        // and its version then decides which options are passed.
        QFuture<YtDlpVersion::Choice> asked =
            QtConcurrent::run(WorkerPools::files(), &YtDlpVersion::newestOf,
                              QStringList{tools->ytDLP} + tools->otherYtDLPs, m_installation.rootPath, environment);
        tool = co_await asked;
        if (!self || m_cancelled)
            co_return AudioEngineError::cancelled();
    }

    // Only the run owns the working files, so they go with it even while this
    // coroutine waits: the frame keeps no strong reference across a suspension.
    int created = EAGAIN;
    // EAGAIN means that a sweep took a new file before it was locked. Each attempt gets a new
    // workspace with new names, and replacing the old one removes what it had made.
    for (int attempt = 0; attempt < kCreateAttempts && created == EAGAIN; ++attempt) {
        m_workspace = std::make_shared<Workspace>();
        created = m_workspace->create(folder);
    }
    // A plain pointer will do because it is used only up to the next suspension; after that the
    // run may have dropped the workspace.
    Workspace *workspace = m_workspace.get();
    if (created != 0) {
        m_workspace.reset();
        co_return folderFailure(workingFilesName(), created);
    }
    if (const int error = AudioCache::makePath(runtimeFolder(*root))) {
        m_workspace.reset();
        co_return folderFailure(runtimeFolderName(), error);
    }

    QString program;
    QStringList arguments;
    if (tools) {
        workspace->cookies = ToolCookieFile::makePrivateCopy();
        std::optional<QString> cookiesPath;
        if (workspace->cookies)
            cookiesPath = workspace->cookies->path();
        program = tool.path;
        arguments = bundledArguments(*tools, *root, workspace->staging, tool.version, cookiesPath, watchURL);
    } else {
        program = std::get<AudioEngineInstallation::DeveloperPython>(m_installation.invocation).python;
        arguments = developerArguments(watchURL, workspace->staging);
    }

    // Opened relative to the folder's descriptor and apart from the writing handles, so the
    // monitor has its own read offset, starting at zero.
    m_monitor = std::make_shared<OutputMonitor>(
        FileHandle(::openat(workspace->video.fd(), workspace->outName.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)),
        FileHandle(::openat(workspace->video.fd(), workspace->errName.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW)),
        workspace->stagingLock.duplicate());

    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setWorkingDirectory(m_installation.rootPath);
    m_process->setProcessEnvironment(environment);
    // A tool that asks a question reads the end of input at once instead of waiting for an answer.
    m_process->setStandardInputFile(QProcess::nullDevice());
    // Append keeps the file that is already claimed and writes at its end. Output going to files
    // rather than pipes means the tool never blocks on a full pipe when reading is slow.
    m_process->setStandardOutputFile(workspace->out, QIODevice::Append);
    m_process->setStandardErrorFile(workspace->err, QIODevice::Append);
    BackgroundProcess::configure(*m_process);
    connect(m_process, &QProcess::started, this, &AudioToolRun::processStarted);
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        // The results are stored before the outcome is set, because setting it may resume the
        // coroutine that reads them.
        m_exitCode = exitCode;
        m_exitedNormally = status == QProcess::NormalExit;
        if (!m_ended->isSet())
            m_ended->set(true);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A tool that never started sends no finished signal, so the wait has to end here. Other
        // errors, such as a crash, are followed by finished.
        if (error != QProcess::FailedToStart || m_ended->isSet())
            return;
        m_launchError = m_process->errorString();
        m_ended->set(true);
    });

    m_progressTimer.start();
    m_process->start();
    SharedOutcome<bool>::Awaiter waiting = ended->wait();
    co_await waiting;
    if (!self)
        co_return AudioEngineError::cancelled();
    m_progressTimer.stop();
    // A SIGKILL still pending from a cancel or a stall must not go out after the tool has ended.
    m_killTimer.stop();

    // Whatever happens next, the working files go when this returns.
    const std::shared_ptr<Workspace> finishing = std::exchange(m_workspace, {});
    // Checked before the launch error and the exit status: a tool ended by cancel() would
    // otherwise be reported as a failure.
    if (m_cancelled)
        co_return AudioEngineError::cancelled();
    if (!m_launchError.isEmpty())
        co_return AudioEngineError::processFailed(m_launchError);

    const std::shared_ptr<OutputMonitor> monitor = m_monitor;
    // The last lines written before the tool ended.
    QFuture<OutputMonitor::Poll> draining =
        QtConcurrent::run(WorkerPools::files(), [monitor] { return monitor->poll(); });
    co_await draining;
    if (!self)
        co_return AudioEngineError::cancelled();
    // Comes before the exit status, which after the watchdog's signal would only say that the tool
    // was killed.
    if (m_stalled)
        co_return stalledFailure();
    const QString out = monitor->outTail();
    if (monitor->sawLiveFilter())
        co_return liveVideoFailure();
    // The error output comes first and the end of the standard output after it, so conciseError
    // has both to choose from.
    if (!m_exitedNormally || m_exitCode != 0)
        co_return AudioEngineError::processFailed(ToolOutput::conciseError(monitor->errTail() + u'\n' + out));

    // The last progress read, also by a periodic read whose answer is still on its way.
    if (const std::optional<double> latest = monitor->latestProgress())
        report(*latest);
    // Brings the bar to the finished fraction even if the tool printed no last line; report()
    // drops it when a higher value has already been sent.
    report(kFinishedFraction);
    // `finishing` lives in this frame until the move is done; the pool must
    // not hold the last reference, or the clean-up would happen there, late.
    const Workspace *moving = finishing.get();
    QFuture<Workspace::Published> publishing =
        QtConcurrent::run(WorkerPools::files(), [moving, out] { return moving->publish(out); });
    const Workspace::Published published = co_await publishing;
    if (!self)
        co_return AudioEngineError::cancelled();
    // Asked before the path, since a cut-off MP3 has no path either and would otherwise be
    // reported as a missing output.
    if (published.incomplete)
        co_return incompleteFailure();
    if (!published.path)
        co_return AudioEngineError::missingOutput();
    co_return *published.path;
}

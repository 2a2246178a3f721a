/*
 * Finds the user's cookies file and gives a tool run a throwaway copy of it. Both lookups walk the
 * same ordered candidates and test each path on an opened descriptor, so the copy is read from the
 * very file that was tested. The copy goes into a fresh folder that is claimed before any cookie
 * is written to it. The sweep looks for the same folder prefix in the same base folder and leaves
 * the decision to remove each one to WorkingFiles.
 */
#include "Audio/ToolCookieFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "Foundation/WorkingFiles.h"

namespace {

QStringList candidates()
{
    QStringList paths;
    QString named = qEnvironmentVariable("CRATEWISE_YOUTUBE_COOKIES");
    if (!named.isEmpty()) {
        // Only the tilde is cut off, so "~/a.txt" becomes the home folder plus "/a.txt"; a form
        // such as "~name/a.txt" is kept as written.
        if (named == u"~" || named.startsWith(QStringLiteral("~/")))
            named = QDir::homePath() + named.mid(1);
        paths.append(named);
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) {
        paths.append(data + QStringLiteral("/Cratewise/youtube-cookies.txt"));
        paths.append(data + QStringLiteral("/Cratewise/cookies.txt"));
    }
    return paths;
}

// The open file when it is a non-empty regular file owned by the user.
int openUsable(const QString &path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, since the file type is
    // known only after fstat.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info {};
    // Asked of the descriptor, not the path, so the answer stays true of the file being read even
    // if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() || info.st_size <= 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool copyAll(int from, int to)
{
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take fewer bytes than offered: of 16384 read, 10000 may go out first and the
        // other 6384 on the next round.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, size_t(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += put;
        }
    }
}

const char kFolderPrefix[] = "cratewise-cookies-";
// Fresh folders made when a sweep of another process takes them first.
constexpr int kClaimAttempts = 3;

QString privateTemporaryBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return QDir::tempPath();
}

} // namespace

std::optional<QString> ToolCookieFile::locate()
{
    for (const QString &path : candidates()) {
        const FileHandle file(openUsable(path));
        if (file.isValid())
            return path;
    }
    return std::nullopt;
}

std::unique_ptr<ToolCookieFile> ToolCookieFile::makePrivateCopy()
{
    for (const QString &path : candidates()) {
        const FileHandle source(openUsable(path));
        if (!source.isValid())
            continue;
        std::unique_ptr<ToolCookieFile> copy;
        for (int attempt = 0; attempt < kClaimAttempts && !copy; ++attempt)
            copy = makeClaimedFolder();
        // Once a usable source is found, a failure ends the call; later candidates are not tried.
        if (!copy)
            return nullptr;
        copy->m_path = copy->m_folder.filePath(QStringLiteral("cookies.txt"));
        // O_EXCL insists on creating the file here, with mode 0600 from the start. If this or the
        // copying fails, destroying `copy` removes the folder and any partial file with it.
        const FileHandle target(::open(QFile::encodeName(copy->m_path).constData(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!target.isValid() || !copyAll(source.fd(), target.fd()))
            return nullptr;
        return copy;
    }
    return nullptr;
}

std::unique_ptr<ToolCookieFile> ToolCookieFile::makeClaimedFolder()
{
    const QString base = privateTemporaryBase();
    std::unique_ptr<ToolCookieFile> copy(
        new ToolCookieFile(base + u'/' + QLatin1String(kFolderPrefix) + QStringLiteral("XXXXXX")));
    if (!copy->m_folder.isValid())
        return nullptr;
    const FileHandle parent(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    copy->m_lock = WorkingFiles::openRealFolder(copy->m_folder.path());
    // An early return destroys `copy`, and its temporary folder goes too, so the caller can simply
    // try again under a new random name.
    if (!parent.isValid() || !copy->m_lock.isValid()
        || !WorkingFiles::claim(parent.fd(), QFile::encodeName(QFileInfo(copy->m_folder.path()).fileName()),
                                copy->m_lock.fd())) {
        return nullptr;
    }
    return copy;
}

void ToolCookieFile::sweepLeftovers()
{
    const FileHandle base = WorkingFiles::openRealFolder(privateTemporaryBase());
    if (!base.isValid())
        return;
    // This list is a snapshot that may include folders in use by running processes, so a matching
    // name alone is no reason to delete.
    const QStringList names = QDir(privateTemporaryBase())
                                  .entryList({QLatin1String(kFolderPrefix) + u'*'},
                                             QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names)
        WorkingFiles::removeIfUnowned(base.fd(), QFile::encodeName(name), true);
}

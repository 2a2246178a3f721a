#include "Foundation/WorkingFiles.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QList>

namespace {

// Deeper trees are not made by the tools; a planted one is left half-removed.
constexpr int kMaxDepth = 32;

int removeTreeAt(int dirFd, const QByteArray &name, int depth);

int removeContentsAt(int dirFd, int depth)
{
    if (depth > kMaxDepth)
        return ELOOP;
    const int listFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return errno;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        const int error = errno;
        ::close(listFd);
        return error;
    }
    ::rewinddir(dir);
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    int first = 0;
    for (const QByteArray &name : std::as_const(names)) {
        const int error = removeTreeAt(dirFd, name, depth + 1);
        if (error && !first)
            first = error;
    }
    return first;
}

int removeTreeAt(int dirFd, const QByteArray &name, int depth)
{
    struct stat info {};
    if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
    const FileHandle folder = WorkingFiles::openRealFolderAt(dirFd, name);
    if (!folder.isValid())
        return errno;
    const int contents = removeContentsAt(folder.fd(), depth);
    if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return contents ? contents : errno;
    return contents;
}

} // namespace

namespace WorkingFiles {

FileHandle openRealFolder(const QString &path)
{
    return FileHandle(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

FileHandle openRealFolderAt(int dirFd, const QByteArray &name)
{
    return FileHandle(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool tryLock(int fd)
{
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool claim(int dirFd, const QByteArray &name, int fd)
{
    if (tryLock(fd) && isSameEntry(dirFd, name, fd))
        return true;
    errno = EAGAIN;
    return false;
}

bool isSameEntry(int dirFd, const QByteArray &name, int fd)
{
    struct stat entry {};
    struct stat open {};
    return ::fstatat(dirFd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0
           && entry.st_dev == open.st_dev && entry.st_ino == open.st_ino;
}

int removeTree(int dirFd, const QByteArray &name)
{
    return removeTreeAt(dirFd, name, 0);
}

int removeContents(int dirFd)
{
    return removeContentsAt(dirFd, 0);
}

bool removeIfUnowned(int dirFd, const QByteArray &name, bool folder)
{
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (folder ? O_DIRECTORY : 0);
    const FileHandle entry(::openat(dirFd, name.constData(), flags));
    if (!entry.isValid())
        return false;
    struct stat info {};
    if (::fstat(entry.fd(), &info) != 0 || info.st_uid != ::getuid()
        || (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))) {
        return false;
    }
    // Removed while locked: an owner that made it a moment ago and locks it
    // after this finds it gone (claim()) and makes another.
    if (!tryLock(entry.fd()) || !isSameEntry(dirFd, name, entry.fd()))
        return false;
    return removeTree(dirFd, name) == 0;
}

} // namespace WorkingFiles

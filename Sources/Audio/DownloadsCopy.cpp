#include "Audio/DownloadsCopy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

#include "Audio/AudioCache.h"

namespace {

constexpr size_t kCopyChunk = 1 << 16;

DownloadsCopy::Error errorOf(int code) { return {code, qt_error_string(code)}; }

std::optional<struct stat> linkStatus(const QString &path, int *error = nullptr)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return info;
}

struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int value) : fd(value) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
};

bool readFully(int fd, char *buffer, size_t size, size_t *got)
{
    *got = 0;
    while (*got < size) {
        const ssize_t n = ::read(fd, buffer + *got, size - *got);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        *got += size_t(n);
    }
    return true;
}

bool sameBytes(const QString &a, const QString &b)
{
    const FileDescriptor first(::open(QFile::encodeName(a).constData(), O_RDONLY | O_CLOEXEC));
    const FileDescriptor second(::open(QFile::encodeName(b).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (first.fd < 0 || second.fd < 0)
        return false;
    auto left = std::make_unique<char[]>(kCopyChunk);
    auto right = std::make_unique<char[]>(kCopyChunk);
    for (;;) {
        size_t gotLeft = 0;
        size_t gotRight = 0;
        if (!readFully(first.fd, left.get(), kCopyChunk, &gotLeft) || !readFully(second.fd, right.get(), kCopyChunk, &gotRight))
            return false;
        if (gotLeft != gotRight || std::memcmp(left.get(), right.get(), gotLeft) != 0)
            return false;
        if (gotLeft == 0)
            return true;
    }
}

// Copies `from` into the new file `to`; 0 or the errno. A failed copy leaves no file.
int copyFile(const QString &from, const QString &to)
{
    const FileDescriptor source(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (source.fd < 0)
        return errno;
    const QByteArray target = QFile::encodeName(to);
    int error = 0;
    {
        const FileDescriptor copy(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (copy.fd < 0)
            return errno;
        auto buffer = std::make_unique<char[]>(kCopyChunk);
        for (;;) {
            size_t got = 0;
            if (!readFully(source.fd, buffer.get(), kCopyChunk, &got)) {
                error = errno;
                break;
            }
            if (got == 0)
                break;
            for (size_t done = 0; done < got && error == 0;) {
                const ssize_t put = ::write(copy.fd, buffer.get() + done, got - done);
                if (put < 0 && errno != EINTR)
                    error = errno;
                else if (put > 0)
                    done += size_t(put);
            }
            if (error)
                break;
        }
        if (error == 0 && ::fsync(copy.fd) != 0)
            error = errno;
    }
    if (error)
        ::unlink(target.constData());
    return error;
}


QString partialName() { return u'.' + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".cratewise-partial"); }

// Copies `source` to a hidden file in `tempFolder` and moves it to `target`.
int copyThrough(const QString &source, const QString &tempFolder, const QString &target)
{
    const QString temp = tempFolder + u'/' + partialName();
    if (const int error = copyFile(source, temp))
        return error;
    const int error = AudioCache::renameNoReplace(temp, target);
    if (error)
        QFile::remove(temp);
    return error;
}

// Places the copy at `target`; 0, EEXIST when a file took the name meanwhile,
// or another errno. The hidden temporary file is written beside the target,
// so only the disk of Downloads needs room, and the final rename cannot cross
// file systems.
int placeAt(const QString &source, const QString &target)
{
    return copyThrough(source, QFileInfo(target).absolutePath(), target);
}

} // namespace

QString DownloadsCopy::settingsKey(const QString &videoID) { return QStringLiteral("Cratewise.downloadsCopy.") + videoID; }

DownloadsCopy::Result DownloadsCopy::downloadsDirectory()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        return errorOf(ENOENT);
    if (const int error = AudioCache::makePath(folder, 0755))
        return errorOf(error);
    return folder;
}

std::optional<QString> DownloadsCopy::remembered(const QString &videoID)
{
    const QString path = QSettings().value(settingsKey(videoID)).toString();
    if (path.isEmpty())
        return std::nullopt;
    const std::optional<struct stat> info = linkStatus(path);
    if (!info || !S_ISREG(info->st_mode))
        return std::nullopt;
    const Result folder = downloadsDirectory();
    const QString canonicalFolder = folder ? QFileInfo(folder.value()).canonicalFilePath() : QString();
    if (canonicalFolder.isEmpty() || QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() != canonicalFolder)
        return std::nullopt;
    return path;
}

DownloadsCopy::Result DownloadsCopy::placeNew(const QString &source, const QString &folder, const QString &name)
{
    int statError = 0;
    const std::optional<struct stat> sourceInfo = linkStatus(source, &statError);
    if (!sourceInfo)
        return errorOf(statError);
    const QFileInfo sourceFile(source);
    const QString base = name.isEmpty() ? sourceFile.completeBaseName() : name;
    const QString extension = sourceFile.suffix().isEmpty() ? QString() : u'.' + sourceFile.suffix();

    for (int n = 1; n <= kMaxNames; ++n) {
        const QString name = n == 1 ? base : base + u' ' + QString::number(n);
        const QString candidate = folder + u'/' + name + extension;
        // A file that appears under the name while we copy is looked at again.
        for (int look = 0; look < 2; ++look) {
            int error = 0;
            const std::optional<struct stat> existing = linkStatus(candidate, &error);
            if (!existing) {
                if (error != ENOENT)
                    return errorOf(error);
                const int placed = placeAt(source, candidate);
                if (placed == 0)
                    return candidate;
                if (placed != EEXIST)
                    return errorOf(placed);
                continue;
            }
            if (S_ISREG(existing->st_mode) && existing->st_size == sourceInfo->st_size && sameBytes(source, candidate))
                return candidate;
            break;
        }
    }
    return errorOf(EEXIST);
}

DownloadsCopy::Result DownloadsCopy::place(const QString &source, const QString &videoID, const QString &name)
{
    if (std::optional<QString> copy = remembered(videoID))
        return *copy;
    const Result folder = downloadsDirectory();
    if (!folder)
        return folder;
    Result copy = placeNew(source, folder.value(), name);
    if (copy) {
        QSettings settings;
        settings.setValue(settingsKey(videoID), copy.value());
        settings.sync();
    }
    return copy;
}

QString DownloadsCopy::failureMessage(const Error &error)
{
    if (error.code == EPERM || error.code == EACCES) {
        return QStringLiteral("Cratewise isn't allowed to save into Downloads. Check that the folder is writable, "
                              "then try again.");
    }
    return QStringLiteral("Couldn't save to Downloads: ") + error.description;
}

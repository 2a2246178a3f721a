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
#include "Audio/WorkingFiles.h"

namespace {

constexpr size_t kCopyChunk = 1 << 16;
constexpr char kPartialSuffix[] = ".cratewise-partial";
// Fresh hidden files made when a sweep of another process takes them first.
constexpr int kClaimAttempts = 3;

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

// Copies `from` into the open file `to`, to the disk; 0 or the errno.
int copyInto(const QString &from, int to)
{
    const FileDescriptor source(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (source.fd < 0)
        return errno;
    auto buffer = std::make_unique<char[]>(kCopyChunk);
    for (;;) {
        size_t got = 0;
        if (!readFully(source.fd, buffer.get(), kCopyChunk, &got))
            return errno;
        if (got == 0)
            break;
        for (size_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.get() + done, got - done);
            if (put < 0 && errno != EINTR)
                return errno;
            if (put > 0)
                done += size_t(put);
        }
    }
    return ::fsync(to) == 0 ? 0 : errno;
}

QByteArray partialName()
{
    return '.' + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + kPartialSuffix;
}

// Copies `source` to a hidden file in `tempFolder` and moves it to `target`.
// The hidden file stays locked until it has its name or is gone, so a sweep
// at a later start tells the file of a copy cut short (by a crash) from one
// another live process is writing. A failed copy leaves no file.
int copyThrough(const QString &source, const QString &tempFolder, const QString &target)
{
    const WorkingFiles::Handle folder(::open(QFile::encodeName(tempFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return errno;
    WorkingFiles::Handle partial;
    QByteArray name;
    for (int attempt = 0; attempt < kClaimAttempts && !partial.isValid(); ++attempt) {
        name = partialName();
        partial.reset(::openat(folder.fd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!partial.isValid())
            return errno;
        if (!WorkingFiles::claim(folder.fd(), name, partial.fd()))
            partial.reset();
    }
    if (!partial.isValid())
        return EAGAIN;
    int error = copyInto(source, partial.fd());
    if (error == 0)
        error = AudioCache::renameNoReplace(tempFolder + u'/' + QFile::decodeName(name), target);
    if (error && WorkingFiles::isSameEntry(folder.fd(), name, partial.fd()))
        ::unlinkat(folder.fd(), name.constData(), 0);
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

void DownloadsCopy::sweepPartials()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        return;
    const WorkingFiles::Handle folder(::open(QFile::encodeName(downloads).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return;
    const QStringList names = QDir(downloads).entryList({QStringLiteral(".*") + QLatin1String(kPartialSuffix)},
                                                        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : names)
        WorkingFiles::removeIfUnowned(folder.fd(), QFile::encodeName(name), false);
}

QString DownloadsCopy::failureMessage(const Error &error)
{
    if (error.code == EPERM || error.code == EACCES) {
        return QStringLiteral("Cratewise isn't allowed to save into Downloads. Check that the folder is writable, "
                              "then try again.");
    }
    return QStringLiteral("Couldn't save to Downloads: ") + error.description;
}

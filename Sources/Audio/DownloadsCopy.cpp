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
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>

#include "Audio/AudioCache.h"
#include "Foundation/WorkingFiles.h"
#include "Foundation/FileHandle.h"

namespace {

constexpr size_t kCopyChunk = 1 << 16;
constexpr char kPartialSuffix[] = ".cratewise-partial";
constexpr char kSettingsPrefix[] = "Cratewise.downloadsCopy.";
// Fresh hidden files made when a sweep of another process takes them first.
constexpr int kClaimAttempts = 3;

DownloadsCopy::Error errorOf(int code)
{
    return {code, qt_error_string(code)};
}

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
    const FileHandle first(::open(QFile::encodeName(a).constData(), O_RDONLY | O_CLOEXEC));
    const FileHandle second(::open(QFile::encodeName(b).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!first.isValid() || !second.isValid())
        return false;
    auto left = std::make_unique<char[]>(kCopyChunk);
    auto right = std::make_unique<char[]>(kCopyChunk);
    for (;;) {
        size_t gotLeft = 0;
        size_t gotRight = 0;
        if (!readFully(first.fd(), left.get(), kCopyChunk, &gotLeft)
            || !readFully(second.fd(), right.get(), kCopyChunk, &gotRight))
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
    const FileHandle source(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (!source.isValid())
        return errno;
    auto buffer = std::make_unique<char[]>(kCopyChunk);
    for (;;) {
        size_t got = 0;
        if (!readFully(source.fd(), buffer.get(), kCopyChunk, &got))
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
    const FileHandle folder(::open(QFile::encodeName(tempFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid())
        return errno;
    FileHandle partial;
    QByteArray name;
    for (int attempt = 0; attempt < kClaimAttempts && !partial.isValid(); ++attempt) {
        name = partialName();
        partial.reset(
            ::openat(folder.fd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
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

// Remembering a copy and forgetting them all exclude each other, so a
// placement for an era that forgetAll() ended remembers nothing.
struct Memory {
    QMutex mutex;
    quint64 forgets = 0; // forgetAll() calls: the current era
};

Memory &memory()
{
    static Memory shared;
    return shared;
}

void remember(const QString &videoID, const DownloadsCopy::Copy &copy, quint64 era)
{
    const QMutexLocker lock(&memory().mutex);
    if (memory().forgets != era)
        return;
    QSettings settings;
    settings.setValue(DownloadsCopy::settingsKey(videoID), QStringList{copy.path, copy.identity.encode()});
    settings.sync();
}

bool isDirectlyInDownloads(const QString &path)
{
    const DownloadsCopy::Result folder = DownloadsCopy::downloadsDirectory();
    const QString canonicalFolder = folder ? QFileInfo(folder.value()).canonicalFilePath() : QString();
    return !canonicalFolder.isEmpty()
           && QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() == canonicalFolder;
}

// The remembered copy of a video while it still is the video's audio: the
// file placed, unchanged, or one with the source's size and bytes (a copy
// remembered without an identity, or one the DJ put back). A file that took
// the copy's name is another video's, or anything at all. `stored` is what
// the settings hold for the video.
std::optional<DownloadsCopy::Copy> rememberedCopy(const QStringList &stored, const QString &source)
{
    if (stored.isEmpty() || stored.size() > 2 || stored.first().isEmpty())
        return std::nullopt;
    const QString path = stored.first();
    const std::optional<DownloadsCopy::Identity> now = DownloadsCopy::Identity::of(path);
    if (!now || !isDirectlyInDownloads(path))
        return std::nullopt;
    const std::optional<DownloadsCopy::Identity> placed =
        stored.size() == 2 ? DownloadsCopy::Identity::decode(stored.last()) : std::nullopt;
    if (placed == now)
        return DownloadsCopy::Copy{path, *now};
    const std::optional<DownloadsCopy::Identity> sourceIdentity = DownloadsCopy::Identity::of(source);
    if (!sourceIdentity || sourceIdentity->size != now->size || !sameBytes(source, path))
        return std::nullopt;
    // It may have changed while it was compared: only the file compared counts.
    if (DownloadsCopy::Identity::of(path) != now)
        return std::nullopt;
    return DownloadsCopy::Copy{path, *now};
}

} // namespace

QString DownloadsCopy::settingsKey(const QString &videoID)
{
    return QLatin1String(kSettingsPrefix) + videoID;
}

std::optional<DownloadsCopy::Identity> DownloadsCopy::Identity::of(const QString &path)
{
    const std::optional<struct stat> info = linkStatus(path);
    if (!info || !S_ISREG(info->st_mode))
        return std::nullopt;
    return Identity{quint64(info->st_dev), quint64(info->st_ino), qint64(info->st_size),
                    qint64(info->st_mtim.tv_sec) * 1'000'000'000 + info->st_mtim.tv_nsec};
}

QString DownloadsCopy::Identity::encode() const
{
    return QStringLiteral("%1:%2:%3:%4").arg(device).arg(inode).arg(size).arg(modifiedNs);
}

std::optional<DownloadsCopy::Identity> DownloadsCopy::Identity::decode(const QString &text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() != 4)
        return std::nullopt;
    bool ok[4] = {};
    const Identity identity{parts[0].toULongLong(&ok[0]), parts[1].toULongLong(&ok[1]), parts[2].toLongLong(&ok[2]),
                            parts[3].toLongLong(&ok[3])};
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3])
        return std::nullopt;
    return identity;
}

bool DownloadsCopy::isIntact(const Copy &copy)
{
    return !copy.path.isEmpty() && Identity::of(copy.path) == copy.identity;
}

DownloadsCopy::Result DownloadsCopy::downloadsDirectory()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        return errorOf(ENOENT);
    if (const int error = AudioCache::makePath(folder, 0755))
        return errorOf(error);
    return folder;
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

DownloadsCopy::CopyResult DownloadsCopy::place(const QString &source, const QString &videoID, const QString &name,
                                               std::optional<quint64> era)
{
    const quint64 placingEra = era.value_or(forgetCount());
    const QStringList stored = QSettings().value(settingsKey(videoID)).toStringList();
    if (std::optional<Copy> copy = rememberedCopy(stored, source)) {
        // Found by its bytes: the identity it has now is the one checked from now on.
        if (Identity::decode(stored.last()) != copy->identity)
            remember(videoID, *copy, placingEra);
        return *copy;
    }
    const Result folder = downloadsDirectory();
    if (!folder)
        return folder.error();
    const Result placed = placeNew(source, folder.value(), name);
    if (!placed)
        return placed.error();
    const std::optional<Identity> identity = Identity::of(placed.value());
    if (!identity)
        return errorOf(ENOENT); // gone again at once
    const Copy copy{placed.value(), *identity};
    remember(videoID, copy, placingEra);
    return copy;
}

quint64 DownloadsCopy::forgetCount()
{
    const QMutexLocker lock(&memory().mutex);
    return memory().forgets;
}

void DownloadsCopy::forgetAll()
{
    {
        // From here on, no placement that began before remembers its copy.
        const QMutexLocker lock(&memory().mutex);
        ++memory().forgets;
    }
    QSettings settings;
    const QStringList keys = settings.allKeys();
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String(kSettingsPrefix)))
            settings.remove(key);
    }
    settings.sync();
}

void DownloadsCopy::sweepPartials()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty())
        return;
    const FileHandle folder(::open(QFile::encodeName(downloads).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

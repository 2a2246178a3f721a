#include "Audio/DownloadsCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>
#include <QtEndian>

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

bool readAt(int fd, qint64 offset, char *buffer, size_t size)
{
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::pread(fd, buffer + done, size - done, off_t(offset + qint64(done)));
        if (n == 0)
            return false;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Where a file's MP3 frames lie, without what tag writers rewrite: ID3v2 tags
// at the head, the encoder's information frame (Xing, Info or VBRI) ahead of
// the audio, whose size a remux changes, and APEv2 and ID3v1 tags at the end.
// A file that is no MP3 is audio from end to end. A few small reads.
struct AudioSpan {
    qint64 begin = 0;
    qint64 end = 0;
};

constexpr int kMaxHeadTags = 4;

// The length of the MPEG audio layer III frame whose header is `h`; 0 for
// anything else (free-format frames included).
qint64 layer3FrameLength(const unsigned char *h)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (h[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (h[1] >> 1) & 3;   // 1: layer III
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    static constexpr int kMpeg1Kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2Kbps[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr int kRates[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    const bool mpeg1 = version == 3;
    const int kbps = mpeg1 ? kMpeg1Kbps[bitrateIndex] : kMpeg2Kbps[bitrateIndex];
    const int rate = kRates[version == 0 ? 0 : version - 1][rateIndex];
    return qint64(mpeg1 ? 144 : 72) * kbps * 1000 / rate + ((h[2] >> 1) & 1);
}

AudioSpan audioSpan(int fd, qint64 size)
{
    AudioSpan span{0, size};
    unsigned char head[48];
    for (int tag = 0; tag < kMaxHeadTags && span.begin + 10 <= span.end; ++tag) {
        if (!readAt(fd, span.begin, reinterpret_cast<char *>(head), 10) || std::memcmp(head, "ID3", 3) != 0)
            break;
        const qint64 body = (qint64(head[6] & 0x7F) << 21) | (qint64(head[7] & 0x7F) << 14)
                            | (qint64(head[8] & 0x7F) << 7) | qint64(head[9] & 0x7F);
        span.begin = std::min(span.end, span.begin + 10 + body + ((head[5] & 0x10) ? 10 : 0));
    }
    if (span.begin + qint64(sizeof head) <= span.end
        && readAt(fd, span.begin, reinterpret_cast<char *>(head), sizeof head)) {
        const qint64 length = layer3FrameLength(head);
        const bool mpeg1 = ((head[1] >> 3) & 3) == 3;
        const bool mono = (head[3] >> 6) == 3;
        const int sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        const unsigned char *marker = head + 4 + sideInfo;
        const bool information = std::memcmp(marker, "Xing", 4) == 0 || std::memcmp(marker, "Info", 4) == 0
                                 || std::memcmp(head + 36, "VBRI", 4) == 0;
        if (length > 0 && information)
            span.begin = std::min(span.end, span.begin + length);
    }
    // The end's tags in either order: ID3v1 is last when both are there.
    for (int tag = 0; tag < 3; ++tag) {
        char tail[32];
        if (span.end - span.begin >= 128 && readAt(fd, span.end - 128, tail, 3) && std::memcmp(tail, "TAG", 3) == 0) {
            span.end -= 128;
            continue;
        }
        if (span.end - span.begin >= 32 && readAt(fd, span.end - 32, tail, 32)
            && std::memcmp(tail, "APETAGEX", 8) == 0) {
            const auto *bytes = reinterpret_cast<const unsigned char *>(tail);
            const qint64 body = qFromLittleEndian<quint32>(bytes + 12);
            const bool hasHeader = bytes[23] & 0x80;
            span.end = std::max(span.begin, span.end - body - (hasHeader ? 32 : 0));
            continue;
        }
        break;
    }
    return span;
}

// Whether `path` holds `source`'s MP3 audio: the same frames, whatever tags
// either carries. Reads at most the source's audio from each file.
bool sameAudio(const QString &source, const QString &path)
{
    const FileHandle first(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    const FileHandle second(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat firstInfo {};
    struct stat secondInfo {};
    if (!first.isValid() || !second.isValid() || ::fstat(first.fd(), &firstInfo) != 0
        || ::fstat(second.fd(), &secondInfo) != 0 || !S_ISREG(firstInfo.st_mode) || !S_ISREG(secondInfo.st_mode)) {
        return false;
    }
    const AudioSpan left = audioSpan(first.fd(), firstInfo.st_size);
    const AudioSpan right = audioSpan(second.fd(), secondInfo.st_size);
    const qint64 length = left.end - left.begin;
    if (length <= 0 || right.end - right.begin != length)
        return false;
    auto a = std::make_unique<char[]>(kCopyChunk);
    auto b = std::make_unique<char[]>(kCopyChunk);
    for (qint64 done = 0; done < length;) {
        const size_t chunk = size_t(std::min<qint64>(qint64(kCopyChunk), length - done));
        if (!readAt(first.fd(), left.begin + done, a.get(), chunk)
            || !readAt(second.fd(), right.begin + done, b.get(), chunk) || std::memcmp(a.get(), b.get(), chunk) != 0) {
            return false;
        }
        done += qint64(chunk);
    }
    return true;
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
// file placed, unchanged, or one holding the source's audio (the copy after
// the DJ's software wrote tags into it, in place or through a new file, one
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
    if (!DownloadsCopy::holdsAudio(path, *now, source))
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
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info)
            != 0
        || !S_ISREG(info.stx_mode)) {
        return std::nullopt;
    }
    const auto nanoseconds = [](const struct statx_timestamp &t) {
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return Identity{quint64(makedev(info.stx_dev_major, info.stx_dev_minor)), quint64(info.stx_ino),
                    qint64(info.stx_size), nanoseconds(info.stx_mtime),
                    (info.stx_mask & STATX_BTIME) ? nanoseconds(info.stx_btime) : 0};
}

QString DownloadsCopy::Identity::encode() const
{
    return QStringLiteral("%1:%2:%3:%4:%5").arg(device).arg(inode).arg(size).arg(modifiedNs).arg(bornNs);
}

std::optional<DownloadsCopy::Identity> DownloadsCopy::Identity::decode(const QString &text)
{
    // Four parts: remembered before birth times were.
    const QStringList parts = text.split(u':');
    if (parts.size() != 4 && parts.size() != 5)
        return std::nullopt;
    bool ok[5] = {true, true, true, true, true};
    const Identity identity{parts[0].toULongLong(&ok[0]), parts[1].toULongLong(&ok[1]), parts[2].toLongLong(&ok[2]),
                            parts[3].toLongLong(&ok[3]), parts.size() == 5 ? parts[4].toLongLong(&ok[4]) : 0};
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !ok[4])
        return std::nullopt;
    return identity;
}

bool DownloadsCopy::holdsAudio(const QString &path, const Identity &identity, const QString &source)
{
    // It may change while it is compared: only the file compared counts.
    return Identity::of(path) == identity && sameAudio(source, path) && Identity::of(path) == identity;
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

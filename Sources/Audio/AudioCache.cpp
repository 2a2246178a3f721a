#include "Audio/AudioCache.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "Audio/AudioNaming.h"
#include "Audio/MediaProbe.h"
#include "Foundation/WorkerPools.h"

namespace {

constexpr qint64 kMinimumAudioBytes = 1025;

std::optional<struct stat> linkStatus(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

struct Entry {
    QString path;
    qint64 modifiedNs = 0;
};

} // namespace

namespace AudioCache {

int renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: link() refuses an existing name too.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

std::optional<QString> cacheRoot()
{
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (caches.isEmpty() || !QDir().mkpath(caches))
        return std::nullopt;
    return caches + QStringLiteral("/Cratewise/YouTubeAudio");
}

int makePath(const QString &path, unsigned mode)
{
    const QByteArray encoded = QFile::encodeName(QDir::cleanPath(path));
    for (qsizetype slash = encoded.indexOf('/', 1);; slash = encoded.indexOf('/', slash + 1)) {
        const QByteArray prefix = slash < 0 ? encoded : encoded.left(slash);
        if (::mkdir(prefix.constData(), mode_t(mode)) != 0 && errno != EEXIST)
            return errno;
        if (slash < 0)
            break;
    }
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

std::optional<QString> videoFolder(const QString &videoID)
{
    const std::optional<QString> root = cacheRoot();
    if (!root)
        return std::nullopt;
    return *root + u'/' + AudioNaming::safeComponent(videoID);
}

MediaProbe::Verdict checkAudio(const QString &path)
{
    const std::optional<struct stat> info = linkStatus(path);
    if (!info || !S_ISREG(info->st_mode) || info->st_size < kMinimumAudioBytes)
        return MediaProbe::Verdict::Unplayable;
    return MediaProbe::check(path);
}

bool isPlayableAudio(const QString &path)
{
    return checkAudio(path) == MediaProbe::Verdict::Playable;
}

std::optional<QString> newestPlayableMP3(const QString &folder)
{
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(QFile::encodeName(folder).constData()), ::closedir);
    if (!dir)
        return std::nullopt;
    QList<Entry> entries;
    while (const dirent *item = ::readdir(dir.get())) {
        const QString name = QFile::decodeName(item->d_name);
        if (name.startsWith(u'.') || !name.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive))
            continue;
        Entry entry{folder + u'/' + name};
        if (const std::optional<struct stat> info = linkStatus(entry.path))
            entry.modifiedNs = qint64(info->st_mtim.tv_sec) * 1'000'000'000 + info->st_mtim.tv_nsec;
        else
            entry.modifiedNs = std::numeric_limits<qint64>::min();
        entries.append(entry);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.modifiedNs > b.modifiedNs; });
    for (const Entry &entry : std::as_const(entries)) {
        if (isPlayableAudio(entry.path))
            return entry.path;
    }
    return std::nullopt;
}

std::optional<QString> findPlayableCachedAudio(const QString &videoID)
{
    const std::optional<QString> folder = videoFolder(videoID);
    // A link in place of the video's folder leads out of the cache.
    const std::optional<struct stat> info = folder ? linkStatus(*folder) : std::nullopt;
    if (!info || !S_ISDIR(info->st_mode))
        return std::nullopt;
    return newestPlayableMP3(*folder);
}

bool removeEmptyVideoFolder(const QString &videoID)
{
    const std::optional<QString> folder = videoFolder(videoID);
    // rmdir() refuses a folder with anything in it and never follows a link.
    return folder && ::rmdir(QFile::encodeName(*folder).constData()) == 0;
}

QCoro::Task<std::optional<QString>> newestPlayableMP3Async(QString folder)
{
    QFuture<std::optional<QString>> search = QtConcurrent::run(WorkerPools::files(), &newestPlayableMP3, folder);
    co_return co_await search;
}

QCoro::Task<std::optional<QString>> findPlayableCachedAudioAsync(QString videoID)
{
    QFuture<std::optional<QString>> search = QtConcurrent::run(WorkerPools::files(), &findPlayableCachedAudio, videoID);
    co_return co_await search;
}

} // namespace AudioCache

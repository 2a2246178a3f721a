#include "Audio/AudioEngineInstallation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace {

constexpr int kBundleAncestors = 9;

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Owned by the user or root, and nobody else may change it.
bool isTrusted(const struct stat &info)
{
    return (info.st_uid == ::getuid() || info.st_uid == 0) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool isTrustedPath(const QString &path, bool followLink)
{
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    const int status = followLink ? ::stat(encoded.constData(), &info) : ::lstat(encoded.constData(), &info);
    if (status != 0)
        return false;
    if (S_ISLNK(info.st_mode)) // a link's own mode means nothing; its owner does
        return info.st_uid == ::getuid() || info.st_uid == 0;
    return isTrusted(info);
}

bool isTrustedDeveloperEngine(const QString &folder)
{
    const QString script = folder + QStringLiteral("/engine/cli.py");
    const QString python = folder + QStringLiteral("/.venv/bin/python");
    if (!QFileInfo::exists(script) || !isExecutableFile(python))
        return false;
    // The interpreter is usually a link into the system; both ends must be safe.
    return isTrustedPath(folder, true) && isTrustedPath(script, true) && isTrustedPath(python, false)
           && isTrustedPath(python, true);
}

QString parentOf(const QString &path)
{
    return QDir::cleanPath(path + QStringLiteral("/.."));
}

// An environment variable naming an executable file, else none.
std::optional<QString> namedTool(const char *variable)
{
    const QString named = qEnvironmentVariable(variable);
    if (named.isEmpty() || !isExecutableFile(named))
        return std::nullopt;
    return QDir::current().absoluteFilePath(named);
}

// The user's own tool folders (pipx and the Deno installer put them there) and
// then PATH. A relative PATH entry would run whatever lies in the working folder,
// so it is skipped.
QStringList searchFolders(const QStringList &homeFolders)
{
    QStringList folders;
    for (const QString &folder : homeFolders)
        folders.append(QDir::homePath() + u'/' + folder);
    for (const QString &folder : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    }
    return folders;
}

// Each executable `name` in `folders`, each file once and none in `skip`.
QStringList executablesNamed(const QString &name, const QStringList &folders, QSet<QString> skip = {})
{
    QStringList found;
    for (const QString &folder : folders) {
        const QString candidate = QDir(folder).absoluteFilePath(name);
        const QString file = QFileInfo(candidate).canonicalFilePath();
        if (file.isEmpty() || skip.contains(file) || !isExecutableFile(candidate))
            continue;
        skip.insert(file);
        found.append(candidate);
    }
    return found;
}

// The other installed yt-dlps, each file once and none that is `linked`.
QStringList otherYtDLPs(const QString &linked)
{
    return executablesNamed(QStringLiteral("yt-dlp"), searchFolders({QStringLiteral(".local/bin")}),
                            {QFileInfo(linked).canonicalFilePath()});
}

std::optional<QString> firstExecutable(const QStringList &files)
{
    for (const QString &file : files) {
        if (isExecutableFile(file))
            return file;
    }
    return std::nullopt;
}

// Without the full set in the resources folder: whatever of it is there, the
// rest from the user's folders and PATH. A yt-dlp and an FFmpeg are needed; Deno
// only by newer yt-dlps, which look for one themselves when none is named.
std::optional<AudioEngineInstallation::Bundled> toolsAround(const QStringList &resourceFolders,
                                                            const std::optional<QString> &namedYtDLP,
                                                            const std::optional<QString> &namedDeno)
{
    auto inResources = [&](const QString &name) {
        QStringList files;
        for (const QString &folder : resourceFolders)
            files.append(folder + u'/' + name);
        return files;
    };
    const std::optional<QString> ffmpeg =
        firstExecutable(inResources(QStringLiteral("ffmpeg-x86_64"))
                        + executablesNamed(QStringLiteral("ffmpeg"), searchFolders({QStringLiteral(".local/bin")})));
    if (!ffmpeg)
        return std::nullopt;
    QStringList ytDLPs;
    if (namedYtDLP) {
        ytDLPs.append(*namedYtDLP);
    } else {
        const std::optional<QString> linked = firstExecutable(inResources(QStringLiteral("yt-dlp")));
        ytDLPs = otherYtDLPs(linked.value_or(QString()));
        if (linked)
            ytDLPs.prepend(*linked);
    }
    if (ytDLPs.isEmpty())
        return std::nullopt;
    const std::optional<QString> deno =
        namedDeno ? namedDeno
                  : firstExecutable(
                      inResources(QStringLiteral("deno-x86_64"))
                      + executablesNamed(QStringLiteral("deno"),
                                         searchFolders({QStringLiteral(".deno/bin"), QStringLiteral(".local/bin")})));
    return AudioEngineInstallation::Bundled{ytDLPs.takeFirst(), *ffmpeg, deno.value_or(QString()), ytDLPs};
}

} // namespace

std::optional<AudioEngineInstallation> AudioEngineInstallation::locate(const QString &resourcesDir,
                                                                       const QString &bundleDir)
{
    const std::optional<QString> namedYtDLP = namedTool("CRATEWISE_YTDLP");
    const std::optional<QString> namedDeno = namedTool("CRATEWISE_DENO");
    const QStringList resourceFolders{resourcesDir, resourcesDir + QStringLiteral("/AudioEngine")};
    if (!resourcesDir.isEmpty()) {
        for (const QString &folder : resourceFolders) {
            Bundled tools{namedYtDLP.value_or(folder + QStringLiteral("/yt-dlp")),
                          folder + QStringLiteral("/ffmpeg-x86_64"),
                          namedDeno.value_or(folder + QStringLiteral("/deno-x86_64"))};
            if (isExecutableFile(tools.ytDLP) && isExecutableFile(tools.ffmpeg) && isExecutableFile(tools.deno)) {
                if (!namedYtDLP)
                    tools.otherYtDLPs = otherYtDLPs(tools.ytDLP);
                return AudioEngineInstallation{folder, tools};
            }
        }
    }

    const QString engineFolderName = QStringLiteral("yt-audio-engine");
    QStringList candidates;
    const QString named = qEnvironmentVariable("CRATEWISE_AUDIO_ENGINE");
    if (!named.isEmpty())
        candidates.append(QDir::current().absoluteFilePath(named));
    candidates.append(parentOf(QDir::currentPath()) + u'/' + engineFolderName);
    if (!bundleDir.isEmpty()) {
        QString folder = QDir::cleanPath(QDir::current().absoluteFilePath(bundleDir));
        for (int step = 0; step < kBundleAncestors; ++step) {
            candidates.append(folder + u'/' + engineFolderName);
            candidates.append(parentOf(folder) + u'/' + engineFolderName);
            folder = parentOf(folder);
        }
    }

    QSet<QString> seen;
    for (const QString &candidate : std::as_const(candidates)) {
        const QString folder = QDir::cleanPath(candidate);
        if (seen.contains(folder))
            continue;
        seen.insert(folder);
        if (isTrustedDeveloperEngine(folder))
            return AudioEngineInstallation{folder, DeveloperPython{folder + QStringLiteral("/.venv/bin/python")}};
    }

    // Runs work in the resources folder, so without one nothing runs.
    if (resourcesDir.isEmpty() || !QFileInfo(resourcesDir).isDir())
        return std::nullopt;
    if (std::optional<Bundled> tools = toolsAround(resourceFolders, namedYtDLP, namedDeno))
        return AudioEngineInstallation{resourcesDir, *tools};
    return std::nullopt;
}

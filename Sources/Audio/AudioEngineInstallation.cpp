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
    if (S_ISLNK(info.st_mode))  // a link's own mode means nothing; its owner does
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

QString parentOf(const QString &path) { return QDir::cleanPath(path + QStringLiteral("/..")); }

// An environment variable naming an executable file, else none.
std::optional<QString> namedTool(const char *variable)
{
    const QString named = qEnvironmentVariable(variable);
    if (named.isEmpty() || !isExecutableFile(named))
        return std::nullopt;
    return QDir::current().absoluteFilePath(named);
}

// The other installed yt-dlps, each file once and none that is `linked`.
QStringList otherYtDLPs(const QString &linked)
{
    QStringList folders{QDir::homePath() + QStringLiteral("/.local/bin")};
    folders += qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    QStringList found;
    QSet<QString> seen{QFileInfo(linked).canonicalFilePath()};
    for (const QString &folder : std::as_const(folders)) {
        const QString candidate = QDir(folder).absoluteFilePath(QStringLiteral("yt-dlp"));
        const QString file = QFileInfo(candidate).canonicalFilePath();
        if (file.isEmpty() || seen.contains(file) || !isExecutableFile(candidate))
            continue;
        seen.insert(file);
        found.append(candidate);
    }
    return found;
}

} // namespace

std::optional<AudioEngineInstallation> AudioEngineInstallation::locate(const QString &resourcesDir,
                                                                       const QString &bundleDir)
{
    if (!resourcesDir.isEmpty()) {
        const std::optional<QString> namedYtDLP = namedTool("CRATEWISE_YTDLP");
        const std::optional<QString> namedDeno = namedTool("CRATEWISE_DENO");
        for (const QString &folder : {resourcesDir, resourcesDir + QStringLiteral("/AudioEngine")}) {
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
    return std::nullopt;
}

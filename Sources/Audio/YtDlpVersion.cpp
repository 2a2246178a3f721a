/*
 * Finds the release of a yt-dlp installation and tells from it which options a run may pass.
 * ofTool looks in a table kept for the process, then in a JSON file under the cache root, and runs
 * the tool only when neither has a usable answer. Both stores are keyed by the resolved path, and
 * an entry counts only while its stamp of size and change time matches the file. A tool that gives
 * no readable answer gets the default release 0.0.0, which lies below both thresholds.
 */
#include "Audio/YtDlpVersion.h"

#include <csignal>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

#include "Audio/AudioCache.h"
#include "Audio/BackgroundProcess.h"

namespace {

constexpr int kVersionTimeoutMs = 30'000;
constexpr YtDlpVersion kProgressDeltaRelease{2024, 7, 1};
constexpr YtDlpVersion kJsRuntimesRelease{2025, 11, 12};

struct Installation {
    QString path; // the file the tool path leads to
    qint64 size = 0;
    qint64 changedMs = 0;

    QJsonObject stamp() const
    {
        return QJsonObject{{QStringLiteral("size"), size}, {QStringLiteral("changed"), changedMs}};
    }
};

// Symbolic links are resolved, so a link pointed at another file leads to another entry. None when
// the path leads to no existing file.
std::optional<Installation> installationOf(const QString &toolPath)
{
    const QFileInfo info(toolPath);
    const QString target = info.canonicalFilePath();
    if (target.isEmpty())
        return std::nullopt;
    const QFileInfo file(target);
    // The metadata change time also moves when a file is replaced by one with an older
    // modification time, which the modification time alone could miss.
    return Installation{target, file.size(), file.metadataChangeTime().toMSecsSinceEpoch()};
}

// Empty without a cache root; readVersions and writeVersions take that as nothing stored and
// nothing to store.
QString versionsFile()
{
    const std::optional<QString> root = AudioCache::cacheRoot();
    return root ? *root + QStringLiteral("/Runtime/cratewise-tool-versions.json") : QString();
}

QJsonObject readVersions(const QString &file)
{
    QFile input(file);
    if (file.isEmpty() || !input.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(input.readAll()).object();
}

void writeVersions(const QString &file, const QJsonObject &versions)
{
    if (file.isEmpty() || !QDir().mkpath(QFileInfo(file).absolutePath()))
        return;
    // QSaveFile replaces the old file only on commit, so a reader never meets a half-written one.
    // A failed write goes unreported and only costs another --version run later.
    QSaveFile output(file);
    if (output.open(QIODevice::WriteOnly)) {
        output.write(QJsonDocument(versions).toJson(QJsonDocument::Compact));
        output.commit();
    }
}

QString askTool(const QString &toolPath, const QString &workingDir, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProgram(toolPath);
    process.setArguments({QStringLiteral("--version")});
    process.setWorkingDirectory(workingDir);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    BackgroundProcess::configure(process);
    process.start();
    if (!process.waitForFinished(kVersionTimeoutMs)) {
        BackgroundProcess::signalGroup(process, SIGKILL);
        // Waits for the killed child to end, so the QProcess is not destroyed while it still runs.
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

std::optional<YtDlpVersion> YtDlpVersion::parse(QStringView text)
{
    // A fourth number is accepted but dropped: "2025.11.12.232931" gives 2025, 11, 12 and compares
    // equal to that day's plain release.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})\\.(\\d{1,2})\\.(\\d{1,2})(?:\\.\\d+)?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed().toString());
    if (!match.hasMatch())
        return std::nullopt;
    return YtDlpVersion{match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()};
}

bool YtDlpVersion::supportsProgressDelta() const
{
    return *this >= kProgressDeltaRelease;
}

bool YtDlpVersion::supportsJsRuntimes() const
{
    return *this >= kJsRuntimesRelease;
}

YtDlpVersion YtDlpVersion::ofTool(const QString &ytDLPPath, const QString &workingDir,
                                  const QProcessEnvironment &environment)
{
    static std::mutex mutex;
    static QHash<QString, std::pair<QJsonObject, YtDlpVersion>> known;

    const std::optional<Installation> installation = installationOf(ytDLPPath);
    if (!installation)
        return {};
    const QJsonObject stamp = installation->stamp();

    // Held while the tool runs and the file is rewritten, so threads asking together start it once
    // and do not overwrite each other's entries. The price is that a call for another tool waits
    // too.
    const std::lock_guard lock(mutex);
    if (auto it = known.constFind(installation->path); it != known.cend() && it->first == stamp)
        return it->second;

    const QString file = versionsFile();
    QJsonObject versions = readVersions(file);
    const QJsonObject stored = versions.value(installation->path).toObject();
    std::optional<YtDlpVersion> version;
    if (stored.value(QStringLiteral("stamp")).toObject() == stamp)
        version = parse(stored.value(QStringLiteral("version")).toString());
    // Also reached when the stored answer does not parse, such as the empty one left by a timeout.
    // That tool is asked again in the next process, while this one keeps 0.0.0 in known.
    if (!version) {
        const QString answer = askTool(ytDLPPath, workingDir, environment);
        version = parse(answer).value_or(YtDlpVersion{});
        versions.insert(installation->path,
                        QJsonObject{{QStringLiteral("stamp"), stamp}, {QStringLiteral("version"), answer}});
        writeVersions(file, versions);
    }
    known.insert(installation->path, {stamp, *version});
    return *version;
}

YtDlpVersion::Choice YtDlpVersion::newestOf(const QStringList &candidates, const QString &workingDir,
                                            const QProcessEnvironment &environment)
{
    Choice chosen{candidates.value(0), {}};
    bool answered = false;
    for (const QString &candidate : candidates) {
        const YtDlpVersion version = ofTool(candidate, workingDir, environment);
        if (version == YtDlpVersion{})
            continue;
        // Strictly greater, so the earlier candidate stays when both parse to the same date.
        if (!answered || version > chosen.version)
            chosen = Choice{candidate, version};
        answered = true;
    }
    return chosen;
}

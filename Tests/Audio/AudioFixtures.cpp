#include "AudioFixtures.h"

#include <cstdio>
#include <iostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

constexpr char kFakeToolScript[] = R"SH(#!/bin/bash
here="$(cd "$(dirname "$0")" && pwd)"
if [ "$1" = "--version" ]; then
  echo x >> "$here/version-calls"
  cat "$here/version"
  exit 0
fi
folder=""; prev=""; url=""
for arg in "$@"; do
  case "$prev" in --paths) folder="${arg#home:}";; --out) folder="$arg";; esac
  prev="$arg"
done
for arg in "$@"; do case "$arg" in https://*) url="$arg";; esac; done
id="${url##*v=}"
printf '%s\0' "$@" > "$here/args-$id"
env > "$here/env-$id"
read -r -a stat < /proc/$$/stat
echo "$$ ${stat[18]} $(ionice -p $$ | cut -d: -f1) ${stat[4]}" > "$here/proc-$id"
echo "$id" >> "$here/runs"
touch "$here/started-$id"
sample="$here/sample.mp3"
gate() { while [ ! -e "$here/gate-$id$1" ]; do sleep 0.02; done; }
progress() { echo "CRATEWISE_PROGRESS: $1%"; }
. "$here/scenario.sh"
)SH";

bool makeExecutable(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

} // namespace

namespace AudioFixtures {

bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/ffmpeg"));
    process.setArguments(QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    // What went wrong goes with the failed assertion that follows.
    std::cerr << "ffmpeg " << process.arguments().join(u' ').left(200).toStdString() << ": "
              << process.errorString().toStdString() << ", exit " << process.exitCode() << "\n"
              << process.readAllStandardError().toStdString() << std::endl;
    return false;
}

bool makeTone(const QString &path, double seconds)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), path});
}

QueueCard card(const QString &trackKey, const QString &title)
{
    QueueCard result;
    result.trackKey = trackKey;
    result.title = title;
    result.artist = QStringLiteral("Artist");
    result.requests = 1;
    result.firstRequestedAt = QStringLiteral("2025-05-01T20:00:00Z");
    return result;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray withTags(const QString &path, const QString &title)
{
    QTemporaryDir dir;
    const QString tagged = dir.filePath(QStringLiteral("tagged.mp3"));
    if (!dir.isValid()
        || !ffmpeg({QStringLiteral("-i"), path, QStringLiteral("-c"), QStringLiteral("copy"),
                    QStringLiteral("-metadata"), QStringLiteral("title=") + title, QStringLiteral("-metadata"),
                    QStringLiteral("comment=cue 1 at 0:32"), tagged})) {
        return {};
    }
    return readFile(tagged);
}

bool rewrite(const QString &path, const QByteArray &bytes, bool asNewFile)
{
    if (!asNewFile) {
        QFile file(path);
        return file.open(QIODevice::ReadWrite | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    const QString fresh = QFileInfo(path).absolutePath() + QStringLiteral("/.tagging.tmp");
    return writeFile(fresh, bytes)
           && ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
}

void setModified(const QString &path, int secondsFromNow)
{
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime().addSecs(secondsFromNow), QFileDevice::FileModificationTime);
}

QStringList hiddenFiles(const QString &folder)
{
    QStringList hidden;
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name.startsWith(u'.'))
            hidden.append(name);
    }
    return hidden;
}

bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

BareToolFolders::BareToolFolders()
    : m_home(qgetenv("HOME"))
    , m_path(qgetenv("PATH"))
{
    QDir().mkpath(home());
    QDir().mkpath(bin());
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("PATH", QFile::encodeName(bin()));
}

BareToolFolders::~BareToolFolders()
{
    qputenv("HOME", m_home);
    qputenv("PATH", m_path);
}

FakeTool::FakeTool()
{
    if (!m_dir.isValid())
        return;
    m_folder = m_dir.path() + QStringLiteral("/resources");
    m_sample = m_folder + QStringLiteral("/sample.mp3");
    m_valid = QDir().mkpath(m_folder) && makeExecutable(m_folder + QStringLiteral("/yt-dlp"), kFakeToolScript)
              && makeExecutable(m_folder + QStringLiteral("/ffmpeg-x86_64"), "#!/bin/sh\nexit 0\n")
              && makeExecutable(m_folder + QStringLiteral("/deno-x86_64"), "#!/bin/sh\nexit 0\n")
              && makeTone(m_sample, 1.0);
    setVersion(QStringLiteral("2023.03.04"));
    setScenario(QStringLiteral("exit 0\n"));
    // Engines made on this folder run the fake, whatever yt-dlp the system has.
    qputenv("CRATEWISE_YTDLP", QFile::encodeName(m_folder + QStringLiteral("/yt-dlp")));
}

FakeTool::~FakeTool()
{
    qunsetenv("CRATEWISE_YTDLP");
}

AudioEngineInstallation FakeTool::installation() const
{
    return AudioEngineInstallation{m_folder,
                                   AudioEngineInstallation::Bundled{m_folder + QStringLiteral("/yt-dlp"),
                                                                    m_folder + QStringLiteral("/ffmpeg-x86_64"),
                                                                    m_folder + QStringLiteral("/deno-x86_64")}};
}

void FakeTool::setScenario(const QString &script)
{
    writeFile(m_folder + QStringLiteral("/scenario.sh"), script.toUtf8());
}

void FakeTool::setVersion(const QString &version)
{
    writeFile(m_folder + QStringLiteral("/version"), version.toUtf8() + '\n');
}

void FakeTool::openGate(const QString &videoID, const QString &suffix)
{
    writeFile(m_folder + QStringLiteral("/gate-") + videoID + suffix, {});
}

void FakeTool::breakLaunch()
{
    writeFile(m_folder + QStringLiteral("/yt-dlp"), "#!/nonexistent/interpreter\n");
}

QStringList FakeTool::runs() const
{
    return QString::fromUtf8(readFile(m_folder + QStringLiteral("/runs"))).split(u'\n', Qt::SkipEmptyParts);
}

int FakeTool::versionCalls() const
{
    return readFile(m_folder + QStringLiteral("/version-calls")).count('\n');
}

bool FakeTool::started(const QString &videoID) const
{
    return QFileInfo::exists(m_folder + QStringLiteral("/started-") + videoID);
}

QStringList FakeTool::arguments(const QString &videoID) const
{
    QStringList arguments;
    const QByteArray raw = readFile(m_folder + QStringLiteral("/args-") + videoID);
    for (const QByteArray &argument : raw.split('\0'))
        arguments.append(QString::fromUtf8(argument));
    if (!arguments.isEmpty())
        arguments.removeLast(); // after the last NUL
    return arguments;
}

QString FakeTool::environment(const QString &videoID, const QString &name) const
{
    const QString prefix = name + u'=';
    for (const QString &line : QString::fromUtf8(readFile(m_folder + QStringLiteral("/env-") + videoID)).split(u'\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}

QStringList FakeTool::processInfo(const QString &videoID) const
{
    return QString::fromUtf8(readFile(m_folder + QStringLiteral("/proc-") + videoID)).simplified().split(u' ');
}

} // namespace AudioFixtures

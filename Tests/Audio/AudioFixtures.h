#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "Audio/AudioEngineInstallation.h"
#include "Models/ConsoleModels.h"

// Shared fixtures of the audio tests: media made by the real ffmpeg, cards,
// and a resources folder whose yt-dlp is a scripted fake.
namespace AudioFixtures {

// Runs the system ffmpeg with `arguments` (after "-v error -y"); true on success.
bool ffmpeg(const QStringList &arguments);

// A sine tone of `seconds` as MP3 (or as whatever `path`'s extension says).
bool makeTone(const QString &path, double seconds = 1.0);

QueueCard card(const QString &trackKey, const QString &title = QStringLiteral("Song"));

// Writes `bytes` to `path`, making the folder; true on success.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// The MP3 at `path` as a tag writer leaves it: its audio frames under new ID3
// tags and a new encoder information frame (an ffmpeg remux); empty on failure.
QByteArray withTags(const QString &path, const QString &title);
// Puts `bytes` at `path` as the two kinds of tag writers do: into the same
// file (its inode stays), or as a new file renamed over it.
bool rewrite(const QString &path, const QByteArray &bytes, bool asNewFile);

// Sets the file's modification time to now + `secondsFromNow`.
void setModified(const QString &path, int secondsFromNow);

// The hidden files (names beginning with ".") in `folder`.
QStringList hiddenFiles(const QString &folder);

// True once the process is gone or a zombie.
bool processGone(qint64 pid);

// While it lives, HOME is an empty folder and PATH names only the empty folder
// bin(), so a search for installed tools finds only what a test puts there.
class BareToolFolders {
public:
    BareToolFolders();
    ~BareToolFolders();
    Q_DISABLE_COPY_MOVE(BareToolFolders)

    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString bin() const { return m_dir.filePath(QStringLiteral("bin")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_path;
};

// A resources folder with executable "ffmpeg-x86_64" and "deno-x86_64" stubs
// and a fake "yt-dlp" (bash). The fake answers --version from the file
// "version" (default 2023.03.04), and otherwise, for the video ID of its last
// argument (ID): records its arguments (NUL-separated, "args-ID"), environment
// ("env-ID"), "pid nice ioclass pgid" ("proc-ID"), appends ID to "runs",
// touches "started-ID", then sources "scenario.sh" with $folder (the --paths
// home folder), $here (this folder), $id and $sample (a playable MP3), and the
// functions `gate [suffix]` (waits for the file "gate-$id<suffix>") and
// `progress N` (prints a progress line). While it lives, CRATEWISE_YTDLP names
// it, so engines made on its folder never pick another yt-dlp.
class FakeTool {
public:
    FakeTool();
    ~FakeTool();
    Q_DISABLE_COPY_MOVE(FakeTool)

    bool isValid() const { return m_valid; }
    const QString &folder() const { return m_folder; }
    const QString &sample() const { return m_sample; }
    AudioEngineInstallation installation() const;

    void setScenario(const QString &script);
    void setVersion(const QString &version);
    void openGate(const QString &videoID, const QString &suffix = {});
    // The fake can no longer be executed (its interpreter is missing).
    void breakLaunch();

    QStringList runs() const; // video IDs in start order
    int versionCalls() const;
    bool started(const QString &videoID) const;
    QStringList arguments(const QString &videoID) const;
    QString environment(const QString &videoID, const QString &name) const;
    QStringList processInfo(const QString &videoID) const; // pid, nice, io class, pgid

private:
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_sample;
    bool m_valid = false;
};

} // namespace AudioFixtures

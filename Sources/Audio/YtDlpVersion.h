#pragma once

#include <compare>
#include <optional>

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The release of an installed yt-dlp (its date), deciding which of the newer
// options a run may pass.
struct YtDlpVersion {
    int year = 0;
    int month = 0;
    int day = 0;

    // "2023.03.04", "2025.11.12.232931" (nightly) ...; none for anything else.
    static std::optional<YtDlpVersion> parse(QStringView text);

    bool supportsProgressDelta() const; // 2024.07 or later
    bool supportsJsRuntimes() const;    // 2025.11.12 or later

    auto operator<=>(const YtDlpVersion &) const = default;

    // Asks the tool with --version once per installation (the file behind
    // `ytDLPPath`, told apart by its size and change time); the answer is kept
    // for the process and in the audio cache. A tool that cannot say counts as
    // the oldest, so no newer option is passed. Blocking (runs the tool the
    // first time): call it off the GUI thread. Thread-safe.
    static YtDlpVersion ofTool(const QString &ytDLPPath, const QString &workingDir,
                               const QProcessEnvironment &environment);

    struct Choice;
    // The newest of `candidates` by their --version (asked through ofTool);
    // on a tie the earlier one. A candidate that cannot say is skipped; when
    // none can, the first, as the oldest. Blocking, like ofTool.
    static Choice newestOf(const QStringList &candidates, const QString &workingDir,
                           const QProcessEnvironment &environment);
};

// The installation a run uses, and its release.
struct YtDlpVersion::Choice {
    QString path;
    YtDlpVersion version;
};

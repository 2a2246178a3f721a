#pragma once

#include <optional>
#include <variant>

#include <QString>
#include <QStringList>

// Where the download tools were found and how a run launches them.
struct AudioEngineInstallation {
    // The tools a run uses: it executes yt-dlp and hands it the other two. The
    // system's yt-dlp is often too old for the video site, so a run takes the
    // newest (by --version) of `ytDLP` and `otherYtDLPs`. `deno` is empty when
    // none was found: a yt-dlp that wants one then looks for it itself.
    struct Bundled {
        QString ytDLP;
        QString ffmpeg;
        QString deno;
        QStringList otherYtDLPs = {};
        bool operator==(const Bundled &) const = default;
    };
    // A developer engine: its virtual environment's interpreter runs engine.cli.
    struct DeveloperPython {
        QString python;
        bool operator==(const DeveloperPython &) const = default;
    };

    QString rootPath; // every run's working folder
    std::variant<Bundled, DeveloperPython> invocation;

    bool operator==(const AudioEngineInstallation &) const = default;

    // Finds the tools: "yt-dlp", "ffmpeg-x86_64" and "deno-x86_64" as executable
    // files in `resourcesDir` or its "AudioEngine" folder. CRATEWISE_YTDLP and
    // CRATEWISE_DENO, when set to executable files, stand in for the linked
    // yt-dlp and Deno; without CRATEWISE_YTDLP, ~/.local/bin/yt-dlp (where
    // pipx puts it) and each yt-dlp on PATH become otherYtDLPs. Only when those are
    // missing, a developer engine folder "yt-audio-engine" (holding
    // "engine/cli.py" and ".venv/bin/python") named by CRATEWISE_AUDIO_ENGINE,
    // beside the working folder, or in `bundleDir` and its ancestors. A
    // developer folder counts only when it and both files belong to the user
    // or root and are not writable by group or others, so a folder planted in
    // a shared place never runs. Without either, what the resources folder holds
    // is completed from ~/.local/bin and PATH (Deno also from ~/.deno/bin): a
    // yt-dlp and an FFmpeg make an installation working in `resourcesDir`, which
    // must exist. Relative PATH entries are ignored. File-system queries only;
    // never fails.
    static std::optional<AudioEngineInstallation> locate(const QString &resourcesDir, const QString &bundleDir);
};

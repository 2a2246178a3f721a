#pragma once

#include <optional>

#include <QString>

#include "Audio/AudioResult.h"

// The copy of a ready MP3 in the user's Downloads folder, under the name it is
// given or else the cached file's ("Song.mp3", then "Song 2.mp3" up to
// "Song 99.mp3"), remembered per video in the settings across launches and
// engines, with the identity the file had when placed. A remembered copy is
// used only while it still is the video's audio: the same file, unchanged
// (identity), or else a file holding the source's MP3 frames, whatever tags
// the DJ's software wrote into it since; a file that took its name meanwhile
// is never taken for it. A copy never replaces an existing file, and no
// half-copied file ever carries a real name: the copy is written to a hidden
// ".<UUID>.cratewise-partial" file beside it, locked while it is written, and
// moved under its name when complete.
// Blocking file work: call off the GUI thread, except Identity::of() and
// isIntact() (one lstat each). Thread-safe: the settings are QSettings', and
// remembering a copy and forgetAll() exclude each other.
class DownloadsCopy {
public:
    // A failed copy: the errno and its description.
    struct Error {
        int code = 0;
        QString description;
        bool operator==(const Error &) const = default;
    };
    using Result = AudioResult<QString, Error>;

    // What tells the file placed from any other under its name: a rename or a
    // move over it, a new file and a rewrite each give another identity.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0; // since the epoch
        qint64 bornNs = 0;     // since the epoch; 0: the file system does not tell
        bool operator==(const Identity &) const = default;

        // The same file, perhaps changed in place since: its device and inode,
        // and its birth time, which tells it from a new file that was given
        // the inode number of a deleted one.
        bool isSameFile(const Identity &other) const
        {
            return device == other.device && inode == other.inode && bornNs != 0 && bornNs == other.bornNs;
        }

        // The regular file at `path` (a link is not followed); none for anything else.
        static std::optional<Identity> of(const QString &path);
        QString encode() const;
        static std::optional<Identity> decode(const QString &text);
    };
    // A copy in Downloads and the identity it had when it was placed or checked.
    struct Copy {
        QString path;
        Identity identity;
        bool operator==(const Copy &) const = default;
    };
    using CopyResult = AudioResult<Copy, Error>;

    static constexpr int kMaxNames = 99;

    // The copy for `videoID`: the remembered one while it is still a regular
    // file directly in Downloads holding the video's audio (the same file, or
    // `source`'s bytes), else a newly placed one, which is remembered.
    // `name` is the new copy's file name stem, already safe (see
    // AudioNaming::safeDisplayFilename); empty: the source's. `era` is the
    // forgetCount() its caller began in: a copy placed for an era that
    // forgetAll() ended is not remembered. None: the current one.
    static CopyResult place(const QString &source, const QString &videoID, const QString &name = {},
                            std::optional<quint64> era = std::nullopt);

    // A new copy in `folder` under the first free name, or an existing file
    // under one of the names with the source's size and bytes.
    static Result placeNew(const QString &source, const QString &folder, const QString &name = {});

    // Whether the file at the copy's path is still the one placed, unchanged.
    static bool isIntact(const Copy &copy);
    // Whether the file at `path`, with `identity` throughout, holds `source`'s
    // audio: the same MP3 frames, leaving out the tags at either end and the
    // encoder's information frame, which tag writers rewrite. Reads at most
    // the source's audio from each file; a file that is no MP3 compares whole.
    static bool holdsAudio(const QString &path, const Identity &identity, const QString &source);

    // Forgets every remembered copy (the files stay where they are), as at a
    // sign-out: their names are guests' song titles. A copy being placed now
    // is not remembered either.
    static void forgetAll();
    // How many times forgetAll() has run.
    static quint64 forgetCount();

    // Removes the hidden files in Downloads of copies cut short (their process
    // ended mid-copy); those another live process is writing stay.
    static void sweepPartials();

    static Result downloadsDirectory();
    static QString settingsKey(const QString &videoID);
    static QString failureMessage(const Error &error);
};

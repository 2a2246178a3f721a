#pragma once

#include <QString>

#include "Audio/AudioResult.h"

// The copy of a ready MP3 in the user's Downloads folder, under the name it is
// given or else the cached file's ("Song.mp3", then "Song 2.mp3" up to
// "Song 99.mp3"), remembered
// per video in the settings across launches and engines. A copy never
// replaces an existing file, and no half-copied file ever carries a real name:
// the copy is written to a hidden ".<UUID>.cratewise-partial" file beside it,
// locked while it is written, and moved under its name when complete.
// Blocking file work: call off the GUI thread. Thread-safe (no shared state
// besides the settings, which QSettings guards).
class DownloadsCopy {
public:
    // A failed copy: the errno and its description.
    struct Error {
        int code = 0;
        QString description;
        bool operator==(const Error &) const = default;
    };
    using Result = AudioResult<QString, Error>;

    static constexpr int kMaxNames = 99;

    // The copy for `videoID`: the remembered one when it is still a regular
    // file directly in Downloads, else a newly placed one, which is remembered.
    // `name` is the new copy's file name stem, already safe (see
    // AudioNaming::safeDisplayFilename); empty: the source's.
    static Result place(const QString &source, const QString &videoID, const QString &name = {});

    // A new copy in `folder` under the first free name, or an existing file
    // under one of the names with the source's size and bytes.
    static Result placeNew(const QString &source, const QString &folder, const QString &name = {});

    // Removes the hidden files in Downloads of copies cut short (their process
    // ended mid-copy); those another live process is writing stay.
    static void sweepPartials();

    static std::optional<QString> remembered(const QString &videoID);
    static Result downloadsDirectory();
    static QString settingsKey(const QString &videoID);
    static QString failureMessage(const Error &error);
};

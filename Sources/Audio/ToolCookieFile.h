#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QTemporaryDir>

#include "Foundation/FileHandle.h"

// The video site's cookies for one tool run. yt-dlp rewrites the file it is
// given, so each run gets its own copy (0600, in a fresh 0700 folder under
// XDG_RUNTIME_DIR or the temporary folder), removed when this object goes.
// The folder stays locked while this object lives, so a sweep at the next
// start removes the copies of a process that crashed or was killed.
// The contents are never read for anything but the copy, never shown or logged.
// Owner: the tool run. Thread: any (no shared state).
class ToolCookieFile {
public:
    // The user's cookies file: CRATEWISE_YOUTUBE_COOKIES (a leading "~" is the
    // home folder), else "youtube-cookies.txt" or "cookies.txt" in
    // GenericDataLocation/Cratewise; the first that is a non-empty regular file
    // owned by the user. None when there is none.
    static std::optional<QString> locate();

    // A private copy of the first usable cookies file, or none.
    static std::unique_ptr<ToolCookieFile> makePrivateCopy();

    const QString &path() const { return m_path; }

    // Removes the private copies of this user that no live process holds.
    static void sweepLeftovers();

private:
    explicit ToolCookieFile(const QString &folderTemplate)
        : m_folder(folderTemplate)
    {}
    // A new folder, locked; none when it could not be made or a sweep took it.
    static std::unique_ptr<ToolCookieFile> makeClaimedFolder();

    FileHandle m_lock; // released after the folder is gone
    QTemporaryDir m_folder;
    QString m_path;
};

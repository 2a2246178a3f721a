#pragma once

#include <QByteArray>
#include <QString>

#include "Foundation/FileHandle.h"

// The hidden working files of the audio engine (a run's staging folder and
// capture files, a private cookie copy) and how they are cleaned up.
// A live owner holds an exclusive lock (flock) on each of them for its whole
// life, so a sweep at start-up can tell what an earlier, ended process left
// behind from what a live one still uses, however young. An owner claims what
// it made (lock, then check that it is still in place) and a sweep removes
// only while it holds the lock, so a sweep between the making and the locking
// costs the owner its file, never a file it uses. Removal never follows a
// link: a link planted among working files is removed, its target stays
// untouched.
// Blocking file work; any thread; no state.
namespace WorkingFiles {

// `path` opened as a folder, never through a link at its last component
// (errno set on failure).
FileHandle openRealFolder(const QString &path);

// `name` in the folder `dirFd` opened as a folder, never through a link.
FileHandle openRealFolderAt(int dirFd, const QByteArray &name);

// Takes the exclusive lock of an open working file or folder without
// waiting; false when another owner holds it.
bool tryLock(int fd);

// Takes the lock of the working file `name` of `dirFd` that its owner has
// just made and opened as `fd`; false (errno EAGAIN) when a sweep took it
// meanwhile and the owner must make another.
bool claim(int dirFd, const QByteArray &name, int fd);

// Whether the entry `name` of `dirFd` is the very file `fd` is open on.
bool isSameEntry(int dirFd, const QByteArray &name, int fd);

// Removes `name` from `dirFd`: a folder with everything in it, anything else
// (a link included) by itself. 0 or the errno of the first failure.
int removeTree(int dirFd, const QByteArray &name);

// Removes everything inside the open folder `dirFd`, keeping the folder.
int removeContents(int dirFd);

// Removes `name` in `dirFd` when it is a working file or folder of the given
// kind, of this user, that no live owner holds. True when it was removed.
bool removeIfUnowned(int dirFd, const QByteArray &name, bool folder);

} // namespace WorkingFiles

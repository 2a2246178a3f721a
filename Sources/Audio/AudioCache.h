#pragma once

#include <optional>

#include <QString>

#include <QCoroTask>

#include "Audio/MediaProbe.h"

// The audio cache: one folder per video under
// GenericCacheLocation/Cratewise/YouTubeAudio, and the test that decides
// whether a file there is ready audio. The blocking functions touch the disk
// and decode audio: call them off the GUI thread, or use the *Async forms,
// which run them on WorkerPools::files(). Any thread; no state.
namespace AudioCache {

// The cache root, or none when the user's cache folder cannot be had or made.
// Does not create "Cratewise" or "YouTubeAudio".
std::optional<QString> cacheRoot();

// Creates `path` and its missing parents (new folders get `mode`); 0 or the
// errno of the failure.
int makePath(const QString &path, unsigned mode = 0700);

// The video's folder under the cache root (not created).
std::optional<QString> videoFolder(const QString &videoID);

// Ready audio: a regular file (by lstat, so never a link) of more than 1024
// bytes that MediaProbe finds playable: an audio stream that has a decoder, a
// duration above 0, at least one frame that decodes, and all the audio its
// header states (a download cut short is not ready).
bool isPlayableAudio(const QString &path);
// The same test, telling a file cut short from one that is no audio at all.
MediaProbe::Verdict checkAudio(const QString &path);

// The newest (by modification time) playable *.mp3 in `folder`, skipping
// hidden names (the runs' working files and staging folders); none when there
// is none or the folder cannot be listed.
std::optional<QString> newestPlayableMP3(const QString &folder);

// The video's cached MP3, whatever its name. A cached file keeps the name its
// download gave it: several engines show one video under titles of their own,
// and a path one of them handed out must stay valid. (Earlier versions renamed
// it to a card's title; such a file is found all the same.)
std::optional<QString> findPlayableCachedAudio(const QString &videoID);

// Removes the video's folder when it is an empty real folder (a failed
// download leaves one); true when it went. Call only while no run for the
// video is in flight, on the thread that starts runs, so that none can make the
// folder again between that check and the removal.
bool removeEmptyVideoFolder(const QString &videoID);

QCoro::Task<std::optional<QString>> newestPlayableMP3Async(QString folder);
QCoro::Task<std::optional<QString>> findPlayableCachedAudioAsync(QString videoID);

// Renames without ever replacing `to`; 0 or the errno (EEXIST on a clash).
int renameNoReplace(const QString &from, const QString &to);

} // namespace AudioCache

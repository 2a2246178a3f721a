#pragma once

class QProcess;

// Child processes of the audio engine run in the background: nice 10, idle
// I/O priority, and a process group of their own so that stopping a tool also
// stops the programs it started (yt-dlp's ffmpeg).
namespace BackgroundProcess {

// Call before start(). The child lowers its priorities and leads a new group.
void configure(QProcess &process);

// Sends `signal` to the started process's group; nothing when it is not running.
void signalGroup(const QProcess &process, int signal);

} // namespace BackgroundProcess

#pragma once

class QProcess;

// Child processes of the audio engine run in the background: nice 10, idle
// I/O priority, and a process group of their own so that stopping a tool also
// stops the programs it started (yt-dlp's ffmpeg). They never outlive this
// process, however it ends (a quit, a signal, a crash, SIGKILL): the tool gets
// SIGKILL when the thread that started it ends, and a watchdog in the tool's
// group kills the whole group (the tool's own children included) once either
// this process or the tool has ended.
namespace BackgroundProcess {

// Call before start(), on the thread that lives as long as the process (the
// GUI thread). The child lowers its priorities, leads a new group and starts
// its group's watchdog.
void configure(QProcess &process);

// Sends `signal` to the started process's group; nothing when it is not running.
void signalGroup(const QProcess &process, int signal);

} // namespace BackgroundProcess

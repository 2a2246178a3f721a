#include "Audio/BackgroundProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QProcess>

namespace {

constexpr int kNice = 10;
constexpr int kIOPriorityWhoProcess = 1;
constexpr int kIOPriorityClassIdle = 3;
constexpr int kIOPriorityClassShift = 13;
// Where closing descriptors one by one stops when close_range is missing.
constexpr int kMaxDescriptors = 65536;

// A pipe whose write end only this process holds (both ends close on exec):
// a watchdog reading the other end sees end-of-file once this process is
// gone, however it ended.
struct LifeLine {
    int read = -1;
    int write = -1;
};

LifeLine lifeLine()
{
    static const LifeLine line = [] {
        int ends[2];
        return ::pipe2(ends, O_CLOEXEC) == 0 ? LifeLine{ends[0], ends[1]} : LifeLine{};
    }();
    return line;
}

// Everything below runs in the child between fork and exec (or in the
// watchdog, which never execs): async-signal-safe calls only.

void closeAllBut(int keep)
{
    if (keep > 0 && ::close_range(0, unsigned(keep - 1), 0) == 0 && ::close_range(unsigned(keep + 1), ~0U, 0) == 0)
        return;
    for (int fd = 0; fd < kMaxDescriptors; ++fd) {
        if (fd != keep)
            ::close(fd);
    }
}

// The tool's children are no children of ours, so no death signal reaches
// them. The watchdog, forked by the tool before its exec, shares the tool's
// process group and sleeps until this process is gone (its life line reads
// end-of-file) or the tool has ended (its pidfd turns readable), then kills
// the group, itself included. While the watchdog lives the group keeps its
// ID, so the kill can never reach anyone else. It holds no descriptor but the
// life line (no lock of ours, no output of the tool) and ignores SIGTERM, so
// a tool stopped gently still has its stragglers killed.
[[noreturn]] void watch(pid_t tool, int line)
{
    closeAllBut(line);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &ignore, nullptr);
    ::sigaction(SIGINT, &ignore, nullptr);
    ::sigaction(SIGHUP, &ignore, nullptr);

    const int toolHandle = int(::syscall(SYS_pidfd_open, tool, 0));
    const bool toolGone = toolHandle < 0 && errno == ESRCH;
    if (toolHandle < 0 && !toolGone) {
        // No pidfd (a kernel before 5.3): the watchdog dies with the tool.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != tool)
            ::_exit(0);
    }
    if (!toolGone) {
        struct pollfd watched[2] = {{line, POLLIN, 0}, {toolHandle, POLLIN, 0}};
        while (::poll(watched, toolHandle >= 0 ? 2 : 1, -1) < 0 && errno == EINTR) {
        }
    }
    if (::getpgrp() == tool)
        ::kill(-tool, SIGKILL);
    ::_exit(0);
}

void prepareChild(pid_t parent, LifeLine line)
{
    // The application's own handlers must not run here (a SIGTERM before the
    // exec would ask the application to quit).
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(SIGTERM, &standard, nullptr);
    ::sigaction(SIGINT, &standard, nullptr);

    if (::getpriority(PRIO_PROCESS, 0) < kNice)
        ::setpriority(PRIO_PROCESS, 0, kNice);
    ::syscall(SYS_ioprio_set, kIOPriorityWhoProcess, 0, kIOPriorityClassIdle << kIOPriorityClassShift);
    ::setpgid(0, 0);

    // SIGKILL when the thread that started the tool ends (the GUI thread,
    // which ends with the process); a parent that died before the flag was
    // set has already left this child to init.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);

    if (line.read < 0 || ::getpgrp() != ::getpid())
        return;
    const pid_t tool = ::getpid();
    // _Fork: no fork handlers run in this copy of a multi-threaded process.
    // A failed fork leaves the tool without its watchdog, still bound to us.
    if (::_Fork() == 0)
        watch(tool, line.read);
}

} // namespace

namespace BackgroundProcess {

void configure(QProcess &process)
{
    process.setChildProcessModifier([parent = ::getpid(), line = lifeLine()] { prepareChild(parent, line); });
}

void signalGroup(const QProcess &process, int signal)
{
    if (process.state() == QProcess::NotRunning)
        return;
    const auto pid = static_cast<pid_t>(process.processId());
    if (pid <= 0)
        return;
    // Just after fork the child may not lead its group yet; then it alone gets the signal.
    if (::kill(-pid, signal) != 0 && errno == ESRCH)
        ::kill(pid, signal);
}

} // namespace BackgroundProcess

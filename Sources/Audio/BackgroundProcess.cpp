#include "Audio/BackgroundProcess.h"

#include <cerrno>
#include <csignal>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QProcess>

namespace {

constexpr int kNice = 10;
constexpr int kIOPriorityWhoProcess = 1;
constexpr int kIOPriorityClassIdle = 3;
constexpr int kIOPriorityClassShift = 13;

// Runs in the child between fork and exec: async-signal-safe calls only.
void lowerPriority()
{
    if (::getpriority(PRIO_PROCESS, 0) < kNice)
        ::setpriority(PRIO_PROCESS, 0, kNice);
    ::syscall(SYS_ioprio_set, kIOPriorityWhoProcess, 0, kIOPriorityClassIdle << kIOPriorityClassShift);
    ::setpgid(0, 0);
}

} // namespace

namespace BackgroundProcess {

void configure(QProcess &process)
{
    process.setChildProcessModifier(&lowerPriority);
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

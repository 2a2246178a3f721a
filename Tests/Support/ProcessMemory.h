#pragma once

#include <QByteArray>
#include <QFile>

// This process's memory as the kernel counts it (/proc/self). A test that bounds
// the peak runs in a process of its own, so no other test's memory is counted.
namespace ProcessMemory {

// A "Vm…:" line of /proc/self/status in bytes; 0 when unreadable.
inline qint64 statusBytes(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

inline qint64 residentBytes()
{
    return statusBytes("VmRSS");
}
inline qint64 peakResidentBytes()
{
    return statusBytes("VmHWM");
}

// Lowers the peak to what is resident now, so the next peak counts only what follows.
inline bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace ProcessMemory

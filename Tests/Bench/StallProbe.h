#pragma once

#include <algorithm>
#include <ctime>
#include <functional>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimer>

// How long the GUI thread stops answering while some work runs: the gaps
// between the ticks of a 5 ms timer.

// CPU time of the calling thread, in milliseconds.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Stall {
    double wallMs = 0;
    // The GUI thread's own work in the longest-working gap: unlike wall time, it
    // does not grow when other processes take the core.
    double cpuMs = 0;
    // When the longest gap ended, in milliseconds from the start of its run.
    double atMs = 0;

    void add(const Stall &other)
    {
        if (other.wallMs > wallMs) {
            wallMs = other.wallMs;
            atMs = other.atMs;
        }
        cpuMs = std::max(cpuMs, other.cpuMs);
    }
    void report(benchmark::State &state) const
    {
        state.counters["stallMs"] = wallMs;
        state.counters["stallCpuMs"] = cpuMs;
    }
};

// The longest gaps between the ticks of a 5 ms timer while `run` lasts.
inline Stall longestStall(const std::function<void()> &run)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double lastCpu = threadCpuMs();
    Stall longest;
    const auto tick = [&] {
        const qint64 now = clock.elapsed();
        const double cpu = threadCpuMs();
        longest.add({double(now - last), cpu - lastCpu, double(now)});
        last = now;
        lastCpu = cpu;
    };
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, tick);
    ticker.start(5);
    run();
    tick();
    return longest;
}

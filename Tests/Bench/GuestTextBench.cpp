// How long the console window stops answering when every one of 145 requests
// has a title and an artist of 100 KB together: while the console opens and
// while the pointer moves over eight rows. The longest gap between the ticks
// of a 5 ms timer is reported as `openingStallMs` and `hoveringStallMs`; the
// aim for both is under 50 ms. Guest text is cut where it is decoded and
// labels elide it to their box, so neither grows with what a guest typed.
// Runs on the offscreen platform against the fake service on a thread of its own.

#include <algorithm>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "LongGuestTextConsole.h"
#include "ConsoleBenchSupport.h"

namespace {

void LongGuestTexts(benchmark::State &state)
{
    LongGuestTextConsole::ThreadedService service;
    service.warmUp();
    LongGuestTextConsole::Stalls worst;
    for (auto _ : state) {
        const LongGuestTextConsole::Stalls stalls = service.measure();
        worst.openingMs = std::max(worst.openingMs, stalls.openingMs);
        worst.hoveringMs = std::max(worst.hoveringMs, stalls.hoveringMs);
    }
    state.counters["openingStallMs"] = double(worst.openingMs);
    state.counters["hoveringStallMs"] = double(worst.hoveringMs);
}
BENCHMARK(LongGuestTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return ConsoleBench::main(argc, argv, "cratewise-guest-text-bench");
}

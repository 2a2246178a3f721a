// How long the console window stops answering when every one of 145 requests
// has a title and an artist of 100 KB together, and when five requests have
// track keys that are links of 3 MB: while the console opens and while the
// pointer moves over its rows. The longest gap between the ticks of a 5 ms
// timer is reported as `openingStallMs` and `hoveringStallMs`; the aim for
// both is under 50 ms. Guest text is cut where it is decoded and labels elide
// it to their box, so neither grows with what a guest typed; a key too long to
// be a link is never parsed.
// Runs on the offscreen platform against the fake service on a thread of its own.

#include <algorithm>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "LongGuestTextConsole.h"
#include "ConsoleBenchSupport.h"

namespace {

void reportWorstStalls(benchmark::State &state, LongGuestTextConsole::Requests requests)
{
    LongGuestTextConsole::ThreadedService service(requests);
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

void LongGuestTexts(benchmark::State &state)
{
    reportWorstStalls(state, LongGuestTextConsole::Requests::longTexts);
}
BENCHMARK(LongGuestTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

void LongTrackKeys(benchmark::State &state)
{
    reportWorstStalls(state, LongGuestTextConsole::Requests::longTrackKeys);
}
BENCHMARK(LongTrackKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return ConsoleBench::main(argc, argv, "cratewise-guest-text-bench");
}

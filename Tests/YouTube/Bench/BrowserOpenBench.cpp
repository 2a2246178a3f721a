// Time from the browser command to the first paint of the browser window, the
// first opening (which loads WebEngine) apart from later ones. Needs an X
// display (scripts/bench-browser runs it under the test harness).
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTest>

#include "App/WindowManager.h"
#include "YouTube/ManualDownloadsStore.h"
#include "YouTube/YouTubeBrowserButton.h"
#include "YouTube/YouTubeBrowserView.h"

namespace {

class FirstPaint final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        // Returning false lets the event go on to the view, which still has to paint.
        return false;
    }
};

WindowManager *g_windows = nullptr;

double openOnce()
{
    QElapsedTimer clock;
    clock.start();
    YouTubeBrowserButton::openWindow();
    YouTubeBrowserView *view = g_windows->browserWindow();
    FirstPaint paint;
    // Paints count from here on, while the wait below runs the event loop. A wait that runs out
    // only warns, and its 60 seconds stay in the result.
    view->installEventFilter(&paint);
    if (!QTest::qWaitFor([&] { return paint.painted; }, 60'000))
        qWarning("the browser window never painted");
    // Read before the window closes, so closing is not measured. 250,000,000 ns become 0.25, in
    // the seconds SetIterationTime expects.
    const double seconds = clock.nsecsElapsed() / 1e9;
    view->removeEventFilter(&paint);
    // Turns null once the view is destroyed, so the next call does not start with this window.
    QPointer<YouTubeBrowserView> closing(view);
    view->close();
    if (!QTest::qWaitFor([&] { return closing.isNull(); }, 10'000))
        qWarning("the browser window did not close");
    return seconds;
}

void BM_FirstOpenToFirstPaint(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(openOnce());
}
// One iteration, registered ahead of the reopening benchmark, because a second pass would find
// WebEngine loaded already.
BENCHMARK(BM_FirstOpenToFirstPaint)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReopenToFirstPaint(benchmark::State &state)
{
    for (auto _ : state)
        state.SetIterationTime(openOnce());
}
BENCHMARK(BM_ReopenToFirstPaint)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QApplication app(argc, argv);
    ManualDownloadsStore store;
    WindowManager windows(nullptr, nullptr, nullptr, &store);
    // openOnce() reaches the window through this pointer, so it is set before the benchmarks run.
    g_windows = &windows;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::_exit(0);
}

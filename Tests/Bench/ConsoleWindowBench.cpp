// The console window with a long queue, on the offscreen platform:
// (a) 500 requests shown, one request's count changes: the state applied and the
//     window repainted (target: at most 16 ms per update); only the rows in view
//     may be bound again ("binds_per_update" should be 1, never more than
//     "visible_rows");
// (b) first paint of a console whose 500 requests come from the stored record of
//     its last state (target: at most 200 ms from creating the view).
// The service address is closed, so no reply changes what is shown, and the
// console looks for its audio tools in an empty folder, so every preparation
// fails at once and stays failed: no download runs beside the measurement, and
// none is left waiting in line when the process ends.
// Run a Release build: bin/cratewise_console_window_bench (under
// Tests/Support/harness for its keyring and bus). The counters "over_target"
// should stay 0.

#include <algorithm>
#include <memory>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QSet>
#include <QTemporaryDir>

#include "Console/ConsoleQueueModel.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleView.h"
#include "Console/ConsoleViewModel.h"
#include "Console/QueueView.h"
#include "ConsoleBenchSupport.h"

namespace {

using ConsoleBench::noAudioTools;
using ConsoleBench::preparationsEnded;
using ConsoleBench::spinUntil;

constexpr double kUpdateTargetMs = 16;
constexpr double kFirstPaintTargetMs = 200;
constexpr int kCardCount = 500;
// Apart by more than the iterations, so a changed count never moves its row.
constexpr qint64 kCountStep = 100'000;

const QUrl kClosedService(QStringLiteral("http://127.0.0.1:9"));

ConsolePayload largeState()
{
    ConsolePayload payload;
    payload.syncedAt = 1'750'000'000;
    for (int i = 0; i < kCardCount; ++i) {
        QueueCard card;
        card.trackKey = QStringLiteral("https://www.youtube.com/watch?v=track%1").arg(i, 6, 10, QLatin1Char('0'));
        card.title = QStringLiteral("Song number %1").arg(i);
        card.artist = QStringLiteral("Artist %1").arg(i % 97);
        card.requests = (kCardCount - i) * kCountStep;
        card.score = (i % 13) / 13.0;
        card.tables = {QString::number(i % 20), QString::number(i % 7)};
        card.state = i % 2 ? QueueCard::State::pending : QueueCard::State::approved;
        card.firstRequestedAt = QStringLiteral("2025-05-01T20:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'));
        (i % 2 ? payload.pending : payload.queue).append(card);
    }
    return payload;
}

// Counts paint events of one widget; the window's paint is synchronous, so a
// paint seen has ended once control is back in the loop.
class PaintCounter final : public QObject {
public:
    QObject *watched = nullptr;
    int paints = 0;
    int allPaints = 0;
    QSet<QObject *> painted;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++allPaints;
            painted.insert(object);
            if (object == watched)
                ++paints;
        }
        return false;
    }
};

std::unique_ptr<ConsoleView> openConsole(const QString &token)
{
    auto console = std::make_unique<ConsoleView>(
        PairedSession{kClosedService, token, QStringLiteral("Bench night"), QStringLiteral("BENCH"), {}},
        noAudioTools(), [] {});
    console->resize(1100, 700);
    console->show();
    return console;
}

void closeConsole(std::unique_ptr<ConsoleView> console)
{
    // The fetch against the closed address ends first: a reply still awaited when
    // the process ends would leave its coroutine behind.
    ConsoleViewModel *model = console->viewModel();
    spinUntil([&] { return model->errorMessage().has_value(); });
    console->disappear();
    console.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The index of `card` in the payload's lists.
QueueCard &cardOf(ConsolePayload &payload, int index)
{
    return (index % 2 ? payload.pending : payload.queue)[index / 2];
}

// Arg 0: a row in view that is not selected; arg 1: the selected row (the
// inspector shows its card and follows the change too).
void OneCountChanges(benchmark::State &state)
{
    const bool selected = state.range(0) == 1;
    const QString token = QStringLiteral("bench-update-%1").arg(state.range(0));
    std::unique_ptr<ConsoleView> console = openConsole(token);
    ConsoleViewModel *model = console->viewModel();
    QueueView *queue = console->queueView();
    ConsolePayload payload = largeState();
    // The first fetch fails against the closed address; the state then comes from here.
    if (!spinUntil([&] { return model->errorMessage().has_value(); })) {
        state.SkipWithError("the first fetch did not end");
        return;
    }
    model->stopPolling();
    model->applyState(payload);
    // Lets every preparation fail and the rows settle before measuring.
    const ConsoleRequestObserver *observer = console->requestObserver();
    const QList<QueueCard> cards = payload.requestCards();
    if (!preparationsEnded(observer, cards)) {
        state.SkipWithError("the preparations did not end");
        return;
    }
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    const int changed = selected ? 0 : 3;
    const QString key = cardOf(payload, changed).trackKey;
    if (queue->model()->rowCount() != kCardCount || queue->model()->rowOf(key) != changed || !queue->rowWidget(key)) {
        state.SkipWithError("the queue does not show the 500 requests");
        return;
    }
    PaintCounter counter;
    counter.watched = queue->rowWidget(key);
    qApp->installEventFilter(&counter);

    const int visible = int(queue->visibleKeys().size());
    const quint64 bindsBefore = queue->bindCount();
    double worst = 0, applyMs = 0, paintMs = 0;
    int over = 0, iterations = 0, unpainted = 0, allPaints = 0;
    for (auto _ : state) {
        cardOf(payload, changed).requests -= 1;
        payload.syncedAt += 5;
        counter.paints = 0;
        counter.allPaints = 0;
        QElapsedTimer timer;
        timer.start();
        model->applyState(payload);
        const qint64 applied = timer.nsecsElapsed();
        // Layout and the window's update request are posted events.
        QCoreApplication::sendPostedEvents();
        const double ms = timer.nsecsElapsed() / 1e6;
        applyMs += applied / 1e6;
        paintMs += ms - applied / 1e6;
        state.SetIterationTime(ms / 1e3);
        worst = std::max(worst, ms);
        over += ms > kUpdateTargetMs;
        unpainted += counter.paints == 0;
        allPaints += counter.allPaints;
        ++iterations;
    }
    qApp->removeEventFilter(&counter);
    const bool shown = queue->model()->card(changed).requests == cardOf(payload, changed).requests;
    state.counters["ms_worst"] = worst;
    state.counters["apply_ms_mean"] = applyMs / std::max(1, iterations);
    state.counters["paint_ms_mean"] = paintMs / std::max(1, iterations);
    state.counters["over_target"] = over;
    state.counters["visible_rows"] = visible;
    state.counters["binds_per_update"] = double(queue->bindCount() - bindsBefore) / std::max(1, iterations);
    state.counters["paints_per_update"] = double(allPaints) / std::max(1, iterations);
    state.counters["row_not_repainted"] = unpainted;
    state.counters["row_shows_last_count"] = shown;
    closeConsole(std::move(console));
}
BENCHMARK(OneCountChanges)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void FirstPaintFromStoredState(benchmark::State &state)
{
    const QString token = QStringLiteral("bench-first-paint");
    const ConsolePayload payload = largeState();
    ConsoleViewModel::cachePayload(payload, token);
    ConsoleViewModel::waitForCacheWrites();
    const QString firstKey = payload.requestCards().first().trackKey;

    double worst = 0, first = -1;
    int over = 0, unpainted = 0;
    for (auto _ : state) {
        PaintCounter counter;
        qApp->installEventFilter(&counter);
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<ConsoleView> console = openConsole(token);
        QueueView *queue = console->queueView();
        // The first row in view painted: the window's first paint has ended.
        const bool painted = spinUntil([&] {
            QWidget *row = queue->rowWidget(firstKey);
            return row && counter.painted.contains(row);
        });
        const double ms = timer.nsecsElapsed() / 1e6;
        qApp->removeEventFilter(&counter);
        state.SetIterationTime(ms / 1e3);
        if (first < 0)
            first = ms;
        worst = std::max(worst, ms);
        over += ms > kFirstPaintTargetMs;
        unpainted += !painted || queue->model()->rowCount() != kCardCount;
        closeConsole(std::move(console));
    }
    state.counters["ms_first_open"] = first;
    state.counters["ms_worst"] = worst;
    state.counters["over_target"] = over;
    state.counters["not_shown"] = unpainted;
}
BENCHMARK(FirstPaintFromStoredState)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    return ConsoleBench::main(argc, argv, "cratewise-console-window-bench");
}

// The live console when one poll brings thousands of requests, on the offscreen
// platform against the fake service on loopback (on a thread of its own, so
// building its replies costs the window nothing):
// (a) NewRequestsInOnePoll/N: the console shows an event with a few requests;
//     one poll brings N new ones;
// (b) MovedBlockOf500: 5,000 requests; each poll moves a block of 500 from the
//     middle to the top, or back;
// (c) OpenOnLargeEvent/N: a console opens on an event of N requests and polls
//     it once; it shows 2,000 from the state it stored when it last showed
//     them, while 20,000 are past the stored record's cap. Making the window
//     itself counts here too.
// From the poll (or the window's creation) until the rows in view show the
// state and the work it started has settled, a timer ticks every 5 ms; the
// longest gap between its ticks is `stallMs` (the aim is under 50), the GUI
// thread's own work in its busiest gap `stallCpuMs`, and when it ended
// `stallAtMs`. Every preparation fails at once (the console finds no audio
// resources), so no download runs beside the measurement.
// Run a Release build: bin/cratewise_queue_burst_bench (under
// Tests/Support/harness for its keyring and bus).

#include <functional>
#include <memory>
#include <utility>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>

#include "Console/ConsoleQueueModel.h"
#include "Console/ConsoleView.h"
#include "Console/ConsoleViewModel.h"
#include "Console/QueueView.h"
#include "ConsoleBenchSupport.h"
#include "StallProbe.h"
#include "Support/FakeCratewiseService.h"

namespace {

using ConsoleBench::preparationsEnded;
using ConsoleBench::spinUntil;

const QString kEmail = QStringLiteral("dj@example.com");
constexpr int kSettleMs = 300;

// A resources folder that is not there: no tool is looked for elsewhere either,
// so every preparation fails at once and no download runs.
QString noResources()
{
    return ConsoleBench::noAudioTools() + QStringLiteral("/missing");
}

// The fake service on a thread of its own; its methods run there.
struct ServiceThread {
    QThread thread;
    FakeCratewiseService *service = new FakeCratewiseService;
    QString token;
    QUrl baseUrl;

    ServiceThread()
    {
        service->moveToThread(&thread);
        thread.start();
        onService([&] {
            service->start();
            service->setConsoleNeedsSignIn(false);
            service->addAccount(kEmail);
            baseUrl = service->baseUrl();
        });
        newEvent();
    }
    // An event no console has shown yet: nothing of it is stored.
    void newEvent()
    {
        onService([&] { token = service->addEvent(kEmail, QStringLiteral("Bench night")); });
    }
    ~ServiceThread()
    {
        onService([&] { delete service; });
        thread.quit();
        thread.wait();
    }
    void onService(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(service, work, Qt::BlockingQueuedConnection);
    }
    // The next state poll is answered with `body`.
    void answerNextPoll(const QByteArray &body)
    {
        const QByteArray path = "/api/dj/" + token.toUtf8() + "/state";
        onService([&] { service->replyNext(path, 200, body); });
    }
};

// Card `i` of a large event: a valid video ID, so the engine takes it up.
QueueCard cardNumber(int i, qint64 requests)
{
    QueueCard card;
    card.trackKey = QStringLiteral("v%1").arg(i, 10, 10, QLatin1Char('0'));
    card.title = QStringLiteral("Song number %1").arg(i);
    card.artist = QStringLiteral("Artist %1").arg(i % 97);
    card.requests = requests;
    card.score = (i % 13) / 13.0;
    card.tables = {QString::number(i % 20), QString::number(i % 7)};
    card.state = i % 2 ? QueueCard::State::pending : QueueCard::State::approved;
    card.firstRequestedAt = QStringLiteral("2025-05-01T20:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'));
    return card;
}

// `count` cards from `first` on, each asked for once more than the next.
ConsolePayload stateOf(int first, int count)
{
    ConsolePayload payload;
    payload.syncedAt = 1'750'000'000;
    for (int i = first; i < first + count; ++i)
        (i % 2 ? payload.pending : payload.queue).append(cardNumber(i, first + count - i));
    return payload;
}

// What the service sends for `payload`, made before any measurement.
struct State {
    ConsolePayload payload;
    QByteArray body;

    explicit State(ConsolePayload state)
        : payload(std::move(state))
        , body(QJsonDocument(payload.encode()).toJson(QJsonDocument::Compact))
    {}
};

struct OpenConsole {
    std::unique_ptr<ConsoleView> view;

    OpenConsole(const ServiceThread &service)
        : view(std::make_unique<ConsoleView>(
            PairedSession{service.baseUrl, service.token, QStringLiteral("Bench night"), QStringLiteral("BENCH"), {}},
            noResources(), [] {}))
    {
        view->resize(1100, 700);
        view->show();
    }
    ~OpenConsole()
    {
        view->disappear();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ConsoleViewModel *model() const { return view->viewModel(); }
    QueueView *queue() const { return view->queueView(); }
    // No poll but the bench's: the service's own state of the event is empty.
    void stopPolling() const
    {
        model()->setDesiredRunning(false);
        model()->stopPolling();
    }

    // Until the rows in view show `payload`'s first requests and the work the
    // state started has ended.
    bool shows(const ConsolePayload &payload) const
    {
        const QList<QueueCard> cards = payload.requestCards();
        const bool listed = spinUntil([&] {
            const QStringList keys = queue()->visibleKeys();
            return queue()->model()->rowCount() == cards.size() && !keys.isEmpty()
                   && keys.first() == cards.first().trackKey;
        });
        if (!listed || !preparationsEnded(view->requestObserver(), cards))
            return false;
        QElapsedTimer settling;
        settling.start();
        return spinUntil([&] { return settling.elapsed() > kSettleMs; });
    }
    // One poll answered with `state`, until it shows.
    bool poll(ServiceThread &service, const State &state) const
    {
        service.answerNextPoll(state.body);
        model()->fetchOnce();
        return shows(state.payload);
    }
};

void NewRequestsInOnePoll(benchmark::State &state)
{
    const int count = int(state.range(0));
    ServiceThread service;
    const State few(stateOf(0, 5));
    // The burst's cards are asked for more often than the few before it, so the
    // new rows come first.
    ConsolePayload burst = stateOf(5, count);
    burst.queue += few.payload.queue;
    burst.pending += few.payload.pending;
    const State after(std::move(burst));
    Stall stall;
    for (auto _ : state) {
        service.newEvent();
        service.answerNextPoll(few.body);
        OpenConsole console(service);
        console.stopPolling();
        if (!console.shows(few.payload)) {
            state.SkipWithError("the console did not show the first requests");
            return;
        }
        bool shown = false;
        stall.add(longestStall([&] { shown = console.poll(service, after); }));
        if (!shown) {
            state.SkipWithError("the console did not show the new requests");
            return;
        }
    }
    stall.report(state);
    state.counters["stallAtMs"] = stall.atMs;
}
BENCHMARK(NewRequestsInOnePoll)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);

void MovedBlockOf500(benchmark::State &state)
{
    constexpr int kCount = 5000;
    constexpr int kBlockStart = 2000;
    constexpr int kBlock = 500;
    ServiceThread service;
    const State before(stateOf(0, kCount));
    // The block asked for more than any other goes to the top.
    ConsolePayload up = before.payload;
    for (int i = kBlockStart; i < kBlockStart + kBlock; ++i) {
        QueueCard &card = (i % 2 ? up.pending : up.queue)[i / 2];
        card.requests += kCount;
    }
    const State moved(std::move(up));
    service.answerNextPoll(before.body);
    OpenConsole console(service);
    console.stopPolling();
    if (!console.shows(before.payload)) {
        state.SkipWithError("the console did not show the requests");
        return;
    }
    Stall stall;
    bool goesUp = false;
    for (auto _ : state) {
        goesUp = !goesUp;
        bool shown = false;
        stall.add(longestStall([&] { shown = console.poll(service, goesUp ? moved : before); }));
        if (!shown) {
            state.SkipWithError("the console did not show the moved block");
            return;
        }
    }
    stall.report(state);
    state.counters["stallAtMs"] = stall.atMs;
}
BENCHMARK(MovedBlockOf500)->Unit(benchmark::kMillisecond)->Iterations(4);

void OpenOnLargeEvent(benchmark::State &state)
{
    ServiceThread service;
    const State event(stateOf(0, int(state.range(0))));
    ConsoleViewModel::cachePayload(event.payload, service.token);
    ConsoleViewModel::waitForCacheWrites();
    Stall stall;
    for (auto _ : state) {
        // The console's own polls while it opens, however long that takes.
        for (int i = 0; i < 10; ++i)
            service.answerNextPoll(event.body);
        bool shown = false;
        std::unique_ptr<OpenConsole> console;
        stall.add(longestStall([&] {
            console = std::make_unique<OpenConsole>(service);
            shown = spinUntil([&] { return console->model()->lastSuccessAt().has_value(); })
                    && console->shows(event.payload);
        }));
        console->stopPolling();
        console.reset();
        if (!shown) {
            state.SkipWithError("the console did not show the requests");
            return;
        }
    }
    stall.report(state);
    state.counters["stallAtMs"] = stall.atMs;
}
BENCHMARK(OpenOnLargeEvent)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    return ConsoleBench::main(argc, argv, "cratewise-queue-burst-bench");
}

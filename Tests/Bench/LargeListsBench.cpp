// How long the window stops answering while a very long event list (20,000
// events) or summary (100,000 feedback notes) arrives and is shown. A timer
// ticks every 5 ms; the longest gap between its ticks, from the request until
// the view has settled, is reported as `stallMs` (the aim is under 100), and
// the most CPU time the GUI thread spent between two ticks as `stallCpuMs`.
// Each case first shows the same view with a short list, unmeasured: what the
// process loads once (fonts, icons, portraits) is not the long list's cost.
// Runs on the offscreen platform against the fake service on loopback.

#include <algorithm>
#include <functional>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "Home/EventListModel.h"
#include "Home/HomeView.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Summary/SummaryView.h"
#include "Summary/SummaryViewModel.h"
#include "Support/FakeCratewiseService.h"
#include "StallProbe.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");

void settle(int ms)
{
    QTest::qWait(ms);
}

// The fake service answers from a thread of its own, as a remote one would:
// only the app's work counts against the window.
struct SignedIn {
    QThread thread;
    FakeCratewiseService *service = new FakeCratewiseService;
    QString token;
    QUrl baseUrl;

    SignedIn()
    {
        service->moveToThread(&thread);
        thread.start();
        QByteArray cookie;
        onService([&] {
            service->start();
            service->addAccount(kEmail, QStringLiteral("DJ Bench"));
            cookie = service->signIn(kEmail);
            token = service->addEvent(kEmail, QStringLiteral("Bench Night"));
            baseUrl = service->baseUrl();
        });
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", cookie)}, baseUrl);
    }
    ~SignedIn()
    {
        onService([&] { delete service; });
        thread.quit();
        thread.wait();
    }
    void onService(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(service, work, Qt::BlockingQueuedConnection);
    }
};

QByteArray eventList(int count)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        list.append(QJsonObject{{QStringLiteral("id"), QString::number(i)},
                                {QStringLiteral("eventName"), QStringLiteral("Event %1").arg(i)},
                                {QStringLiteral("code"), QStringLiteral("CW%1").arg(i)},
                                {QStringLiteral("consoleToken"), QStringLiteral("token-%1").arg(i)},
                                {QStringLiteral("mode"), QStringLiteral("dancing")},
                                {QStringLiteral("qrMode"), QStringLiteral("per_table")},
                                {QStringLiteral("createdAt"), QStringLiteral("2025-06-14T09:00:00Z")},
                                {QStringLiteral("expiresAt"), QStringLiteral("2025-06-14T21:00:00Z")}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Shows the home until the list `body` is on screen.
void showHome(SignedIn &signedIn, const QByteArray &body)
{
    signedIn.onService([&] { signedIn.service->replyNext("/api/sessions", 200, body); });
    HomeView home(
        AccountSession::make(signedIn.baseUrl, QStringLiteral("DJ Bench"), kEmail), [](const PairedSession &) {},
        [](const AccountSession &) {}, [] {});
    home.resize(1000, 700);
    home.show();
    (void)QTest::qWaitFor([&] { return !home.model()->sessions().isEmpty(); }, 60000);
    settle(200);
}

void BM_EventListOf20000(benchmark::State &state)
{
    SignedIn signedIn;
    showHome(signedIn, eventList(3));
    const QByteArray body = eventList(20000);
    Stall stall;
    for (auto _ : state)
        stall.add(longestStall([&] { showHome(signedIn, body); }));
    stall.report(state);
}

// Shows the summary of the event `token` until it has loaded.
void showSummary(const SignedIn &signedIn, const QString &token)
{
    SummaryView view(signedIn.baseUrl, token);
    view.resize(700, 900);
    view.show();
    (void)QTest::qWaitFor([&] { return !view.model()->isLoading(); }, 60000);
    settle(200);
}

void BM_SummaryOf100000Notes(benchmark::State &state)
{
    SignedIn signedIn;
    QString shortToken;
    signedIn.onService([&] {
        shortToken = signedIn.service->addEvent(kEmail, QStringLiteral("Warm-up"));
        for (int i = 0; i < 3; ++i)
            signedIn.service->addFeedback(shortToken, QStringLiteral("Note %1").arg(i));
        for (int i = 0; i < 100000; ++i)
            signedIn.service->addFeedback(signedIn.token, QStringLiteral("Note %1: loved the last set").arg(i));
    });
    showSummary(signedIn, shortToken);
    Stall stall;
    for (auto _ : state)
        stall.add(longestStall([&] { showSummary(signedIn, signedIn.token); }));
    stall.report(state);
}

BENCHMARK(BM_EventListOf20000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SummaryOf100000Notes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

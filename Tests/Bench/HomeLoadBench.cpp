// How long the main window stops answering while the events home loads a list
// of 20,000 events (a few of them live, or all), with the home built as the app builds
// it: the application object with the account in the keyring, its main window
// on the X display, the tray's hub handed the list, the list from the fake
// service on loopback. The list's replies are held back until the window has
// appeared and settled, so the load alone is measured, as the DJ meets it: the
// first load in the process, and a new window loading it again. `stallMs` is
// the longest gap between the ticks of a 5 ms timer from the window settled to
// the list shown and settled (the aim is under 100), `stallCpuMs` the most CPU
// time the GUI thread spent between two ticks.
// Needs the test harness: Tests/Support/harness build/bin/cratewise_home_load_bench

#include <functional>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QNetworkCookie>
#include <QStackedWidget>
#include <QTest>
#include <QThread>

#include "App/AppStyle.h"
#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "Auth/AccountStore.h"
#include "Home/EventListModel.h"
#include "Home/HomeView.h"
#include "Networking/NetworkSession.h"
#include "Platform/BundleInfo.h"
#include "Platform/CookieStore.h"
#include "StallProbe.h"
#include "Support/FakeCratewiseService.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");
const QByteArray kSessionsPath = QByteArrayLiteral("/api/sessions");
constexpr int kEvents = 20000;
// Longer than the window takes to appear and settle.
constexpr int kReplyDelayMs = 2500;

// The fake service answers from a thread of its own, as a remote one would.
struct Service {
    QThread thread;
    FakeCratewiseService *service = new FakeCratewiseService;
    QUrl baseUrl;
    QByteArray cookie;

    explicit Service(int liveEvents)
    {
        service->moveToThread(&thread);
        thread.start();
        onService([&] {
            service->start();
            service->addAccount(kEmail, QStringLiteral("DJ Bench"));
            cookie = service->signIn(kEmail);
            const QDateTime now = QDateTime::currentDateTimeUtc();
            for (int i = 0; i < kEvents; ++i) {
                const bool live = i >= kEvents - liveEvents;
                service->addEvent(kEmail, QStringLiteral("Event %1").arg(i), QStringLiteral("per_table"),
                                  live ? now.addSecs(6 * 3600) : now.addDays(-1 - i % 700));
            }
            baseUrl = service->baseUrl();
        });
    }
    ~Service()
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

HomeView *homeOf(CratewiseApp &app)
{
    const QList<MainWindow *> windows = app.windows()->mainWindows();
    return windows.isEmpty() ? nullptr : qobject_cast<HomeView *>(windows.last()->rootView()->currentScreen());
}

bool showsList(const HomeView *home)
{
    return home && home->model()->sessions().size() == kEvents
           && home->findChild<QStackedWidget *>()->currentWidget()->objectName() == QStringLiteral("eventList");
}

// The list as a new window's home loads it; the app's first window when
// `app` has none yet.
Stall loadInNewWindow(Service &service, CratewiseApp &app, bool first)
{
    // The home's fetch and the tray's own.
    service.onService([&] {
        service.service->delayNext(kSessionsPath, kReplyDelayMs);
        service.service->delayNext(kSessionsPath, kReplyDelayMs);
    });
    MainWindow *window = nullptr;
    if (first) {
        app.start(QString(), QString());
        window = app.windows()->mainWindows().first();
    } else {
        window = app.windows()->openNewMainWindow();
    }
    (void)QTest::qWaitForWindowExposed(window);
    QTest::qWait(500);
    Stall stall = longestStall([&] {
        (void)QTest::qWaitFor([&] { return showsList(homeOf(app)); }, 60000);
        QTest::qWait(1000);
    });
    if (!showsList(homeOf(app)))
        stall.wallMs = -1;
    return stall;
}

void BM_HomeLoadsTwentyThousandEvents(benchmark::State &state)
{
    Service service(int(state.range(0)));
    const AccountSession account = AccountSession::make(service.baseUrl, QStringLiteral("DJ Bench"), kEmail,
                                                        kEmail + QStringLiteral("|character|4|edition|dj"));
    (void)AccountStore::shared().save(account);
    NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.cookie)}, service.baseUrl);
    CratewiseApp app{BundleInfo()};
    Stall first;
    Stall again;
    bool started = false;
    for (auto _ : state) {
        const Stall stall = loadInNewWindow(service, app, !started);
        (started ? again : first).add(stall);
        started = true;
    }
    state.counters["stallMs"] = std::max(first.wallMs, again.wallMs);
    state.counters["stallCpuMs"] = std::max(first.cpuMs, again.cpuMs);
    state.counters["firstLoadStallMs"] = first.wallMs;
    state.counters["laterLoadStallMs"] = again.wallMs;
    AccountStore::shared().clear(QUrl());
}

// The argument: how many of the events are live (the tray follows at most a
// few of them, but keeps the stored records of all).
BENCHMARK(BM_HomeLoadsTwentyThousandEvents)->Arg(3)->Arg(kEvents)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // As the app starts: on the X display, with its style.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QApplication::setApplicationName(QStringLiteral("Cratewise"));
    QApplication application(argc, argv);
    QApplication::setStyle(new AppStyle(QApplication::style()->name()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

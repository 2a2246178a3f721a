// The live console with 500 requests, three in four with cover art, from five
// hosts on loopback: real covers (PNG, JPEG, WebP), a slow host trickling its
// bodies, a silent one, a hostile one (a JPEG whose last scan comes 3,000 more
// times, a 16-bit PNG at the pixel cap, 8 MB SVGs named as such and as PNG) and
// a costly one (legal pictures at the pixel cap). The queue is scrolled down,
// up and slowly down again, then rests, while the console fetches its state
// once a second. Arg 0 is the same console without artwork; arg 2 has covers
// from the real, hostile and costly hosts only, so that more of the hostile
// ones reach the decoders.
// Reported: `stallMs`, the longest gap between the ticks of a 5 ms timer on the
// GUI thread (the aim is under 50), and `stallCpuMs`, the GUI thread's own work
// in its busiest gap; `poll_median_ms` and `poll_max_ms`, from the service
// sending a state reply (`state_kb` long, read on the decoding pool) to the
// console having applied it, which artwork must leave as it is without;
// `covers_loaded`, the real covers the host sent in full, and `requests_<host>`.
// Run a Release build: bin/cratewise_artwork_hosts_bench (under
// Tests/Support/harness for its keyring and bus).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QScrollBar>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include "Console/ConsoleQueueModel.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleView.h"
#include "Console/ConsoleViewModel.h"
#include "Console/QueueView.h"
#include "ConsoleBenchSupport.h"
#include "Artwork/ArtworkLoader.h"
#include "StallProbe.h"
#include "Support/ArtworkHost.h"
#include "Support/FakeCratewiseService.h"
#include "Support/HostileImages.h"

namespace {

using ConsoleBench::noAudioTools;
using ConsoleBench::preparationsEnded;
using ConsoleBench::spinUntil;

constexpr int kCardCount = 500;
constexpr int kPollIntervalMs = 1000;
constexpr int kScrollStepMs = 16;
constexpr int kRowsPerStep = 2;
constexpr int kSlowStepMs = 60;
constexpr int kSlowRows = 120;
constexpr int kRestMs = 10'000;
const QString kEmail = QStringLiteral("dj@example.com");

// The hosts, each at a loopback address of its own: 127.0.0.<index + 1>.
enum Host { cover, slow, silent, hostile, costly, hostCount };
const char *const kHostNames[] = {"cover", "slow", "silent", "hostile", "costly"};

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray realCover(int index, const char *format)
{
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(index * 37 % 360, 200, 220));
    QPainter painter(&image);
    painter.fillRect(60, 60, 180, 180, Qt::white);
    painter.end();
    return encoded(image, format);
}

QByteArray svgOf(qsizetype size)
{
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4000' height='4000'>";
    while (svg.size() < size)
        svg += "<g opacity='0.5'><circle cx='10' cy='10' r='40' fill='red'/></g>";
    return svg + "</svg>";
}

struct Artwork {
    QByteArray path;
    QString url;
    Host host;
};

// Serves every card's cover from the host its place names, from every host or
// from the real, hostile and costly ones only; none for every fourth card.
std::vector<std::optional<Artwork>> serveCovers(ArtworkHost &hosts, bool everyHost)
{
    const QByteArray repeatedScans = HostileImages::repeatedScanJpeg(4096, 3000);
    const QByteArray deepPng = HostileImages::sixteenBitPng(4096);
    const QByteArray svg = svgOf(ArtworkLoader::kMaxBodyBytes - 64 * 1024);
    QImage flat(4096, 4096, QImage::Format_RGB32);
    flat.fill(Qt::darkCyan);
    const QByteArray bigPng = encoded(flat, "PNG");
    const QByteArray bigJpeg = HostileImages::progressiveJpeg(4096);

    std::vector<std::optional<Artwork>> covers(kCardCount);
    for (int i = 0; i < kCardCount; ++i) {
        if (i % 4 == 3)
            continue;
        const Host fewer[] = {cover, hostile, costly};
        const Host host = everyHost ? Host(i % hostCount) : fewer[i % std::size(fewer)];
        const QByteArray path = '/' + QByteArray(kHostNames[host]) + '/' + QByteArray::number(i);
        ArtworkHost::Resource resource;
        switch (host) {
        case cover: {
            const char *const formats[] = {"PNG", "JPEG", "WEBP"};
            const char *format = formats[i % 3];
            resource = {"image/" + QByteArray(format).toLower(), realCover(i, format), ArtworkHost::Pace::whole};
            break;
        }
        case slow:
            resource = {"image/png", realCover(i, "PNG"), ArtworkHost::Pace::trickle};
            break;
        case silent:
            resource = {"image/png", {}, ArtworkHost::Pace::silent};
            break;
        case hostile: {
            const ArtworkHost::Resource kinds[] = {{"image/jpeg", repeatedScans, ArtworkHost::Pace::whole},
                                                   {"image/png", deepPng, ArtworkHost::Pace::whole},
                                                   {"image/svg+xml", svg, ArtworkHost::Pace::whole},
                                                   {"image/png", svg, ArtworkHost::Pace::whole}};
            resource = kinds[(i / 5) % std::size(kinds)];
            break;
        }
        case costly:
            resource = {i % 2 ? "image/png" : "image/jpeg", i % 2 ? bigPng : bigJpeg, ArtworkHost::Pace::whole};
            break;
        case hostCount:
            break;
        }
        hosts.serve(path, resource);
        covers[i] = Artwork{path, hosts.url(path, QStringLiteral("127.0.0.%1").arg(host + 1)), host};
    }
    return covers;
}

// The fake service on a thread of its own, so building its replies costs the
// window nothing: only the app's own work shows in the stalls.
class ServiceThread final : public QThread {
public:
    explicit ServiceThread(std::function<void(FakeCratewiseService &, QString)> setUp)
        : m_setUp(std::move(setUp))
    {
        start();
        m_ready.acquire();
    }
    ~ServiceThread() override
    {
        quit();
        wait();
    }
    QUrl baseUrl() const { return m_baseUrl; }
    QString token() const { return m_token; }
    qsizetype stateBytes() const { return m_stateBytes; }
    // When the last reply went, on nowNs()'s clock.
    qint64 lastReplyAt() const { return m_lastReplyAt; }

protected:
    void run() override
    {
        FakeCratewiseService service;
        service.start();
        service.setConsoleNeedsSignIn(false);
        service.addAccount(kEmail);
        m_token = service.addEvent(kEmail, QStringLiteral("Bench night"));
        m_baseUrl = service.baseUrl();
        m_setUp(service, m_token);
        m_stateBytes = QJsonDocument(service.consolePayloadOf(m_token)).toJson(QJsonDocument::Compact).size();
        QObject::connect(&service, &FakeCratewiseService::requestReceived, [this] { m_lastReplyAt = nowNs(); });
        m_ready.release();
        exec();
    }

private:
    std::function<void(FakeCratewiseService &, QString)> m_setUp;
    QSemaphore m_ready;
    QUrl m_baseUrl;
    QString m_token;
    qsizetype m_stateBytes = 0;
    std::atomic<qint64> m_lastReplyAt = 0;
};

QCoro::Task<> fetch(ConsoleViewModel *model)
{
    co_await model->fetchOnce();
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

void ConsoleWithHostileCoverHosts(benchmark::State &state)
{
    const bool artwork = state.range(0) != 0;
    ArtworkHost hosts(hostCount);
    if (!hosts.isListening()) {
        state.SkipWithError("the artwork hosts could not listen");
        return;
    }
    ArtworkLoader::allowLoopbackPortForTests(hosts.port());
    const std::vector<std::optional<Artwork>> covers = serveCovers(hosts, state.range(0) == 1);
    ServiceThread service([&](FakeCratewiseService &fake, const QString &token) {
        for (int i = 0; i < kCardCount; ++i) {
            const QString key = QStringLiteral("not-a-video-%1").arg(i, 3, 10, QLatin1Char('0'));
            for (int request = 0; request < kCardCount - i; request += 50)
                fake.addRequest(token, key, QStringLiteral("Song number %1").arg(i),
                                QStringLiteral("Artist %1").arg(i % 97));
            if (artwork && covers[i])
                fake.setArtworkUrl(token, key, covers[i]->url);
        }
    });

    auto console = std::make_unique<ConsoleView>(
        PairedSession{service.baseUrl(), service.token(), QStringLiteral("Bench night"), QStringLiteral("BENCH"), {}},
        noAudioTools(), [] {});
    console->resize(1100, 700);
    console->show();
    ConsoleViewModel *model = console->viewModel();
    if (!spinUntil([&] { return model->lastSuccessAt().has_value(); })) {
        state.SkipWithError("the first fetch did not end");
        return;
    }
    model->stopPolling();
    QueueView *queue = console->queueView();
    auto *list = queue->findChild<QAbstractScrollArea *>();
    if (queue->model()->rowCount() != kCardCount || !list) {
        state.SkipWithError("the queue does not show the 500 requests");
        return;
    }
    QScrollBar *bar = list->verticalScrollBar();
    if (!preparationsEnded(console->requestObserver(), model->requestCards())) {
        state.SkipWithError("the preparations did not end");
        return;
    }

    Stall stall;
    std::vector<double> polls;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bool polling = false;
        const QMetaObject::Connection applied = QObject::connect(model, &ConsoleViewModel::fetchCompleted, [&] {
            if (std::exchange(polling, false))
                polls.push_back(double(nowNs() - service.lastReplyAt()) / 1e6);
        });
        QTimer poller;
        QObject::connect(&poller, &QTimer::timeout, [&] {
            if (!std::exchange(polling, true))
                fetch(model);
        });
        poller.start(kPollIntervalMs);
        stall.add(longestStall([&] {
            int direction = 1;
            bool done = false;
            QTimer scroller;
            QObject::connect(&scroller, &QTimer::timeout, [&] {
                if (direction == 0) {
                    bar->setValue(bar->value() + QueueView::kRowHeight);
                    done = bar->value() >= kSlowRows * QueueView::kRowHeight;
                    return;
                }
                bar->setValue(bar->value() + direction * kRowsPerStep * QueueView::kRowHeight);
                if (direction > 0 && bar->value() >= bar->maximum()) {
                    direction = -1;
                } else if (direction < 0 && bar->value() <= bar->minimum()) {
                    direction = 0;
                    scroller.setInterval(kSlowStepMs);
                }
            });
            scroller.start(kScrollStepMs);
            spinUntil([&] { return done; });
            scroller.stop();
            QElapsedTimer resting;
            resting.start();
            spinUntil([&] { return resting.elapsed() > kRestMs; });
        }));
        poller.stop();
        spinUntil([&] { return !polling; });
        QObject::disconnect(applied);
        state.SetIterationTime(double(clock.elapsed()) / 1e3);
    }
    stall.report(state);
    state.counters["stallAtMs"] = stall.atMs;
    state.counters["state_kb"] = double(service.stateBytes()) / 1024;
    state.counters["polls"] = double(polls.size());
    state.counters["poll_median_ms"] = percentile(polls, 0.5);
    state.counters["poll_max_ms"] = percentile(polls, 1.0);
    int loaded = 0;
    std::vector<int> requests(hostCount, 0);
    for (const std::optional<Artwork> &cover : covers) {
        if (!cover)
            continue;
        requests[cover->host] += hosts.requests(cover->path);
        if (cover->host == Host::cover)
            loaded += hosts.sentInFull(cover->path);
    }
    state.counters["covers_loaded"] = loaded;
    for (int host = 0; host < hostCount; ++host)
        state.counters[std::string("requests_") + kHostNames[host]] = requests[host];
    console->disappear();
    console.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(ConsoleWithHostileCoverHosts)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return ConsoleBench::main(argc, argv, "cratewise-artwork-hosts-bench");
}

// The console window with 500 requests whose artwork comes from a slow host and
// a hostile one, scrolled from top to bottom and back, then slowly down again,
// while the artwork loads.
// A timer ticks every 5 ms; the longest gap between its ticks while the rows
// scroll is reported as `stallMs` (the aim is under 50), and the most CPU time
// the GUI thread spent between two ticks as `stallCpuMs`.
// The artwork host runs on a thread of its own on loopback and answers by
// path: a small cover after seconds, an endless fast body, a body announced as
// too large, a 7.5 MB SVG of 110,000 groups named .png, a PNG of 16 million
// pixels, and ordinary covers; many cards share a URL. `requests` counts what
// it was asked for, by kind too; `repeated_requests` should stay 0 (each URL
// is fetched once, failures included).
// Run a Release build: bin/cratewise_artwork_scroll_bench (under
// Tests/Support/harness for its keyring and bus).

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QScrollBar>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "Console/ConsoleQueueModel.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleView.h"
#include "Console/ConsoleViewModel.h"
#include "Console/QueueView.h"
#include "Artwork/ArtworkLoader.h"
#include "ConsoleBenchSupport.h"
#include "StallProbe.h"

namespace {

using ConsoleBench::noAudioTools;
using ConsoleBench::preparationsEnded;
using ConsoleBench::spinUntil;

constexpr int kCardCount = 500;
constexpr int kSlowReplyMs = 3000;
constexpr int kScrollStepMs = 16;
constexpr int kRowsPerStep = 2;
// After the fast sweep, a slow one over the first rows lets many loads start.
constexpr int kSlowStepMs = 60;
constexpr int kSlowRows = 120;
constexpr int kDistinctUrls = 40;
const QUrl kClosedService(QStringLiteral("http://127.0.0.1:9"));

const char *const kKinds[] = {"slow", "endless", "announced-huge", "svg", "giant-png", "cover"};

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray cover(int hue)
{
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(hue % 360, 200, 220));
    QPainter painter(&image);
    painter.fillRect(60, 60, 180, 180, Qt::white);
    painter.end();
    return pngOf(image);
}

QByteArray heavySvg()
{
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4000' height='4000'>";
    for (int i = 0; i < 110'000; ++i) {
        svg += "<g transform='rotate(" + QByteArray::number(i % 360) + ")' opacity='0.5'><circle cx='"
               + QByteArray::number(i % 4000) + "' cy='" + QByteArray::number(i / 30) + "' r='40' fill='red'/></g>";
    }
    return svg + "</svg>";
}

// Answers HTTP/1.1 by path on a thread of its own, as a remote host would.
class ArtworkHost final : public QThread {
public:
    ArtworkHost()
    {
        start();
        m_ready.acquire();
    }
    ~ArtworkHost() override
    {
        quit();
        wait();
    }
    quint16 port() const { return m_port; }
    int requests() const { return m_requests; }
    int requests(const QByteArray &kind) const
    {
        const QMutexLocker locker(&m_lock);
        return m_byKind.value(kind);
    }
    int repeatedRequests() const { return m_repeated; }
    qint64 bytesSent() const { return m_sent; }

protected:
    void run() override
    {
        const QByteArray svg = heavySvg();
        QImage giant(4096, 4096, QImage::Format_RGB32);
        giant.fill(Qt::darkCyan);
        const QByteArray giantPng = pngOf(giant);
        const QByteArray piece(64 * 1024, '\x5a');
        const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        QHash<QByteArray, int> seen;

        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        m_port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                    if (!socket->canReadLine() || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    const QByteArray path = socket->readLine().split(' ').value(1);
                    ++m_requests;
                    if (seen[path]++ > 0)
                        ++m_repeated;
                    const QByteArray kind = path.split('/').value(1);
                    {
                        const QMutexLocker locker(&m_lock);
                        ++m_byKind[kind];
                    }
                    const auto send = [&, socket](const QByteArray &type, const QByteArray &body) {
                        m_sent += socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: "
                                                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    };
                    if (kind == "slow") {
                        const QByteArray body = cover(int(path.size() * 37));
                        QTimer::singleShot(kSlowReplyMs, socket, [send, body] { send("image/png", body); });
                    } else if (kind == "endless") {
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n");
                        const auto more = [&, socket] {
                            while (socket->bytesToWrite() < 4 * chunk.size())
                                m_sent += socket->write(chunk);
                        };
                        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
                        more();
                    } else if (kind == "announced-huge") {
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000000000\r\n\r\n");
                        m_sent += socket->write(QByteArray(256 * 1024, 'x'));
                    } else if (kind == "svg") {
                        send("image/png", svg);
                    } else if (kind == "giant-png") {
                        send("image/png", giantPng);
                    } else {
                        send("image/png", cover(int(qHash(path) % 360)));
                    }
                });
            }
        });
        m_ready.release();
        exec();
    }

private:
    mutable QMutex m_lock;
    QHash<QByteArray, int> m_byKind;
    QSemaphore m_ready;
    std::atomic<quint16> m_port = 0;
    std::atomic<int> m_requests = 0;
    std::atomic<int> m_repeated = 0;
    std::atomic<qint64> m_sent = 0;
};

ConsolePayload stateWithArtwork(quint16 port, bool artwork)
{
    ConsolePayload payload;
    payload.syncedAt = 1'750'000'000;
    for (int i = 0; i < kCardCount; ++i) {
        QueueCard card;
        card.trackKey = QStringLiteral("https://www.youtube.com/watch?v=track%1").arg(i, 6, 10, QLatin1Char('0'));
        card.title = QStringLiteral("Song number %1").arg(i);
        card.artist = QStringLiteral("Artist %1").arg(i % 97);
        card.requests = kCardCount - i;
        card.state = QueueCard::State::approved;
        card.firstRequestedAt = QStringLiteral("2025-05-01T20:%1:00Z").arg(i % 60, 2, 10, QLatin1Char('0'));
        // Many cards share a URL, as guests asking for the same song do.
        const char *kind = kKinds[i % std::size(kKinds)];
        if (artwork)
            card.artworkUrl = QStringLiteral("http://127.0.0.1:%1/%2/%3.png")
                                  .arg(port)
                                  .arg(QLatin1String(kind))
                                  .arg(i % kDistinctUrls);
        payload.queue.append(card);
    }
    return payload;
}

void ScrollWithHostileArtwork(benchmark::State &state)
{
    ArtworkHost host;
    ArtworkLoader::allowLoopbackPortForTests(host.port());
    auto console = std::make_unique<ConsoleView>(PairedSession{kClosedService,
                                                               QStringLiteral("bench-artwork"),
                                                               QStringLiteral("Bench night"),
                                                               QStringLiteral("BENCH"),
                                                               {}},
                                                 noAudioTools(), [] {});
    console->resize(1100, 700);
    console->show();
    ConsoleViewModel *model = console->viewModel();
    if (!spinUntil([&] { return model->errorMessage().has_value(); })) {
        state.SkipWithError("the first fetch did not end");
        return;
    }
    model->stopPolling();
    const bool artwork = state.range(0) == 1;
    model->applyState(stateWithArtwork(host.port(), artwork));
    QueueView *queue = console->queueView();
    auto *list = queue->findChild<QAbstractScrollArea *>();
    if (queue->model()->rowCount() != kCardCount || !list) {
        state.SkipWithError("the queue does not show the 500 requests");
        return;
    }
    QScrollBar *bar = list->verticalScrollBar();
    // Every preparation fails at once (no audio tools) and the rows settle
    // before measuring: only scrolling and artwork remain.
    const ConsoleRequestObserver *observer = console->requestObserver();
    const QList<QueueCard> cards = model->requestCards();
    if (!preparationsEnded(observer, cards)) {
        state.SkipWithError("the preparations did not end");
        return;
    }
    QElapsedTimer settling;
    settling.start();
    spinUntil([&] { return settling.elapsed() > 500; });

    Stall stall;
    int steps = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        stall.add(longestStall([&] {
            // Down to the end and back up, a couple of rows a frame; then down
            // slowly, a row at a time.
            int direction = 1;
            QTimer scroller;
            bool done = false;
            QObject::connect(&scroller, &QTimer::timeout, [&] {
                ++steps;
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
            // The rows resting at the top, while what was asked for still arrives.
            QElapsedTimer resting;
            resting.start();
            spinUntil([&] { return resting.elapsed() > 5000; });
        }));
        state.SetIterationTime(clock.elapsed() / 1e3);
    }
    stall.report(state);
    state.counters["stallAtMs"] = stall.atMs;
    state.counters["scroll_steps"] = steps;
    state.counters["requests"] = host.requests();
    state.counters["repeated_requests"] = host.repeatedRequests();
    for (const char *kind : kKinds)
        state.counters[std::string("requests_") + kind] = host.requests(kind);
    state.counters["MB_sent"] = double(host.bytesSent()) / (1024 * 1024);
    console->disappear();
    console.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
// Arg 0: the same rows without artwork, for comparison; arg 1: with it.
BENCHMARK(ScrollWithHostileArtwork)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return ConsoleBench::main(argc, argv, "cratewise-artwork-scroll-bench");
}

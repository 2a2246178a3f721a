#pragma once

// A console whose every request has a title and an artist of 100 KB together,
// or one of five requests whose track keys are links of 3 MB, and how long the
// window stops answering while it opens and while the pointer moves over its
// rows. A timer ticks every 5 ms; the longest gap between its ticks is the
// stall. The fake service answers from a thread of its own, as a remote one
// would: only the console's work counts against the window. Shared by the
// console's view tests and its benchmark.

#include <algorithm>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "Console/ConsoleView.h"
#include "Console/ConsoleQueueModel.h"
#include "Console/ConsoleViewModel.h"
#include "Console/QueueView.h"
#include "DesignSystem/Colors.h"
#include "Support/FakeCratewiseService.h"

namespace LongGuestTextConsole {

inline constexpr int kCards = 145;
inline constexpr int kTitleLength = 60'000;
inline constexpr int kArtistLength = 40'000;
inline constexpr int kLongKeyCards = 5;
inline constexpr int kLongKeyLength = 3'000'000;
inline constexpr int kHoveredRows = 6;
inline constexpr int kWaitMs = 30'000;

struct Stalls {
    qint64 openingMs = 0;
    qint64 hoveringMs = 0;
    bool opened = false; // every request was on screen
    int hovered = 0;     // rows the pointer went over that took the hover
};

// The longest gap between the ticks of a 5 ms timer while `run` lasts.
inline qint64 longestStall(const std::function<void()> &run)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    const auto tick = [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    };
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, tick);
    ticker.start(5);
    run();
    tick();
    return longest;
}

inline QString wordsOf(const QString &word, int length)
{
    QString text;
    while (text.size() < length)
        text += word + u' ';
    return text.left(length);
}

// The `index`th of five links to a video, padded to kLongKeyLength.
inline QString longTrackKey(int index)
{
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXc%1&pad=").arg(index);
    return link + QString(kLongKeyLength - link.size(), u'p');
}

// What the measured console's requests carry.
enum class Requests { longTexts, longTrackKeys };

class ThreadedService {
public:
    explicit ThreadedService(Requests requests = Requests::longTexts)
        : m_cards(requests == Requests::longTexts ? kCards : kLongKeyCards)
    {
        m_service->moveToThread(&m_thread);
        m_thread.start();
        onService([this, requests] {
            m_service->start();
            m_service->setConsoleNeedsSignIn(false);
            m_service->addAccount(QStringLiteral("dj@example.com"));
            m_warmUp = m_service->addEvent(QStringLiteral("dj@example.com"), QStringLiteral("Warm-up"));
            m_service->addRequest(m_warmUp, QStringLiteral("not-a-video-warm"), QStringLiteral("Short"),
                                  QStringLiteral("A"));
            m_token = m_service->addEvent(QStringLiteral("dj@example.com"), QStringLiteral("Long texts"));
            if (requests == Requests::longTrackKeys) {
                for (int i = 0; i < kLongKeyCards; ++i) {
                    m_service->addRequest(m_token, longTrackKey(i), QStringLiteral("Long key %1").arg(i),
                                          QStringLiteral("Guest"), QString::number(i));
                }
            } else {
                const QString title = wordsOf(QStringLiteral("Interminable"), kTitleLength);
                const QString artist = wordsOf(QStringLiteral("Orchestra"), kArtistLength);
                for (int i = 0; i < kCards; ++i) {
                    m_service->addRequest(m_token, QStringLiteral("not-a-video-%1").arg(i, 3, 10, QLatin1Char('0')),
                                          title, artist, QString::number(i % 20));
                }
            }
            m_baseUrl = m_service->baseUrl();
        });
    }
    ~ThreadedService()
    {
        onService([this] { delete m_service; });
        m_thread.quit();
        m_thread.wait();
    }

    void onService(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(m_service, work, Qt::BlockingQueuedConnection);
    }

    // Opens the console of `token` until `cards` rows are on screen and painted.
    std::unique_ptr<ConsoleView> open(const QString &token, int cards, bool *opened = nullptr)
    {
        auto console =
            std::make_unique<ConsoleView>(PairedSession{m_baseUrl, token, QStringLiteral("Night"), {}, {}}, [] {});
        CWColor::setWindowAppearance(console.get(), Appearance::dark);
        console->resize(1100, 700);
        console->show();
        const bool shown = QTest::qWaitFor([&] { return console->queueView()->model()->rowCount() == cards; }, kWaitMs);
        if (opened)
            *opened = shown;
        QTest::qWait(200);
        return console;
    }

    // Opens the warm-up console and closes it: what the process loads once
    // (fonts, icons) is not the long texts' cost.
    void warmUp()
    {
        std::unique_ptr<ConsoleView> console = open(m_warmUp, 1);
        console->disappear();
    }

    Stalls measure()
    {
        Stalls stalls;
        std::unique_ptr<ConsoleView> console;
        stalls.openingMs = longestStall([&] { console = open(m_token, m_cards, &stalls.opened); });
        QueueView *queue = console->queueView();
        // Rows whose middle is on screen, top down.
        QList<QPair<QString, QPoint>> targets;
        for (const QString &key : queue->visibleKeys()) {
            QWidget *row = queue->rowWidget(key);
            const QPoint middle = row ? row->rect().center() : QPoint();
            if (row && row->visibleRegion().contains(middle) && targets.size() < kHoveredRows)
                targets.append({key, row->mapToGlobal(middle)});
        }
        stalls.hoveringMs = longestStall([&] {
            for (const auto &[key, point] : std::as_const(targets)) {
                QCursor::setPos(point);
                stalls.hovered += QTest::qWaitFor([&] { return queue->hoveredKey() == key; }, kWaitMs);
                QTest::qWait(30);
            }
        });
        console->disappear();
        return stalls;
    }

private:
    const int m_cards;
    QThread m_thread;
    FakeCratewiseService *m_service = new FakeCratewiseService;
    QString m_warmUp;
    QString m_token;
    QUrl m_baseUrl;
};

} // namespace LongGuestTextConsole

/*
 * Races a signal against a deadline in one coroutine wait and checks that the wait ends once. For
 * each case awaitRing starts waiting on a new Bell, the switch then makes that bell ring, stay
 * silent, ring late or be deleted, and the coroutine appends its result to heard. A later ring and
 * a pause show that no second result follows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "Foundation/SignalWait.h"

namespace {

class Bell final : public QObject {
    Q_OBJECT
public:
    void ring(int value) { Q_EMIT rang(value); }
Q_SIGNALS:
    void rang(int value);
};

// The arguments are taken by value so that they live in the coroutine while it is suspended. heard
// is written after the wait ends, so the vector must outlive the wait.
QCoro::Task<> awaitRing(QPointer<Bell> bell, std::chrono::milliseconds timeout, std::vector<std::optional<int>> *heard)
{
    heard->push_back(co_await SignalWait::until(bell.data(), &Bell::rang, timeout));
}

} // namespace

TEST(SignalWait, TheSignalOrTheDeadlineResumesOnceWhicheverComesFirst)
{
    using namespace std::chrono_literals;
    enum class Then { rings, staysSilent, ringsQueuedAsTheDeadlinePasses, goes };
    struct Case {
        const char *name;
        Then then;
        std::chrono::milliseconds timeout;
        std::vector<std::optional<int>> expected; // empty: either
    };
    const Case cases[] = {
        {"rings", Then::rings, 10s, {7}},
        {"stays silent", Then::staysSilent, 100ms, {std::nullopt}},
        {"rings queued as the deadline passes", Then::ringsQueuedAsTheDeadlinePasses, 100ms, {}},
        {"goes", Then::goes, 10s, {std::nullopt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *bell = new Bell;
        std::vector<std::optional<int>> heard;
        awaitRing(bell, c.timeout, &heard);
        switch (c.then) {
        case Then::rings:
            QTimer::singleShot(10, bell, [bell] { bell->ring(7); });
            break;
        case Then::staysSilent:
            break;
        case Then::ringsQueuedAsTheDeadlinePasses:
            // The ring is only posted, and the sleep of 300 ms runs no event loop. When qWaitFor
            // starts handling events, both the ring and the 100 ms deadline are due, so either may
            // win.
            QMetaObject::invokeMethod(
                bell, [bell] { bell->ring(7); }, Qt::QueuedConnection);
            QThread::msleep(3 * c.timeout.count());
            break;
        case Then::goes:
            QTimer::singleShot(10, bell, &QObject::deleteLater);
            break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.empty(); }, 10000));
        if (!c.expected.empty()) {
            EXPECT_EQ(heard, c.expected);
        }
        // Nothing is left to resume it a second time.
        if (c.then != Then::goes)
            bell->ring(8);
        // Twice the timeout, capped at 200 ms, so the 10 s cases do not wait for their deadline.
        QTest::qWait(int(2 * std::min<qint64>(c.timeout.count(), 100)));
        EXPECT_EQ(heard.size(), 1u);
        if (c.then != Then::goes)
            delete bell;
    }
}

#include "SignalWaitTests.moc"

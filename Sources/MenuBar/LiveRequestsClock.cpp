/*
 * Backs the clock interface with the real boot clock, the UTC wall clock and Qt timers, where each
 * scheduled pause is a heap object whose destruction stops its own timer.
 */
#include "MenuBar/LiveRequestsClock.h"

#include <algorithm>
#include <limits>

#include <QTimer>

#include "Platform/BootClock.h"

namespace {

class TimerAlarm final : public LiveRequestsClock::Alarm
{
public:
    TimerAlarm(qint64 ms, std::function<void()> wake)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::CoarseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [wake = std::move(wake)] { wake(); });
        // QTimer takes an int: a negative pause becomes 0 and fires on the next event loop pass,
        // and 3000000000 ms is cut to 2147483647, about 24.8 days.
        m_timer.start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    }

private:
    QTimer m_timer;
};

class SystemClock final : public LiveRequestsClock
{
public:
    qint64 elapsedMs() const override { return BootClock::elapsedMs(); }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<Alarm> schedule(qint64 ms, std::function<void()> wake) override
    {
        return std::make_unique<TimerAlarm>(ms, std::move(wake));
    }
};

} // namespace

std::shared_ptr<LiveRequestsClock> LiveRequestsClock::system()
{
    static const std::shared_ptr<LiveRequestsClock> clock = std::make_shared<SystemClock>();
    return clock;
}

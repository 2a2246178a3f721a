#include "Foundation/AppClock.h"

#include <algorithm>
#include <limits>

#include <QTimer>

#include "Foundation/BootClock.h"

namespace {

int timerLength(qint64 ms)
{
    return int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max()));
}

class SystemTimer final : public AppClock::Timer {
public:
    explicit SystemTimer(std::function<void()> action)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [action = std::move(action)] { action(); });
    }

    void start(int ms, bool repeating) override
    {
        // A one-off wait is a poll interval and keeps its length exactly; a
        // repeating tick may drift a little.
        start(ms, repeating, repeating ? Qt::CoarseTimer : Qt::PreciseTimer);
    }
    void start(int ms, bool repeating, Qt::TimerType type)
    {
        m_timer.setTimerType(type);
        m_timer.setSingleShot(!repeating);
        m_timer.start(ms);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock : public AppClock {
public:
    qint64 elapsedMs() const override { return BootClock::elapsedMs(); }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::unique_ptr<Timer> createTimer(std::function<void()> action) override
    {
        return std::make_unique<SystemTimer>(std::move(action));
    }
    // A pause may come a little late: it wakes with the system's other timers.
    std::unique_ptr<Timer> schedule(qint64 ms, std::function<void()> wake) override
    {
        auto timer = std::make_unique<SystemTimer>(std::move(wake));
        timer->start(timerLength(ms), false, Qt::CoarseTimer);
        return timer;
    }
};

class WallClockReader final : public SystemClock {
public:
    explicit WallClockReader(std::function<QDateTime()> now)
        : m_now(std::move(now))
    {}
    QDateTime now() const override { return m_now(); }

private:
    std::function<QDateTime()> m_now;
};

} // namespace

std::unique_ptr<AppClock::Timer> AppClock::schedule(qint64 ms, std::function<void()> wake)
{
    std::unique_ptr<Timer> timer = createTimer(std::move(wake));
    timer->start(timerLength(ms), false);
    return timer;
}

std::shared_ptr<AppClock> AppClock::system()
{
    static const std::shared_ptr<AppClock> clock = std::make_shared<SystemClock>();
    return clock;
}

std::shared_ptr<AppClock> AppClock::readingWallClock(std::function<QDateTime()> now)
{
    return std::make_shared<WallClockReader>(std::move(now));
}

#include "Console/ConsoleClock.h"

#include <QTimer>

#include "Platform/BootClock.h"

namespace {

class SystemTimer final : public ConsoleClock::Timer
{
public:
    explicit SystemTimer(std::function<void()> action)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [action = std::move(action)] { action(); });
    }

    void start(int ms, bool repeating) override
    {
        // A one-off wait is a poll interval and keeps its length exactly; a
        // repeating tick may drift a little.
        m_timer.setTimerType(repeating ? Qt::CoarseTimer : Qt::PreciseTimer);
        m_timer.setSingleShot(!repeating);
        m_timer.start(ms);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock final : public ConsoleClock
{
public:
    qint64 elapsedMs() const override { return BootClock::elapsedMs(); }
    QDateTime currentDateTime() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<Timer> createTimer(std::function<void()> action) override
    {
        return std::make_unique<SystemTimer>(std::move(action));
    }
};

} // namespace

std::shared_ptr<ConsoleClock> ConsoleClock::system()
{
    static const std::shared_ptr<ConsoleClock> clock = std::make_shared<SystemClock>();
    return clock;
}

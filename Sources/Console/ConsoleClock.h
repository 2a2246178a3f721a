#pragma once

#include <functional>
#include <memory>

#include <QDateTime>
#include <QtGlobal>

// The time and the timers of the live console. The system clock measures on
// the boot clock (it counts suspend, ignores wall-clock jumps) and times with
// QTimer; tests put a clock of their own in its place and move it by hand.
//
// Owner: shared between the models that use it. Thread: GUI thread only.
// A timer calls its action on the GUI thread and never after it is destroyed.
class ConsoleClock
{
public:
    class Timer
    {
    public:
        virtual ~Timer() = default;
        // Calls the action once after `ms`, or every `ms` when repeating;
        // replaces whatever was scheduled.
        virtual void start(int ms, bool repeating) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    ConsoleClock() = default;
    virtual ~ConsoleClock() = default;
    Q_DISABLE_COPY_MOVE(ConsoleClock)

    // Milliseconds since some fixed point; only differences mean anything.
    virtual qint64 elapsedMs() const = 0;
    // The wall-clock time, for showing when something happened.
    virtual QDateTime currentDateTime() const = 0;
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> action) = 0;

    static std::shared_ptr<ConsoleClock> system();
};

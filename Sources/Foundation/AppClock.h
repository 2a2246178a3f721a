#pragma once

#include <functional>
#include <memory>

#include <QDateTime>
#include <QtGlobal>

// The time and the timers of the live parts: the console's polls, the tray
// hub's pauses, the home's expiry alarm. The system clock measures ages on the
// boot clock (it counts suspend, ignores wall-clock jumps), reads the wall
// clock for showing times and for expiries, and times with QTimer; tests put
// a clock of their own in its place and move it by hand.
//
// Owner: shared by whoever uses it. Thread: GUI thread only. A timer calls its
// action on the GUI thread and never after it is destroyed.
class AppClock {
public:
    class Timer {
    public:
        virtual ~Timer() = default;
        // Calls the action once after `ms`, or every `ms` when repeating;
        // replaces whatever was scheduled.
        virtual void start(int ms, bool repeating) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    AppClock() = default;
    virtual ~AppClock() = default;
    Q_DISABLE_COPY_MOVE(AppClock)

    // Milliseconds since some fixed point; only differences mean anything.
    virtual qint64 elapsedMs() const = 0;
    // The wall-clock time, in UTC.
    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> action) = 0;
    // Calls `wake` once, `ms` from now, unless the timer is dropped first.
    virtual std::unique_ptr<Timer> schedule(qint64 ms, std::function<void()> wake);

    static std::shared_ptr<AppClock> system();
    // The system clock with the wall-clock time read from `now`.
    static std::shared_ptr<AppClock> readingWallClock(std::function<QDateTime()> now);
};

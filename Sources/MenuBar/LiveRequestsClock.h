#pragma once

#include <functional>
#include <memory>

#include <QDateTime>
#include <QtGlobal>

// The time and the pauses of the tray hub. Ages are measured on the boot clock
// (wall-clock jumps must not stop refreshes), expiries are read from the wall
// clock, and a pause is one single-shot wake-up. Tests put a virtual clock in
// its place and move it by hand.
//
// Owner: shared by the hub and whoever made it. Thread: GUI thread only.
// Dropping an alarm cancels its wake-up; a wake-up never runs after that.
class LiveRequestsClock
{
public:
    class Alarm
    {
    public:
        virtual ~Alarm() = default;
    };

    LiveRequestsClock() = default;
    virtual ~LiveRequestsClock() = default;
    Q_DISABLE_COPY_MOVE(LiveRequestsClock)

    // Milliseconds since some fixed point; only differences mean anything.
    virtual qint64 elapsedMs() const = 0;
    // The wall-clock time, for expiries.
    virtual QDateTime now() const = 0;
    // Calls `wake` once, `ms` from now, unless the alarm is dropped first.
    virtual std::unique_ptr<Alarm> schedule(qint64 ms, std::function<void()> wake) = 0;

    static std::shared_ptr<LiveRequestsClock> system();
};

#pragma once

#include <functional>
#include <memory>

#include <QObject>

#include "Home/EventListModel.h"
#include "Foundation/AppClock.h"

class SleepMonitor;

// Says when the events home should split its list again by itself: when the
// soonest live expiry passes (one alarm, set again for each split) and when
// the machine wakes (the alarm's timer does not count the time asleep). It
// says so from the event loop, never from inside the alarm that a split
// replaces.
// Owner: the home. Thread: GUI thread. Cancellation: the alarm goes with its
// owner; a call already queued is dropped.
class EventSplitAlarm final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventSplitAlarm)

public:
    // `sleep` may be none: nothing says the machine woke.
    EventSplitAlarm(std::shared_ptr<AppClock> clock, SleepMonitor *sleep, std::function<void()> due,
                    QObject *parent = nullptr);

    // Set for the soonest expiry of `sections`, in place of the alarm set before.
    void arm(const EventListModel::Sections &sections);

private:
    std::shared_ptr<AppClock> m_clock;
    std::function<void()> m_due;
    std::unique_ptr<AppClock::Timer> m_alarm;
};

#include "Home/EventSplitAlarm.h"

#include <algorithm>

#include <QPointer>

#include "Platform/SleepMonitor.h"

namespace {

// An expiry months away is not waited for in one go: timers take no such length.
constexpr qint64 kMaxSplitWaitMs = 24LL * 60 * 60 * 1000;

} // namespace

EventSplitAlarm::EventSplitAlarm(std::shared_ptr<AppClock> clock, SleepMonitor *sleep, std::function<void()> due,
                                 QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_due(std::move(due))
{
    if (sleep)
        connect(sleep, &SleepMonitor::resumed, this, [this] { m_due(); });
}

void EventSplitAlarm::arm(const EventListModel::Sections &sections)
{
    m_alarm.reset();
    if (!sections.nextExpiry)
        return;
    const qint64 wait = std::clamp<qint64>(sections.at.msecsTo(*sections.nextExpiry), 0, kMaxSplitWaitMs);
    m_alarm = m_clock->schedule(wait, [self = QPointer<EventSplitAlarm>(this)] {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->m_due();
            },
            Qt::QueuedConnection);
    });
}

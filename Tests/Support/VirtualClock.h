#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/AppClock.h"

// A clock that stands still until the test moves it. Its timers fire, in time
// order, while advance() passes their due times; dropping a timer cancels it.
// The wall clock starts at the real time and can be set back on its own, as an
// NTP or time-zone change would.
class VirtualClock final : public AppClock {
public:
    qint64 elapsedMs() const override { return m_now; }
    QDateTime now() const override { return m_epoch.addMSecs(m_now + m_wallOffset); }

    std::unique_ptr<Timer> createTimer(std::function<void()> action) override
    {
        auto entry = std::make_shared<Entry>();
        entry->action = std::move(action);
        m_entries.push_back(entry);
        return std::make_unique<VirtualTimer>(this, entry);
    }

    // Called whenever a timer starts: a bench waits for the next pause without polling.
    void setOnSchedule(std::function<void()> onSchedule) { m_onSchedule = std::move(onSchedule); }

    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        while (std::shared_ptr<Entry> next = nextDue(target)) {
            m_now = next->due;
            if (next->repeating)
                next->due += next->interval;
            else
                next->active = false;
            next->action();
        }
        m_now = target;
    }

    void shiftWallClock(qint64 ms) { m_wallOffset += ms; }

    // The intervals of the one-off timers waiting to fire.
    std::vector<int> pendingOneOffIntervals() const
    {
        std::vector<int> intervals;
        for (const auto &weak : m_entries) {
            const auto entry = weak.lock();
            if (entry && entry->active && !entry->repeating)
                intervals.push_back(entry->interval);
        }
        return intervals;
    }
    int activeRepeatingTimers() const
    {
        return int(std::count_if(m_entries.cbegin(), m_entries.cend(), [](const auto &weak) {
            const auto entry = weak.lock();
            return entry && entry->active && entry->repeating;
        }));
    }
    // The length asked for by the first one-off timer still waiting, if any.
    std::optional<qint64> pendingPause() const
    {
        if (const auto entry = firstWaiting())
            return entry->interval;
        return std::nullopt;
    }
    // Time left until that timer fires.
    std::optional<qint64> pendingRemaining() const
    {
        if (const auto entry = firstWaiting())
            return entry->due - m_now;
        return std::nullopt;
    }

private:
    struct Entry {
        std::function<void()> action;
        qint64 due = 0;
        int interval = 0;
        bool repeating = false;
        bool active = false;
    };

    class VirtualTimer final : public Timer {
    public:
        VirtualTimer(VirtualClock *clock, std::shared_ptr<Entry> entry)
            : m_clock(clock)
            , m_entry(std::move(entry))
        {}
        void start(int ms, bool repeating) override
        {
            m_entry->due = m_clock->m_now + ms;
            m_entry->interval = ms;
            m_entry->repeating = repeating;
            m_entry->active = true;
            if (m_clock->m_onSchedule)
                m_clock->m_onSchedule();
        }
        void stop() override { m_entry->active = false; }
        bool isActive() const override { return m_entry->active; }

    private:
        VirtualClock *m_clock;
        std::shared_ptr<Entry> m_entry; // the clock holds it weakly: dropping the timer cancels
    };

    std::shared_ptr<Entry> firstWaiting() const
    {
        for (const auto &weak : m_entries) {
            if (const auto entry = weak.lock(); entry && entry->active && !entry->repeating)
                return entry;
        }
        return nullptr;
    }

    std::shared_ptr<Entry> nextDue(qint64 target)
    {
        std::shared_ptr<Entry> best;
        std::erase_if(m_entries, [](const std::weak_ptr<Entry> &weak) { return weak.expired(); });
        for (const auto &weak : m_entries) {
            const auto entry = weak.lock();
            if (entry && entry->active && entry->due <= target && (!best || entry->due < best->due))
                best = entry;
        }
        return best;
    }

    const QDateTime m_epoch = QDateTime::currentDateTimeUtc();
    qint64 m_now = 0;
    qint64 m_wallOffset = 0;
    std::vector<std::weak_ptr<Entry>> m_entries;
    std::function<void()> m_onSchedule;
};

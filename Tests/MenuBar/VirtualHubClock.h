#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/AppClock.h"

// A clock that stands still until the test moves it. Alarms (its timers run
// once) fire, in time order, while advance() passes their due times; the wall
// clock can be set back on its own, as an NTP or time-zone change would.
class VirtualHubClock final : public AppClock
{
public:
    qint64 elapsedMs() const override { return m_now; }
    QDateTime now() const override { return m_epoch.addMSecs(m_now + m_wallOffset); }

    std::unique_ptr<Timer> createTimer(std::function<void()> wake) override
    {
        return std::make_unique<VirtualTimer>(this, std::move(wake));
    }

    // Called whenever an alarm is set: a bench waits for the next pause without polling.
    void setOnSchedule(std::function<void()> onSchedule) { m_onSchedule = std::move(onSchedule); }

    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        while (std::shared_ptr<Entry> next = nextDue(target)) {
            m_now = next->due;
            next->fired = true;
            next->wake();
        }
        m_now = target;
    }

    void shiftWallClock(qint64 ms) { m_wallOffset += ms; }

    // The length asked for by the one alarm still waiting, if any.
    std::optional<qint64> pendingPause() const
    {
        for (const std::weak_ptr<Entry> &weak : m_entries) {
            if (const auto entry = weak.lock(); entry && !entry->fired)
                return entry->length;
        }
        return std::nullopt;
    }
    // Time left until the waiting alarm fires.
    std::optional<qint64> pendingRemaining() const
    {
        for (const std::weak_ptr<Entry> &weak : m_entries) {
            if (const auto entry = weak.lock(); entry && !entry->fired)
                return entry->due - m_now;
        }
        return std::nullopt;
    }

private:
    struct Entry {
        qint64 due;
        qint64 length;
        std::function<void()> wake;
        bool fired = false;
    };
    class VirtualTimer final : public Timer
    {
    public:
        VirtualTimer(VirtualHubClock *clock, std::function<void()> wake) : m_clock(clock), m_wake(std::move(wake)) {}
        void start(int ms, bool) override
        {
            m_entry = std::make_shared<Entry>(Entry{m_clock->m_now + ms, ms, m_wake});
            m_clock->m_entries.push_back(m_entry);
            if (m_clock->m_onSchedule)
                m_clock->m_onSchedule();
        }
        void stop() override { m_entry.reset(); }
        bool isActive() const override { return m_entry && !m_entry->fired; }

    private:
        VirtualHubClock *m_clock;
        std::function<void()> m_wake;
        std::shared_ptr<Entry> m_entry; // dropping the last owner cancels
    };

    std::shared_ptr<Entry> nextDue(qint64 target)
    {
        std::shared_ptr<Entry> best;
        std::erase_if(m_entries, [](const std::weak_ptr<Entry> &weak) { return weak.expired(); });
        for (const std::weak_ptr<Entry> &weak : m_entries) {
            const auto entry = weak.lock();
            if (entry && !entry->fired && entry->due <= target && (!best || entry->due < best->due))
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

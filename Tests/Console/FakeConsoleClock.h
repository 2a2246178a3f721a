/*
 * Simulated time for tests: createTimer() hands out a FakeTimer that shares an Entry with the
 * clock, start() writes the due time into that Entry, and advance() runs the due actions on the
 * caller's thread. The clock holds its entries weakly, so a timer destroyed by its owner drops out
 * by itself. The clock must outlive any use of start(), which reads the time through a plain
 * pointer.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "Foundation/AppClock.h"

// A clock that stands still until the test moves it; its timers fire, in time
// order, while advance() passes their due times.
class FakeConsoleClock final : public AppClock
{
public:
    qint64 elapsedMs() const override { return m_now; }
    QDateTime now() const override { return m_epoch.addMSecs(m_now); }

    std::unique_ptr<Timer> createTimer(std::function<void()> action) override
    {
        auto entry = std::make_shared<Entry>();
        entry->action = std::move(action);
        entry->clock = this;
        m_entries.push_back(entry);
        return std::make_unique<FakeTimer>(entry);
    }

    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        while (true) {
            // Keeps the entry alive even if its action destroys the timer.
            std::shared_ptr<Entry> next;
            for (const auto &weak : m_entries) {
                const auto entry = weak.lock();
                // The strict comparison lets the timer created first win a tie. The search starts
                // afresh after each action, because an action may start, stop or create timers.
                if (entry && entry->active && entry->due <= target && (!next || entry->due < next->due))
                    next = entry;
            }
            if (!next)
                break;
            // Time and entry change before the action runs, so the action sees its own due time
            // and may restart its timer. From 0, advance(250) with a repeating 100 ms timer fires
            // at 100 and 200, then leaves m_now at 250 and due at 300.
            m_now = next->due;
            if (next->repeating)
                next->due += next->interval;
            else
                next->active = false;
            next->action();
        }
        m_now = target;
    }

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

private:
    struct Entry
    {
        std::function<void()> action;
        FakeConsoleClock *clock = nullptr;
        qint64 due = 0;
        int interval = 0;
        bool repeating = false;
        bool active = false;
    };

    class FakeTimer final : public Timer
    {
    public:
        explicit FakeTimer(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        void start(int ms, bool repeating) override
        {
            m_entry->due = m_entry->clock->m_now + ms;
            m_entry->interval = ms;
            m_entry->repeating = repeating;
            m_entry->active = true;
        }
        void stop() override { m_entry->active = false; }
        bool isActive() const override { return m_entry->active; }

    private:
        std::shared_ptr<Entry> m_entry;
    };

    qint64 m_now = 0;
    QDateTime m_epoch = QDateTime(QDate(2025, 6, 14), QTime(21, 0), Qt::UTC);
    std::vector<std::weak_ptr<Entry>> m_entries;
};

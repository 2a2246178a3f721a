#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QList>
#include <QTimer>

// A result that any number of coroutines wait for: `co_await outcome.wait()`
// returns at once when it is set, else when set() is called. Waiters resume
// from the event loop, never inside set(); waiters of an outcome destroyed
// before then are never resumed (keep it alive, e.g. by a shared pointer in
// each waiter, when they must finish).
// Thread: GUI thread only.
template <typename T>
class SharedOutcome {
public:
    class Awaiter {
    public:
        explicit Awaiter(SharedOutcome &outcome) : m_outcome(outcome) {}
        bool await_ready() const { return m_outcome.m_value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { m_outcome.m_waiters.append(handle); }
        const T &await_resume() const { return *m_outcome.m_value; }

    private:
        SharedOutcome &m_outcome;
    };

    bool isSet() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }

    void set(T value)
    {
        m_value = std::move(value);
        const QList<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
        const std::weak_ptr<int> alive = m_alive;
        for (const std::coroutine_handle<> waiter : waiters) {
            QTimer::singleShot(0, QCoreApplication::instance(), [waiter, alive] {
                if (!alive.expired())
                    waiter.resume();
            });
        }
    }

    Awaiter wait() { return Awaiter(*this); }

private:
    std::optional<T> m_value;
    QList<std::coroutine_handle<>> m_waiters;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

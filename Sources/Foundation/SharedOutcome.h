#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "Foundation/Suspension.h"

// A result that any number of coroutines wait for: `co_await outcome.wait()`
// returns at once when it is set, else when set() is called. Waiters resume
// from the event loop, never inside set(); waiters of an outcome destroyed
// before then are never resumed (keep it alive, e.g. by a shared pointer in
// each waiter, when they must finish).
// Thread: GUI thread only.
template <typename T>
class SharedOutcome {
public:
    using Awaiter = Suspension<const T &>;

    bool isSet() const { return m_value.has_value(); }
    const T &value() const { return *m_value; }

    void set(T value)
    {
        m_value = std::move(value);
        const std::weak_ptr<int> alive = m_alive;
        for (WaitingCoroutine &waiter : std::exchange(m_waiters, {}))
            waiter.resumeLater(QCoreApplication::instance(), alive);
    }

    Awaiter wait()
    {
        return Awaiter([this] { return isSet(); },
                       [this](WaitingCoroutine waiter) { m_waiters.push_back(std::move(waiter)); },
                       [this]() -> const T & { return *m_value; });
    }

private:
    std::optional<T> m_value;
    std::vector<WaitingCoroutine> m_waiters;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

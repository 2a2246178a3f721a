#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include <QObject>
#include <QTimer>

// A suspended coroutine, kept by whoever is to resume it: once, now or from the
// event loop. Move-only; dropping it leaves the coroutine suspended (its frame
// stays its owner's to destroy).
// Thread: the thread that resumes it.
class WaitingCoroutine {
public:
    WaitingCoroutine() = default;
    explicit WaitingCoroutine(std::coroutine_handle<> handle)
        : m_handle(handle)
    {}
    WaitingCoroutine(WaitingCoroutine &&other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {}
    WaitingCoroutine &operator=(WaitingCoroutine &&other) noexcept
    {
        m_handle = std::exchange(other.m_handle, {});
        return *this;
    }
    WaitingCoroutine(const WaitingCoroutine &) = delete;
    WaitingCoroutine &operator=(const WaitingCoroutine &) = delete;

    bool isWaiting() const { return bool(m_handle); }

    // Resumes it now; nothing when none waits (any more).
    void resume()
    {
        if (const std::coroutine_handle<> handle = std::exchange(m_handle, {}))
            handle.resume();
    }

    // Resumes it from the event loop of `context`'s thread, never inside the
    // caller; not at all when `context` is gone by then.
    void resumeLater(QObject *context)
    {
        QTimer::singleShot(0, context, [handle = std::exchange(m_handle, {})] {
            if (handle)
                handle.resume();
        });
    }

    // As resumeLater(context), and not at all when `alive` has expired by then.
    template <typename T>
    void resumeLater(QObject *context, std::weak_ptr<T> alive)
    {
        QTimer::singleShot(0, context, [handle = std::exchange(m_handle, {}), alive = std::move(alive)] {
            if (handle && !alive.expired())
                handle.resume();
        });
    }

    // Lets it go unresumed: no one wants its result any more.
    void forget() { m_handle = {}; }

private:
    std::coroutine_handle<> m_handle;
};

// The awaitable of the app's own waits: `co_await Suspension<R>(ready, park,
// result)` goes on at once when `ready()` says so, else hands the suspended
// coroutine to `park`, which keeps it until it is resumed; `result()` then gives
// the value of the co_await. Without `ready` it always suspends.
// Thread: the awaiting coroutine's.
template <typename Result = void>
class Suspension {
public:
    using Ready = std::function<bool()>;
    using Park = std::function<void(WaitingCoroutine)>;
    using Resume = std::function<Result()>;

    Suspension(Ready ready, Park park, Resume result = {})
        : m_ready(std::move(ready))
        , m_park(std::move(park))
        , m_result(std::move(result))
    {}

    bool await_ready() const { return m_ready && m_ready(); }
    void await_suspend(std::coroutine_handle<> handle) { m_park(WaitingCoroutine(handle)); }
    Result await_resume()
    {
        if constexpr (std::is_void_v<Result>) {
            if (m_result)
                m_result();
        } else {
            return m_result();
        }
    }

private:
    Ready m_ready;
    Park m_park;
    Resume m_result;
};

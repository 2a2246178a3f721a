#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

#include <QObject>
#include <QTimer>

#include "Foundation/Suspension.h"

// A wait for one signal, given up at a deadline: `co_await SignalWait::until(
// sender, &Sender::signal, timeout)` gives the signal's argument (a tuple when
// it has several), or nothing when the deadline or the sender's end comes first.
// Whichever comes first ends the wait and takes the others down with it, so
// what comes second finds nothing to resume; a coroutine destroyed while it
// waits leaves nothing behind that could resume it. The signal resumes the
// coroutine inside its emission, the deadline from the event loop.
// Thread: the awaiting coroutine's, which the sender lives in too.
namespace SignalWait {

template <typename... Args>
struct Value {
    using type = std::tuple<std::decay_t<Args>...>;
};
template <typename Arg>
struct Value<Arg> {
    using type = std::decay_t<Arg>;
};

// What one wait holds; it lives as long as the awaitable does.
template <typename T>
struct Wait {
    // Every connection of the wait is made to the timer: they go with it.
    QTimer timer;
    QMetaObject::Connection fromSender[2];
    WaitingCoroutine waiting;
    std::optional<T> value;
    bool ended = false;

    // The first call ends the wait and resumes the coroutine if it is parked
    // (which may destroy the wait); later calls do nothing.
    void end()
    {
        if (std::exchange(ended, true))
            return;
        timer.stop();
        for (const QMetaObject::Connection &connection : fromSender)
            QObject::disconnect(connection);
        waiting.resume();
    }
};

template <typename Sender, typename Owner, typename... Args>
Suspension<std::optional<typename Value<Args...>::type>> until(Sender *sender, void (Owner::*signal)(Args...),
                                                               std::chrono::milliseconds timeout)
{
    static_assert(std::is_base_of_v<Owner, Sender>);
    using T = typename Value<Args...>::type;
    auto wait = std::make_shared<Wait<T>>();
    Wait<T> *const held = wait.get();
    if (!sender) {
        held->ended = true;
    } else {
        held->fromSender[0] = QObject::connect(sender, signal, &held->timer, [held](Args... args) {
            if (held->ended)
                return;
            held->value.emplace(args...);
            held->end();
        });
        held->fromSender[1] = QObject::connect(sender, &QObject::destroyed, &held->timer, [held] { held->end(); });
        held->timer.setSingleShot(true);
        QObject::connect(&held->timer, &QTimer::timeout, &held->timer, [held] { held->end(); });
        held->timer.start(timeout);
    }
    return Suspension<std::optional<T>>([wait] { return wait->ended; },
                                        [wait](WaitingCoroutine waiting) { wait->waiting = std::move(waiting); },
                                        [wait] { return std::move(wait->value); });
}

} // namespace SignalWait

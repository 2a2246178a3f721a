#pragma once

#include <optional>
#include <utility>

#include <QFuture>

#include <QCoroFuture>
#include <QCoroTask>

namespace detail {
template <typename T>
QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task)
{
    co_return co_await std::move(task);
}
template <typename T>
QCoro::Task<std::optional<T>> settle(QFuture<T> future)
{
    co_return co_await future;
}
inline QCoro::Task<bool> settle(QFuture<void> future)
{
    co_await future;
    co_return true;
}
} // namespace detail

// Runs the event loop until `task` finishes and returns its result
// (QCoro::waitFor needs a default-constructible result; service results have none).
template <typename T>
T await(QCoro::Task<T> task)
{
    return *QCoro::waitFor(detail::settle(std::move(task)));
}

inline void await(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

template <typename T>
T await(QFuture<T> future)
{
    return *QCoro::waitFor(detail::settle(std::move(future)));
}

inline void await(QFuture<void> future)
{
    QCoro::waitFor(detail::settle(std::move(future)));
}

#pragma once

#include <optional>
#include <utility>

#include <QCoroTask>

namespace detail {
template <typename T>
QCoro::Task<std::optional<T>> settle(QCoro::Task<T> task)
{
    co_return co_await std::move(task);
}
} // namespace detail

// Runs the event loop until `task` finishes and returns its result
// (QCoro::waitFor needs a default-constructible result; service results have none).
template <typename T>
T await(QCoro::Task<T> task)
{
    return *QCoro::waitFor(detail::settle(std::move(task)));
}

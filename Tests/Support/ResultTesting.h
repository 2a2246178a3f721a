#pragma once

#include <optional>

#include "Foundation/Result.h"

// A result's value, or none when it failed: for tables whose cases expect either.
template <typename T, typename E>
std::optional<T> valueOf(const Result<T, E> &result)
{
    return result ? std::optional<T>(result.value()) : std::nullopt;
}

// A result's error, or an empty one when it succeeded.
template <typename T, typename E>
E errorOf(const Result<T, E> &result)
{
    return result ? E{} : result.error();
}

#pragma once

#include <utility>
#include <variant>

#include "Audio/AudioEngineError.h"

// The outcome of an audio-engine operation: a value or the error to show.
template <typename T, typename E = AudioEngineError>
class [[nodiscard]] AudioResult {
public:
    AudioResult(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {}
    AudioResult(E error)
        : m_state(std::in_place_index<1>, std::move(error))
    {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T *operator->() const { return &value(); }

    const E &error() const { return std::get<1>(m_state); }

    bool operator==(const AudioResult &) const = default;

private:
    std::variant<T, E> m_state;
};

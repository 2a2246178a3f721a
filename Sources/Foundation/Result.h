#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include <QString>

// The value of a call that succeeded with nothing to give: `Result<Done, E>`.
struct Done {
    bool operator==(const Done &) const = default;
};

namespace ResultDetail {

// Looked up from the error type's own namespace, so an area can describe its
// errors (a variant of them too) without this header knowing them.
template <typename E>
QString describe(const E &error)
{
    return errorDescription(error);
}

// What makes an E but could not be taken for a T: e.g. one alternative of a
// variant of errors.
template <typename Other, typename T, typename E>
concept MakesOnlyError =
    std::conjunction_v<std::is_constructible<E, Other>, std::negation<std::is_constructible<T, Other>>,
                       std::negation<std::is_same<std::remove_cvref_t<Other>, E>>>;

} // namespace ResultDetail

// The outcome of a call that can fail: its value, or the error that stopped it.
template <typename T, typename E>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {}
    Result(E error)
        : m_state(std::in_place_index<1>, std::move(error))
    {}
    template <ResultDetail::MakesOnlyError<T, E> Other>
    Result(Other &&error)
        : m_state(std::in_place_index<1>, std::forward<Other>(error))
    {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T *operator->() const { return &value(); }

    const E &error() const { return std::get<1>(m_state); }
    // The error as the views show it; empty on success. Only for errors that an
    // errorDescription(const E &) describes.
    QString errorDescription() const { return ok() ? QString() : ResultDetail::describe(error()); }

    bool operator==(const Result &) const = default;

private:
    std::variant<T, E> m_state;
};

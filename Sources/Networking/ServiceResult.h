#pragma once

#include <utility>
#include <variant>

#include <QByteArray>
#include <QString>

#include "Networking/AccountError.h"
#include "Networking/CratewiseError.h"

using ServiceError = std::variant<CratewiseError, AccountError>;

inline QString errorDescription(const ServiceError &error)
{
    return std::visit([](const auto &e) { return e.errorDescription(); }, error);
}

// The outcome of one service call: a value or the error the views show.
template <typename T>
class [[nodiscard]] ServiceResult {
public:
    ServiceResult(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {}
    ServiceResult(CratewiseError error)
        : m_state(std::in_place_index<1>, std::move(error))
    {}
    ServiceResult(AccountError error)
        : m_state(std::in_place_index<1>, std::move(error))
    {}
    ServiceResult(ServiceError error)
        : m_state(std::in_place_index<1>, std::move(error))
    {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T *operator->() const { return &value(); }

    const ServiceError &error() const { return std::get<1>(m_state); }
    QString errorDescription() const { return ok() ? QString() : ::errorDescription(error()); }

private:
    std::variant<T, ServiceError> m_state;
};

// Calls whose only outcome is success or failure keep the reply body.
using ServiceBodyResult = ServiceResult<QByteArray>;

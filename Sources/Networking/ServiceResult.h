#pragma once

#include <variant>

#include <QByteArray>
#include <QString>

#include "Foundation/Result.h"
#include "Networking/AccountError.h"
#include "Networking/CratewiseError.h"

using ServiceError = std::variant<CratewiseError, AccountError>;

inline QString errorDescription(const ServiceError &error)
{
    return std::visit([](const auto &e) { return e.errorDescription(); }, error);
}

// The outcome of one service call: a value or the error the views show. A
// CratewiseError or an AccountError makes a failed one as it is.
template <typename T>
using ServiceResult = Result<T, ServiceError>;

// Calls whose only outcome is success or failure keep the reply body.
using ServiceBodyResult = ServiceResult<QByteArray>;

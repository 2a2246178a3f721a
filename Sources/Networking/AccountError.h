#pragma once

#include <QString>

// The service's own refusal of a sign-in step, carrying its error code.
class AccountError {
public:
    static AccountError rejected(QString code) { return AccountError(std::move(code)); }

    const QString &code() const { return m_code; }
    QString errorDescription() const;

    bool operator==(const AccountError &) const = default;

private:
    explicit AccountError(QString code)
        : m_code(std::move(code))
    {}
    QString m_code;
};

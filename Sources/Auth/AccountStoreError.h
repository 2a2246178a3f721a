#pragma once

#include <QString>

// Why the account could not be saved. One case: the secret store refused the write,
// with its own message (which may be empty).
struct AccountStoreError
{
    enum class Kind { keychain };

    Kind kind = Kind::keychain;
    QString message;

    static AccountStoreError keychain(QString message) { return {Kind::keychain, std::move(message)}; }

    QString errorDescription() const;

    bool operator==(const AccountStoreError &) const = default;
};

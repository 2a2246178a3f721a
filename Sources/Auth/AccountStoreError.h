#pragma once

#include <QString>

// Why the account could not be saved: the secret store refused the write, with its
// own message (which may be empty), or the account's sign-out had begun.
struct AccountStoreError {
    enum class Kind { keychain, signedOut };

    Kind kind = Kind::keychain;
    QString message;

    static AccountStoreError keychain(QString message) { return {Kind::keychain, std::move(message)}; }
    static AccountStoreError signedOut() { return {Kind::signedOut, {}}; }

    QString errorDescription() const;

    bool operator==(const AccountStoreError &) const = default;
};

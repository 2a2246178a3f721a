#pragma once

#include <optional>

#include <QString>
#include <QUrl>

#include "Auth/AccountSession.h"
#include "Auth/AccountStoreError.h"

class SecretStore;

// The signed-in account's only persistent home: one item of the per-user secret
// store holding the AccountSession's JSON. Every caller uses shared().
//
// Owner: shared() owns the process's instance; tests build their own on a
// SecretStore of theirs. Thread: GUI thread only. Calls are synchronous (the secret
// store waits on a nested event loop); nothing to cancel.
class AccountStore
{
public:
    static constexpr char kAccount[] = "logged-in-dj";

    static AccountStore &shared();
    // The service name the account item has always been stored under.
    static QString defaultService();

    explicit AccountStore(SecretStore &secrets, QString service = defaultService(),
                          QString account = QString::fromLatin1(kAccount));
    Q_DISABLE_COPY_MOVE(AccountStore)

    const QString &service() const { return m_service; }
    const QString &account() const { return m_account; }

    // The stored account, its base URL moved to the API origin (and re-saved) when
    // it held an older origin. Nothing when there is no item, no secret store, or
    // the item cannot be read; an unreadable item is left as it is.
    std::optional<AccountSession> load() const;
    // Starts reading the stored account in the background; the next load() then
    // waits only for what is left of it (the start of the app builds its first
    // window meanwhile).
    void prefetch() const;
    // Replaces the stored account in place; a failed write keeps the previous item.
    std::optional<AccountStoreError> save(const AccountSession &session) const;
    // Sign-out: deletes the service's session cookie for the signed-out account's
    // base URL and for the stored record's, then removes the item. Never fails.
    void clear(const QUrl &signedOutBaseURL) const;

private:
    SecretStore &m_secrets;
    QString m_service;
    QString m_account;
};

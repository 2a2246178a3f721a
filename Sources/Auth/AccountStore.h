#pragma once

#include <optional>

#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "Foundation/Result.h"
#include "Models/AccountSession.h"
#include "Auth/AccountStoreError.h"
#include "Platform/SecretStore.h"

// The signed-in account's only persistent home: one item of the per-user secret
// store holding the AccountSession's JSON. Every caller uses shared().
//
// Once a sign-out has begun for an account, no update for it is written any more
// (a profile lookup or a migration answering late would otherwise bring it back),
// and no read that was under way returns it; only a new sign-in stores it again.
// The store also remembers the stored account as far as this process knows it
// (known()), so a new window needs no keyring read.
//
// Owner: shared() owns the process's instance; tests build their own on a
// SecretStore of theirs; either outlives the calls made on it. Thread: GUI thread
// only. Calls return tasks to be awaited; the keyring work behind them runs in the
// order it was asked for and is not cancelled (a task dropped unawaited still
// does its work).
class AccountStore {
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
    // it held an older origin. Nothing when there is no item, no secret store, the
    // item cannot be read, or its account was signed out meanwhile; an unreadable
    // item is left as it is.
    QCoro::Task<std::optional<AccountSession>> load();
    // Starts reading the stored account in the background; the next load() then
    // waits only for what is left of it (the start of the app builds its first
    // window meanwhile).
    void prefetch();
    // The stored account as the last load, save or sign-out of this process left
    // it; nothing known before the first of them.
    const std::optional<std::optional<AccountSession>> &known() const { return m_known; }

    // A sign-in: replaces the stored account in place; a failed write keeps the
    // previous item. An account signed out earlier is accepted again.
    QCoro::Task<Result<Done, AccountStoreError>> save(const AccountSession &session);
    // A change to the signed-in account (its name, its portrait): like save(), but
    // refused, writing nothing, once a sign-out of that account has begun.
    QCoro::Task<Result<Done, AccountStoreError>> update(const AccountSession &session);
    // What clear() found: what the keyring said of the removal in time (none once
    // the item is gone), and, when it did not answer in time, what the removal
    // did in the end (ok once the item is gone after all).
    struct Cleared {
        SecretStore::Trouble trouble = SecretStore::Trouble::none;
        std::optional<QFuture<SecretStore::Written>> late;
    };
    // Sign-out, on this machine: from the call on, no update of the account with
    // key `signedOutKey` is written. The service's session cookie for
    // `signedOutBaseURL` leaves the stored cookies at once but stays in memory for
    // the logout call, until releaseSessionCookie(); the cookie of the stored
    // record's other origins is deleted; then the item goes. When it may still be
    // there (the keyring locked, silent or refusing), the sign-out is undone: the
    // account is known and updated as before, and its session cookie is stored
    // again.
    QCoro::Task<Cleared> clear(const QUrl &signedOutBaseURL, const QString &signedOutKey = {});
    // A removal that clear() stopped waiting for removed the item after all: the
    // sign-out holds again as clear() began it (no update written, the session
    // cookie out of the stored cookies and in memory until releaseSessionCookie()).
    void forgetAfterAll(const QUrl &signedOutBaseURL, const QString &signedOutKey);
    // After the logout call: the session cookie clear() kept in memory goes.
    void releaseSessionCookie(const QUrl &signedOutBaseURL);

private:
    QCoro::Task<Result<Done, AccountStoreError>> write(AccountSession session);
    QCoro::Task<Cleared> forgetStored(QUrl signedOutBaseURL, QString signedOutKey, bool newlySignedOut,
                                      std::optional<std::optional<AccountSession>> knownBefore);

    SecretStore &m_secrets;
    QString m_service;
    QString m_account;
    std::optional<std::optional<AccountSession>> m_known;
    QSet<QString> m_signedOut; // account keys whose sign-out has begun
};

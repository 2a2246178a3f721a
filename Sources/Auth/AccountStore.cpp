#include "Auth/AccountStore.h"

#include <QList>

#include <QCoroFuture>

#include "Networking/CratewiseEndpoints.h"
#include "Networking/NetworkSession.h"
#include "Networking/SessionEndMonitor.h"
#include "Platform/CookieStore.h"
#include "Platform/SecretStore.h"

namespace {
const QString kSessionCookie = SessionEndMonitor::kSessionCookie;
} // namespace

AccountStore &AccountStore::shared()
{
    static SecretStore secrets;
    static AccountStore store(secrets);
    return store;
}

QString AccountStore::defaultService()
{
    // Not derived from the application id: sign-ins stored under this name must
    // keep working whatever the desktop entry is called.
    return QStringLiteral("app.cratewise.account");
}

AccountStore::AccountStore(SecretStore &secrets, QString service, QString account)
    : m_secrets(secrets)
    , m_service(std::move(service))
    , m_account(std::move(account))
{}

QCoro::Task<std::optional<AccountSession>> AccountStore::load()
{
    const SecretStore::Lookup item = co_await m_secrets.lookup(m_service, m_account);
    if (item.status == SecretStore::Status::unavailable)
        co_return std::nullopt;
    std::optional<AccountSession> stored;
    if (item.status == SecretStore::Status::found) {
        DecodeResult<AccountSession> decoded = AccountSession::decode(item.data);
        if (!decoded)
            co_return std::nullopt; // unreadable: left as it is, and nothing is known
        stored = std::move(decoded).value();
    }
    // Read before a sign-out that began meanwhile: the account is gone.
    if (stored && m_signedOut.contains(stored->accountKey)) {
        m_known.emplace(std::nullopt);
        co_return std::nullopt;
    }
    if (!stored) {
        m_known.emplace(std::nullopt);
        co_return std::nullopt;
    }

    const QUrl apiBase = CratewiseEndpoints::apiBaseURL(stored->baseURL);
    if (apiBase == stored->baseURL) {
        m_known.emplace(stored);
        co_return stored;
    }
    AccountSession migrated = AccountSession::make(apiBase, stored->displayName, stored->accountKey, stored->avatarSeed,
                                                   stored->avatarPhotoFilename);
    m_known.emplace(migrated);
    // A failed re-save only means the migration runs again at the next load.
    co_await update(migrated);
    co_return migrated;
}

void AccountStore::prefetch()
{
    m_secrets.prefetch(m_service, m_account);
}

QCoro::Task<Result<Done, AccountStoreError>> AccountStore::save(const AccountSession &session)
{
    m_signedOut.remove(session.accountKey);
    return write(session);
}

QCoro::Task<Result<Done, AccountStoreError>> AccountStore::update(const AccountSession &session)
{
    if (m_signedOut.contains(session.accountKey))
        return []() -> QCoro::Task<Result<Done, AccountStoreError>> { co_return AccountStoreError::signedOut(); }();
    return write(session);
}

QCoro::Task<Result<Done, AccountStoreError>> AccountStore::write(AccountSession session)
{
    // Asked for now, before any later sign-out's removal: the store keeps that order.
    const SecretStore::Written written = co_await m_secrets.write(m_service, m_account, session.encode());
    if (!written.ok)
        co_return AccountStoreError::keychain(written.error);
    if (!m_signedOut.contains(session.accountKey))
        m_known.emplace(session);
    co_return Done{};
}

QCoro::Task<AccountStore::Cleared> AccountStore::clear(const QUrl &signedOutBaseURL, const QString &signedOutKey)
{
    // All of this happens before the first suspension, so a caller that does not
    // wait (the app quitting) still has the item removed and the cookie forgotten.
    const bool newlySignedOut = !signedOutKey.isEmpty() && !m_signedOut.contains(signedOutKey);
    if (!signedOutKey.isEmpty())
        m_signedOut.insert(signedOutKey);
    std::optional<std::optional<AccountSession>> knownBefore =
        std::exchange(m_known, std::make_optional<std::optional<AccountSession>>(std::nullopt));
    if (!signedOutBaseURL.isEmpty())
        NetworkSession::cookieStore()->holdInMemory(kSessionCookie, signedOutBaseURL);
    return forgetStored(signedOutBaseURL, signedOutKey, newlySignedOut, std::move(knownBefore));
}

QCoro::Task<AccountStore::Cleared> AccountStore::forgetStored(QUrl signedOutBaseURL, QString signedOutKey,
                                                              bool newlySignedOut,
                                                              std::optional<std::optional<AccountSession>> knownBefore)
{
    // The stored record is read as it is, not through load(), so sign-out never
    // writes the item it is about to remove; an old origin's cookie goes too. The
    // read is asked for before the removal, which the store runs after it.
    const QFuture<SecretStore::Lookup> stored = m_secrets.lookup(m_service, m_account);
    const SecretStore::Removal removed = m_secrets.removeSettled(m_service, m_account);
    const SecretStore::Lookup item = co_await stored;
    if (item.status == SecretStore::Status::found) {
        if (const DecodeResult<AccountSession> record = AccountSession::decode(item.data)) {
            CookieStore *cookies = NetworkSession::cookieStore();
            QList<QUrl> done{signedOutBaseURL};
            for (const QUrl &url : {record->baseURL, CratewiseEndpoints::apiBaseURL(record->baseURL)}) {
                if (url.isEmpty() || done.contains(url))
                    continue;
                done.append(url);
                cookies->deleteCookie(kSessionCookie, url);
            }
        }
    }
    const SecretStore::Written outcome = co_await removed.answer;
    if (outcome.ok)
        co_return Cleared{};
    // Still stored: the account stays signed in here, unless a sign-in came meanwhile.
    if (newlySignedOut)
        m_signedOut.remove(signedOutKey);
    if (m_known && !*m_known)
        m_known = std::move(knownBefore);
    if (!signedOutBaseURL.isEmpty())
        NetworkSession::cookieStore()->keepStored(kSessionCookie, signedOutBaseURL);
    Cleared cleared{outcome.trouble, std::nullopt};
    if (outcome.trouble == SecretStore::Trouble::notAnswering)
        cleared.late = removed.settled;
    co_return cleared;
}

void AccountStore::forgetAfterAll(const QUrl &signedOutBaseURL, const QString &signedOutKey)
{
    if (!signedOutKey.isEmpty())
        m_signedOut.insert(signedOutKey);
    m_known.emplace(std::nullopt);
    if (!signedOutBaseURL.isEmpty())
        NetworkSession::cookieStore()->holdInMemory(kSessionCookie, signedOutBaseURL);
}

void AccountStore::releaseSessionCookie(const QUrl &signedOutBaseURL)
{
    NetworkSession::cookieStore()->releaseHeld(kSessionCookie, signedOutBaseURL);
}

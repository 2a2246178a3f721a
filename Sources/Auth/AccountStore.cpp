#include "Auth/AccountStore.h"

#include <QList>

#include "Networking/CratewiseEndpoints.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Platform/SecretStore.h"

namespace {
const QString kSessionCookie = QStringLiteral("qv_dj");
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
{
}

std::optional<AccountSession> AccountStore::load() const
{
    const std::optional<QByteArray> data = m_secrets.read(m_service, m_account);
    if (!data)
        return std::nullopt;
    const std::optional<AccountSession> stored = AccountSession::decode(*data);
    if (!stored)
        return std::nullopt;

    const QUrl apiBase = CratewiseEndpoints::apiBaseURL(stored->baseURL);
    if (apiBase == stored->baseURL)
        return stored;
    AccountSession migrated = AccountSession::make(apiBase, stored->displayName, stored->accountKey,
                                                   stored->avatarSeed, stored->avatarPhotoFilename);
    // A failed re-save only means the migration runs again at the next load.
    save(migrated);
    return migrated;
}

void AccountStore::prefetch() const { m_secrets.prefetch(m_service, m_account); }

std::optional<AccountStoreError> AccountStore::save(const AccountSession &session) const
{
    QString message;
    if (!m_secrets.write(m_service, m_account, session.encode(), &message))
        return AccountStoreError::keychain(message);
    return std::nullopt;
}

void AccountStore::clear(const QUrl &signedOutBaseURL) const
{
    // The stored record is read as it is, not through load(), so sign-out never
    // writes the item it is about to remove; an old origin's cookie goes too.
    QList<QUrl> urls{signedOutBaseURL};
    if (const std::optional<QByteArray> data = m_secrets.read(m_service, m_account)) {
        if (const std::optional<AccountSession> stored = AccountSession::decode(*data)) {
            urls.append(stored->baseURL);
            urls.append(CratewiseEndpoints::apiBaseURL(stored->baseURL));
        }
    }
    CookieStore *cookies = NetworkSession::cookieStore();
    QList<QUrl> done;
    for (const QUrl &url : std::as_const(urls)) {
        if (url.isEmpty() || done.contains(url))
            continue;
        done.append(url);
        cookies->deleteCookie(kSessionCookie, url);
    }
    m_secrets.remove(m_service, m_account);
}

#pragma once

#include <QByteArray>
#include <QNetworkCookieJar>
#include <QRecursiveMutex>
#include <QString>

class SecretStore;

// The process's one cookie jar. The service's persistent cookies (its session
// cookie among them) live in one item of the secret store, replaced whole on
// every change, never in a file; session cookies (no expiry) stay in memory.
// A cookie file of an older version is moved into the item once and deleted.
// Without a secret store the jar works for this run only and says so once
// (rememberingFailed); nothing is written anywhere else.
//
// Owner: NetworkSession. Lives on the GUI thread; the network manager's thread
// reads and sets cookies through cookiesForUrl and setCookiesFromUrl, so every
// look at the cookies is under one lock. Writes happen on the GUI thread and
// wait on the secret store's nested event loop without the lock; changes made
// meanwhile are written right after. Nothing here is ever logged.
class CookieStore final : public QNetworkCookieJar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CookieStore)

public:
    CookieStore(SecretStore &secrets, QString service, QString key, QString legacyFilePath,
                QObject *parent = nullptr);
    ~CookieStore() override;

    // Deletes every cookie named exactly `name` that the jar would send to `url`,
    // and brings the stored item up to date before returning.
    void deleteCookie(const QString &name, const QUrl &url);

    using QNetworkCookieJar::deleteCookie;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;

    // Writes any change not stored yet, now.
    void flush();

    // False once the secret store failed to keep the cookies in this run.
    bool canRemember() const { return !m_cannotRemember; }

    const QString &service() const { return m_service; }
    const QString &key() const { return m_key; }

Q_SIGNALS:
    // The cookies could not be stored: the sign-in lasts for this run only. Once.
    void rememberingFailed();

private:
    QByteArray persistentForm() const;
    void load();
    void migrateLegacyFile();
    void scheduleSave();
    bool saveScheduled() const;

    // Recursive: the base class's setCookiesFromUrl calls the virtual insert and delete.
    mutable QRecursiveMutex m_lock;
    SecretStore &m_secrets;
    QString m_service;
    QString m_key;
    QString m_legacyFilePath;
    QByteArray m_stored; // what the item holds, as far as this jar knows; under m_lock
    bool m_saveScheduled = false; // under m_lock
    bool m_saving = false;
    bool m_saveAgain = false;
    bool m_cannotRemember = false;
};

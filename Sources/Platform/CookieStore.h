#pragma once

#include <QByteArray>
#include <QFuture>
#include <QNetworkCookieJar>
#include <QRecursiveMutex>
#include <QString>

#include <QCoroTask>

#include <vector>

class SecretStore;

// The process's one cookie jar. The service's persistent cookies (its session
// cookie among them) live in one item of the secret store, replaced whole on
// every change, never in a file; session cookies (no expiry) stay in memory.
// A cookie file of an older version is moved into the item once and deleted.
// What the jar keeps is bounded (kMaxCookies, kMaxCookieBytes): a cookie that
// would pass a bound is refused and what is kept stays, so no reply can push
// the session cookie out, nor make every request's Cookie header too long for
// the service to take.
// Without a secret store the jar works for this run only and says so once
// (rememberingFailed); nothing is written anywhere else.
//
// The stored cookies are read in the background from construction on (isLoaded,
// loaded); cookies set meanwhile win over stored ones of the same name, and
// cookies deleted meanwhile stay deleted. Nothing is written before that read ends.
//
// Owner: NetworkSession. Lives on the GUI thread; the network manager's thread
// reads and sets cookies through cookiesForUrl and setCookiesFromUrl, so every
// look at the cookies is under one lock. Writes are asked for on the GUI thread
// and run in order on the secret store's thread; nothing waits for them but a
// caller awaiting flush(). Nothing here is ever logged.
class CookieStore final : public QNetworkCookieJar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CookieStore)

public:
    CookieStore(SecretStore &secrets, QString service, QString key, QString legacyFilePath, QObject *parent = nullptr);
    ~CookieStore() override;

    // Cookies kept at most, and bytes of their names and values together: the
    // Cookie header stays within what servers usually take (8 KB).
    static constexpr qsizetype kMaxCookies = 50;
    static constexpr qsizetype kMaxCookieBytes = 6 * 1024;

    // Deletes every cookie named exactly `name` that the jar would send to `url`;
    // the stored item loses them at once (the write is asked for before returning).
    void deleteCookie(const QString &name, const QUrl &url);
    // Sign-out: the cookies named `name` that the jar would send to `url` leave the
    // stored item at once but stay in memory, as they are, for this run's requests
    // (the service's logout call needs them), until releaseHeld(). A cookie the
    // service sets later with another value is stored as usual.
    void holdInMemory(const QString &name, const QUrl &url);
    // Deletes from memory the held cookies named `name` for `url` that still have
    // the value they were held with.
    void releaseHeld(const QString &name, const QUrl &url);
    // A sign-out that could not go through: the held cookies named `name` for
    // `url` are stored again, as they are.
    void keepStored(const QString &name, const QUrl &url);

    using QNetworkCookieJar::deleteCookie;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;

    // Asks for any change not stored yet to be written now (after the stored
    // cookies were read); true once the item holds the jar's persistent cookies.
    QCoro::Task<bool> flush();

    bool isLoaded() const { return m_loaded; }

    // False once the secret store failed to keep the cookies in this run.
    bool canRemember() const { return !m_cannotRemember; }

    const QString &service() const { return m_service; }
    const QString &key() const { return m_key; }

Q_SIGNALS:
    // The cookies could not be stored: the sign-in lasts for this run only. Once.
    void rememberingFailed();
    // The stored cookies were read (or could not be). Once.
    void loaded();

protected:
    bool validateCookie(const QNetworkCookie &cookie, const QUrl &url) const override;

private:
    // Whether the jar stays within its bounds with `cookie` in place of any of
    // the same identifier; a deletion always fits.
    bool fits(const QNetworkCookie &cookie) const;
    QByteArray persistentForm() const;
    bool isHeld(const QNetworkCookie &cookie) const;
    QCoro::Task<> load();
    void merge(const QByteArray &stored);
    QCoro::Task<> migrateLegacyFile();
    void scheduleSave();
    bool saveScheduled() const;
    // Asks for the write when the persistent cookies differ from the last one
    // asked for; the future is that last write's outcome.
    QFuture<bool> writeIfChanged(bool report = true);
    QCoro::Task<> reportFailure(QFuture<bool> written);

    // Recursive: the base class's setCookiesFromUrl calls the virtual insert and delete.
    mutable QRecursiveMutex m_lock;
    SecretStore &m_secrets;
    QString m_service;
    QString m_key;
    QString m_legacyFilePath;
    QByteArray m_submitted;       // what the last write asked for leaves in the item; under m_lock
    QFuture<bool> m_lastWrite;    // its outcome
    bool m_saveScheduled = false; // under m_lock
    bool m_cannotRemember = false;
    bool m_loaded = false;
    // Deletions and holds asked for before the stored cookies were read: applied
    // again to what the read brings. (`held` false for a deletion.)
    struct Pending {
        QString name;
        QUrl url;
        bool held;
    };
    std::vector<Pending> m_beforeLoad;
    QList<QNetworkCookie> m_held; // under m_lock
};

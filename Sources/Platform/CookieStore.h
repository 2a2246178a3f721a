#pragma once

#include <QNetworkCookieJar>
#include <QString>

// The process's one cookie jar, kept in a 0600 file so the service's session
// cookie survives restarts. Session cookies (no expiry) live in memory only.
// Owner: NetworkSession. Thread: GUI thread only. Nothing here is ever logged.
class CookieStore final : public QNetworkCookieJar {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CookieStore)

public:
    explicit CookieStore(QString filePath, QObject *parent = nullptr);

    // Deletes every cookie named exactly `name` that the jar would send to `url`.
    void deleteCookie(const QString &name, const QUrl &url);

    using QNetworkCookieJar::deleteCookie;

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;

    const QString &filePath() const { return m_filePath; }

private:
    void load();
    void save() const;

    QString m_filePath;
};

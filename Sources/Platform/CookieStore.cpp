#include "Platform/CookieStore.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QSaveFile>

namespace {

bool isPersistent(const QNetworkCookie &cookie, const QDateTime &now)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() > now;
}

} // namespace

CookieStore::CookieStore(QString filePath, QObject *parent)
    : QNetworkCookieJar(parent), m_filePath(std::move(filePath))
{
    load();
}

void CookieStore::deleteCookie(const QString &name, const QUrl &url)
{
    const QByteArray rawName = name.toUtf8();
    bool changed = false;
    const QList<QNetworkCookie> matching = cookiesForUrl(url);
    for (const QNetworkCookie &cookie : matching) {
        if (cookie.name() == rawName)
            changed |= QNetworkCookieJar::deleteCookie(cookie);
    }
    if (changed)
        save();
}

bool CookieStore::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    const bool changed = QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
    if (changed)
        save();
    return changed;
}

void CookieStore::load()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> cookies;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        // A damaged line loses that cookie only.
        for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(line)) {
            if (isPersistent(cookie, now) && !cookie.domain().isEmpty())
                cookies.append(cookie);
        }
    }
    setAllCookies(cookies);
}

void CookieStore::save() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QByteArray contents;
    for (const QNetworkCookie &cookie : allCookies()) {
        if (isPersistent(cookie, now))
            contents += cookie.toRawForm(QNetworkCookie::Full) + '\n';
    }

    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The temporary file must be private before the session cookie is written to it.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        return;
    }
    file.write(contents);
    file.commit();
}

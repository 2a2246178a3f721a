#include "Platform/CookieStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QNetworkCookie>

#include "Platform/SecretStore.h"

namespace {

bool isPersistent(const QNetworkCookie &cookie, const QDateTime &now)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() > now;
}

// One cookie per line in its Set-Cookie form; a damaged line loses that cookie only.
QList<QNetworkCookie> parseLines(const QByteArray &contents)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> cookies;
    for (const QByteArray &raw : contents.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(line)) {
            if (isPersistent(cookie, now) && !cookie.domain().isEmpty())
                cookies.append(cookie);
        }
    }
    return cookies;
}

} // namespace

CookieStore::CookieStore(SecretStore &secrets, QString service, QString key, QString legacyFilePath,
                         QObject *parent)
    : QNetworkCookieJar(parent)
    , m_secrets(secrets)
    , m_service(std::move(service))
    , m_key(std::move(key))
    , m_legacyFilePath(std::move(legacyFilePath))
{
    load();
    // A change still waiting for its write is written before the application goes.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (saveScheduled())
                flush();
        });
}

CookieStore::~CookieStore()
{
    if (saveScheduled() && !QCoreApplication::closingDown())
        flush();
}

void CookieStore::deleteCookie(const QString &name, const QUrl &url)
{
    const QByteArray rawName = name.toUtf8();
    {
        const QMutexLocker locker(&m_lock);
        const QList<QNetworkCookie> matching = QNetworkCookieJar::cookiesForUrl(url);
        for (const QNetworkCookie &cookie : matching) {
            if (cookie.name() == rawName)
                QNetworkCookieJar::deleteCookie(cookie);
        }
    }
    // Also when nothing was left in memory: a deletion the service sent may not
    // have reached the item yet.
    flush();
}

QList<QNetworkCookie> CookieStore::cookiesForUrl(const QUrl &url) const
{
    const QMutexLocker locker(&m_lock);
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool CookieStore::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    const QMutexLocker locker(&m_lock);
    // The base class reports a deletion (an expired cookie) as no change, so the
    // stored form decides what needs writing.
    const bool changed = QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
    if (persistentForm() != m_stored)
        scheduleSave();
    return changed;
}

QByteArray CookieStore::persistentForm() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QByteArray contents;
    for (const QNetworkCookie &cookie : allCookies()) {
        if (isPersistent(cookie, now))
            contents += cookie.toRawForm(QNetworkCookie::Full) + '\n';
    }
    return contents;
}

void CookieStore::load()
{
    const SecretStore::Lookup item = m_secrets.lookup(m_service, m_key);
    if (item.status == SecretStore::Status::found) {
        m_stored = item.data;
        setAllCookies(parseLines(item.data));
    }
    // Without a secret store an older file stays where it is until one can take it.
    if (item.status != SecretStore::Status::unavailable)
        migrateLegacyFile();
}

void CookieStore::migrateLegacyFile()
{
    QFile file(m_legacyFilePath);
    if (m_legacyFilePath.isEmpty() || !file.exists())
        return;
    if (m_stored.isEmpty() && file.open(QIODevice::ReadOnly)) {
        setAllCookies(parseLines(file.readAll()));
        file.close();
        flush();
        if (persistentForm() != m_stored)
            return; // not stored: keep the file for the next launch
    }
    file.remove();
}

void CookieStore::scheduleSave()
{
    if (m_saveScheduled)
        return;
    m_saveScheduled = true;
    // On the GUI thread and not from inside the network stack's own call: the
    // write waits on an event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (saveScheduled())
                flush();
        },
        Qt::QueuedConnection);
}

bool CookieStore::saveScheduled() const
{
    const QMutexLocker locker(&m_lock);
    return m_saveScheduled;
}

void CookieStore::flush()
{
    {
        const QMutexLocker locker(&m_lock);
        m_saveScheduled = false;
    }
    // The secret store already refused this run's cookies; they stay in memory.
    if (m_cannotRemember)
        return;
    if (m_saving) {
        m_saveAgain = true;
        return;
    }
    m_saving = true;
    do {
        m_saveAgain = false;
        QByteArray contents;
        {
            const QMutexLocker locker(&m_lock);
            contents = persistentForm();
            if (contents == m_stored)
                continue;
        }
        // The secret store's wait runs events: the lock is not held across it.
        if (contents.isEmpty()) {
            m_secrets.remove(m_service, m_key);
            const QMutexLocker locker(&m_lock);
            m_stored = contents;
        } else if (m_secrets.write(m_service, m_key, contents, nullptr)) {
            const QMutexLocker locker(&m_lock);
            m_stored = contents;
        } else if (!m_cannotRemember) {
            m_cannotRemember = true;
            Q_EMIT rememberingFailed();
        }
    } while (m_saveAgain);
    m_saving = false;
}

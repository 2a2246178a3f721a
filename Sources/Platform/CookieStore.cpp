#include "Platform/CookieStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QNetworkCookie>
#include <QPointer>

#include <QCoroFuture>
#include <QCoroSignal>

#include <algorithm>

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

CookieStore::CookieStore(SecretStore &secrets, QString service, QString key, QString legacyFilePath, QObject *parent)
    : QNetworkCookieJar(parent)
    , m_secrets(secrets)
    , m_service(std::move(service))
    , m_key(std::move(key))
    , m_legacyFilePath(std::move(legacyFilePath))
    , m_lastWrite(QtFuture::makeReadyFuture(true))
{
    load();
    // A change still waiting for its write is handed to the secret store before the
    // application goes; the store finishes its jobs before the process ends.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (saveScheduled() && m_loaded)
                writeIfChanged();
        });
}

CookieStore::~CookieStore()
{
    if (saveScheduled() && m_loaded && !QCoreApplication::closingDown())
        writeIfChanged(false);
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
    if (!m_loaded) {
        m_beforeLoad.push_back({name, url, false});
        return;
    }
    // Also when nothing was left in memory: a deletion the service sent may not
    // have reached the item yet.
    writeIfChanged();
}

void CookieStore::holdInMemory(const QString &name, const QUrl &url)
{
    const QByteArray rawName = name.toUtf8();
    {
        const QMutexLocker locker(&m_lock);
        for (const QNetworkCookie &cookie : QNetworkCookieJar::cookiesForUrl(url)) {
            if (cookie.name() == rawName && !isHeld(cookie))
                m_held.append(cookie);
        }
    }
    if (!m_loaded) {
        m_beforeLoad.push_back({name, url, true});
        return;
    }
    writeIfChanged();
}

void CookieStore::releaseHeld(const QString &name, const QUrl &url)
{
    const QByteArray rawName = name.toUtf8();
    {
        const QMutexLocker locker(&m_lock);
        for (const QNetworkCookie &cookie : QNetworkCookieJar::cookiesForUrl(url)) {
            if (cookie.name() == rawName && isHeld(cookie))
                QNetworkCookieJar::deleteCookie(cookie);
        }
        m_held.removeIf([&](const QNetworkCookie &held) {
            const QList<QNetworkCookie> sent = QNetworkCookieJar::cookiesForUrl(url);
            return held.name() == rawName && std::none_of(sent.begin(), sent.end(), [&](const QNetworkCookie &c) {
                       return c.hasSameIdentifier(held);
                   });
        });
    }
}

void CookieStore::keepStored(const QString &name, const QUrl &url)
{
    const QByteArray rawName = name.toUtf8();
    {
        const QMutexLocker locker(&m_lock);
        const QList<QNetworkCookie> sent = QNetworkCookieJar::cookiesForUrl(url);
        m_held.removeIf([&](const QNetworkCookie &held) {
            return held.name() == rawName && std::any_of(sent.begin(), sent.end(), [&](const QNetworkCookie &c) {
                       return c.hasSameIdentifier(held);
                   });
        });
    }
    if (!m_loaded) {
        std::erase_if(m_beforeLoad, [&](const Pending &pending) {
            return pending.held && pending.name == name && pending.url == url;
        });
        return;
    }
    writeIfChanged();
}

bool CookieStore::isHeld(const QNetworkCookie &cookie) const
{
    return std::any_of(m_held.begin(), m_held.end(), [&](const QNetworkCookie &held) {
        return held.hasSameIdentifier(cookie) && held.value() == cookie.value();
    });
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
    if (persistentForm() != m_submitted)
        scheduleSave();
    return changed;
}

bool CookieStore::validateCookie(const QNetworkCookie &cookie, const QUrl &url) const
{
    const QMutexLocker locker(&m_lock);
    return QNetworkCookieJar::validateCookie(cookie, url) && fits(cookie);
}

bool CookieStore::fits(const QNetworkCookie &cookie) const
{
    if (!cookie.isSessionCookie() && cookie.expirationDate() < QDateTime::currentDateTimeUtc())
        return true;
    qsizetype count = 1;
    qsizetype bytes = cookie.name().size() + cookie.value().size();
    for (const QNetworkCookie &kept : allCookies()) {
        if (kept.hasSameIdentifier(cookie))
            continue;
        ++count;
        bytes += kept.name().size() + kept.value().size();
    }
    return count <= kMaxCookies && bytes <= kMaxCookieBytes;
}

QByteArray CookieStore::persistentForm() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QByteArray contents;
    for (const QNetworkCookie &cookie : allCookies()) {
        if (isPersistent(cookie, now) && !isHeld(cookie))
            contents += cookie.toRawForm(QNetworkCookie::Full) + '\n';
    }
    return contents;
}

QCoro::Task<> CookieStore::load()
{
    QPointer<CookieStore> self(this);
    const SecretStore::Lookup item = co_await m_secrets.lookup(m_service, m_key);
    if (!self)
        co_return;
    {
        const QMutexLocker locker(&m_lock);
        if (item.status == SecretStore::Status::found) {
            m_submitted = item.data;
            merge(item.data);
        }
    }
    m_loaded = true;
    for (const Pending &pending : std::exchange(m_beforeLoad, {})) {
        if (pending.held)
            holdInMemory(pending.name, pending.url);
        else
            deleteCookie(pending.name, pending.url);
    }
    Q_EMIT loaded();
    // Without a secret store an older file stays where it is until one can take it.
    if (item.status != SecretStore::Status::unavailable)
        co_await migrateLegacyFile();
    if (self && persistentForm() != m_submitted)
        scheduleSave();
}

void CookieStore::merge(const QByteArray &stored)
{
    // What was set while the item was being read is newer than the item.
    const QList<QNetworkCookie> current = allCookies();
    for (const QNetworkCookie &cookie : parseLines(stored)) {
        const bool replaced = std::any_of(current.begin(), current.end(),
                                          [&](const QNetworkCookie &c) { return c.hasSameIdentifier(cookie); });
        if (!replaced && fits(cookie))
            insertCookie(cookie);
    }
}

QCoro::Task<> CookieStore::migrateLegacyFile()
{
    QPointer<CookieStore> self(this);
    const QString path = m_legacyFilePath;
    QFile file(path);
    if (path.isEmpty() || !file.exists())
        co_return;
    if (m_submitted.isEmpty() && file.open(QIODevice::ReadOnly)) {
        {
            const QMutexLocker locker(&m_lock);
            for (const QNetworkCookie &cookie : parseLines(file.readAll())) {
                const QList<QNetworkCookie> current = allCookies();
                if (std::none_of(current.begin(), current.end(),
                                 [&](const QNetworkCookie &c) { return c.hasSameIdentifier(cookie); })
                    && fits(cookie))
                    insertCookie(cookie);
            }
        }
        file.close();
        const bool stored = co_await flush();
        if (!self || !stored)
            co_return; // not stored: keep the file for the next launch
    }
    QFile::remove(path);
}

void CookieStore::scheduleSave()
{
    if (m_saveScheduled)
        return;
    m_saveScheduled = true;
    // On the GUI thread and not from inside the network stack's own call.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (saveScheduled() && m_loaded)
                writeIfChanged();
        },
        Qt::QueuedConnection);
}

bool CookieStore::saveScheduled() const
{
    const QMutexLocker locker(&m_lock);
    return m_saveScheduled;
}

QFuture<bool> CookieStore::writeIfChanged(bool report)
{
    QByteArray contents;
    {
        const QMutexLocker locker(&m_lock);
        m_saveScheduled = false;
        // The secret store already refused this run's cookies; they stay in memory.
        if (m_cannotRemember)
            return QtFuture::makeReadyFuture(false);
        contents = persistentForm();
        if (contents == m_submitted)
            return m_lastWrite;
        m_submitted = contents;
    }
    // The store runs its jobs in order: the last write asked for is what stays.
    QFuture<bool> written =
        (contents.isEmpty() ? m_secrets.remove(m_service, m_key) : m_secrets.write(m_service, m_key, contents))
            .then([](const SecretStore::Written &w) { return w.ok; });
    m_lastWrite = written;
    if (report)
        reportFailure(written);
    return written;
}

QCoro::Task<> CookieStore::reportFailure(QFuture<bool> written)
{
    QPointer<CookieStore> self(this);
    const bool ok = co_await written;
    if (self && !ok && !std::exchange(m_cannotRemember, true))
        Q_EMIT rememberingFailed();
}

QCoro::Task<bool> CookieStore::flush()
{
    QPointer<CookieStore> self(this);
    if (!m_loaded) {
        co_await qCoro(this, &CookieStore::loaded);
        if (!self)
            co_return false;
    }
    const bool stored = co_await writeIfChanged();
    if (!self)
        co_return false;
    if (!stored && !std::exchange(m_cannotRemember, true))
        Q_EMIT rememberingFailed();
    co_return stored && !m_cannotRemember;
}

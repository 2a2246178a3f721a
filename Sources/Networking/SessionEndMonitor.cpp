/*
 * Keeps, per origin, the session cookie the service last refused and compares it with the one the
 * jar holds now. refused() records and announces a cookie while it is still held; hasEnded() makes
 * the comparison afresh on each call, so a new sign-in needs no reset here.
 */
#include "Networking/SessionEndMonitor.h"

#include <QCoreApplication>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>

#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"

namespace {
QPointer<SessionEndMonitor> s_shared;
}

SessionEndMonitor *SessionEndMonitor::shared()
{
    // The pointer clears itself when the application object deletes the monitor, so a later call
    // never returns a dangling one.
    if (!s_shared)
        s_shared = new SessionEndMonitor(QCoreApplication::instance());
    return s_shared;
}

SessionEndMonitor::SessionEndMonitor(QObject *parent)
    : QObject(parent)
{}

QByteArray SessionEndMonitor::sessionOf(const QNetworkCookieJar *jar, const QUrl &url)
{
    if (!jar)
        return {};
    const QByteArray name = kSessionCookie.toLatin1();
    for (const QNetworkCookie &cookie : jar->cookiesForUrl(url)) {
        if (cookie.name() == name)
            return cookie.value();
    }
    return {};
}

QUrl SessionEndMonitor::originOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

void SessionEndMonitor::refused(const QUrl &url, const QByteArray &sent)
{
    // Another cookie is held now: the answer was about a session that is gone.
    if (sessionOf(NetworkSession::cookieStore(), url) != sent)
        return;
    const QUrl origin = originOf(url);
    // Looked up with constFind() because an empty cookie is a valid entry: an absent origin must
    // not pass for a refusal already reported without a cookie.
    const auto known = m_ended.constFind(origin);
    if (known != m_ended.cend() && *known == sent)
        return;
    m_ended.insert(origin, sent);
    Q_EMIT sessionEnded(origin);
}

bool SessionEndMonitor::hasEnded(const QUrl &url) const
{
    const QUrl origin = originOf(url);
    const auto known = m_ended.constFind(origin);
    if (known == m_ended.cend())
        return false;
    // A base URL may have no path at all; the session cookie is sent to every path.
    QUrl root = origin;
    root.setPath(QStringLiteral("/"));
    return *known == sessionOf(NetworkSession::cookieStore(), root);
}

#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkCookieJar;

// Hears when the service no longer knows the DJ's session (it restarted, the
// cookie expired or was revoked): every signed-in call answered 401 is reported
// here with the session cookie it carried. The session now held for that origin
// has ended when that is still the cookie the jar holds (or the jar still holds
// none, when none was sent: an expired cookie is not sent). An answer to a call
// sent with another cookie (one signed out since, or before a sign-in that came
// meanwhile) says nothing of the session held now, and a new cookie for the
// origin, the next sign-in, is a session that has not ended.
//
// Owner: shared() is the process's one, a child of the application object.
// Thread: GUI thread only, except sessionOf().
class SessionEndMonitor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionEndMonitor)

public:
    // The service's session cookie.
    static inline const QString kSessionCookie = QStringLiteral("qv_dj");

    static SessionEndMonitor *shared();

    // The value of the session cookie `jar` sends to `url`; empty without one.
    // Callable on any thread that may read the jar.
    static QByteArray sessionOf(const QNetworkCookieJar *jar, const QUrl &url);
    // Scheme, host and port of `url`: what a session cookie is kept for.
    static QUrl originOf(const QUrl &url);

    // A call to `url` that carried the session cookie `sent` (empty: none) was
    // answered 401.
    void refused(const QUrl &url, const QByteArray &sent);
    // Whether the service has said that it no longer knows the session the
    // process holds now for `url`'s origin.
    bool hasEnded(const QUrl &url) const;

Q_SIGNALS:
    // The session held for `origin` has ended; once per session.
    void sessionEnded(const QUrl &origin);

private:
    explicit SessionEndMonitor(QObject *parent);

    QHash<QUrl, QByteArray> m_ended; // origin -> the session cookie the service refused
};

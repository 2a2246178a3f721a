#pragma once

#include <functional>

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>

#include "Networking/JobQueue.h"

class CookieStore;

// The process-wide network access manager every service call goes through,
// with the cookie jar whose persistent cookies live in the secret store, in an
// item beside the account's.
//
// The manager lives on a thread of its own: sending, the reply's many small
// events and gathering its body cost the GUI thread nothing, which hands a
// request over and gets the whole reply back in one call (HTTPSupport). The
// cookie jar stays on the GUI thread and is shared under its lock. Both are
// created on first use from the GUI thread and go with the application object;
// the jar reads its stored cookies in the background, and requests handed over
// before that read ends are sent once it has (unless they carry no account:
// HTTPSupport::kWithoutStoredCookiesAttribute).
class NetworkSession final : public QNetworkAccessManager {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkSession)

public:
    // Call from the GUI thread; use the manager itself only on its own thread.
    static NetworkSession *shared();
    static CookieStore *cookieStore();
    // Where older versions kept the cookies; moved into the secret store once.
    static QString cookieFilePath();
    // The secret-store item of the cookies. Tests sharing one keyring give each
    // process an item of its own; set before the first use.
    static void setCookieItem(const QString &service, const QString &key);
    static QString cookieItemService();
    static QString cookieItemKey();

    // Drops the manager and its jar; the next call builds them again from the
    // stored cookies, as a new launch would. Exchanges still running end as cancelled.
    static void reset();

    // Runs `job` on the manager's thread; callable from any thread. Jobs handed
    // over close together wake that thread once. Jobs still waiting when the
    // manager goes are dropped.
    void enqueue(std::function<void()> job) { m_jobs.push(this, std::move(job)); }
    // The same, without waiting for the stored cookies: for calls that carry
    // no account, and for aborting an exchange.
    void enqueueNow(std::function<void()> job) { JobQueue::pushNow(this, std::move(job)); }

Q_SIGNALS:
    // Every request handed over to the manager's thread, as it will be sent
    // (tests read its settings). Emitted on the GUI thread at the hand-over.
    void requestStarted(const QNetworkRequest &request, const QByteArray &verb);

private:
    explicit NetworkSession(CookieStore *cookies);

    JobQueue m_jobs;
};

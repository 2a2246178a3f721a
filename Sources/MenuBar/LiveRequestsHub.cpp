/*
 * Keeps one feed per event token for the account being followed and tells listeners when the
 * account or the feeds change. Event lists come in through updateSessions, which reuses, creates
 * and drops feeds, while an open console can add a feed of its own and push its payloads into it.
 * The set of open console tokens ties the two paths together: it holds a feed in place even when
 * the list no longer names its event. Lists are taken in only once an account is set.
 */
#include "MenuBar/LiveRequestsHub.h"

#include <QCoreApplication>
#include <QPointer>

#include "Auth/AccountStore.h"
#include "MenuBar/LiveEventFeed.h"

namespace {
// Clears itself when the application object deletes the hub, so the static never dangles.
QPointer<LiveRequestsHub> s_shared;
}

LiveRequestsHub *LiveRequestsHub::shared()
{
    if (!s_shared)
        s_shared = new LiveRequestsHub(QCoreApplication::instance());
    return s_shared;
}

LiveRequestsHub::LiveRequestsHub(QObject *parent) : QObject(parent)
{
    m_poll.setInterval(kPollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &LiveRequestsHub::poll);
}

LiveEventFeed *LiveRequestsHub::feed(const QString &token) const
{
    for (LiveEventFeed *feed : m_feeds) {
        if (feed->token() == token)
            return feed;
    }
    return nullptr;
}

int LiveRequestsHub::waitingRequestCount() const
{
    // Counted from the feeds' payloads once they poll.
    return 0;
}

void LiveRequestsHub::start()
{
    if (!m_account) {
        if (const std::optional<AccountSession> stored = AccountStore::shared().load()) {
            signIn(*stored);
            return;
        }
    }
    ensurePolling();
}

void LiveRequestsHub::signIn(const AccountSession &account)
{
    // The old feeds go before the new account is announced, so accountChanged listeners do not
    // meet them. When anything else in the session differs, the feeds stay and accountChanged is
    // still emitted.
    if (!m_account || m_account->accountKey != account.accountKey || m_account->baseURL != account.baseURL)
        dropAllFeeds();
    setAccount(account);
    ensurePolling();
}

void LiveRequestsHub::signOut()
{
    setAccount(std::nullopt);
    dropAllFeeds();
    m_lastSessionsFetch.reset();
    m_hasLoadedSessions = false;
}

void LiveRequestsHub::updateSessions(const QList<SessionSummary> &sessions)
{
    if (!m_account)
        return;
    m_lastSessionsFetch = QDateTime::currentDateTimeUtc();
    m_hasLoadedSessions = true;

    QList<LiveEventFeed *> kept;
    for (const SessionSummary &session : sessions) {
        if (!session.isLive())
            continue;
        // The same token listed twice yields one feed, set up from the first entry.
        bool known = false;
        for (LiveEventFeed *feed : std::as_const(kept))
            known = known || feed->token() == session.consoleToken;
        if (known)
            continue;
        LiveEventFeed *feed = this->feed(session.consoleToken);
        if (feed)
            feed->setSession(session);
        else
            feed = new LiveEventFeed(session, this);
        kept.append(feed);
    }
    for (LiveEventFeed *feed : std::as_const(m_feeds)) {
        if (kept.contains(feed))
            continue;
        if (m_openConsoles.contains(feed->token()))
            kept.append(feed);
        else
            feed->deleteLater();
    }
    m_feeds = kept;
    Q_EMIT feedsChanged();
}

void LiveRequestsHub::consoleOpened(const PairedSession &paired, YouTubeAudioEngine *audioEngine,
                                    const std::optional<ConsolePayload> &payload,
                                    std::function<QCoro::Task<>()> refresh)
{
    // Marked open before feedsChanged goes out, so a listener that answers with updateSessions
    // cannot drop the feed in use below.
    m_openConsoles.insert(paired.token);
    LiveEventFeed *target = feed(paired.token);
    if (!target) {
        target = new LiveEventFeed(paired.token, paired.eventName, this);
        m_feeds.append(target);
        Q_EMIT feedsChanged();
    }
    target->attach(audioEngine, std::move(refresh));
    if (payload)
        target->applyPayload(*payload);
}

void LiveRequestsHub::consoleUpdated(const QString &token, const ConsolePayload &payload)
{
    LiveEventFeed *target = feed(token);
    if (target && target->isAttached())
        target->applyPayload(payload);
}

void LiveRequestsHub::consoleClosed(const QString &token)
{
    // With the token gone from the set, the feed stays only until an updateSessions call whose
    // list lacks this event as live.
    m_openConsoles.remove(token);
    if (LiveEventFeed *target = feed(token); target && target->isAttached())
        target->detach();
    // Posted: the list is reloaded from the event loop, after the console is gone.
    QMetaObject::invokeMethod(this, &LiveRequestsHub::sessionsRefreshRequested, Qt::QueuedConnection);
}

void LiveRequestsHub::setAccount(const std::optional<AccountSession> &account)
{
    if (account == m_account)
        return;
    m_account = account;
    Q_EMIT accountChanged();
}

void LiveRequestsHub::dropAllFeeds()
{
    if (m_feeds.isEmpty())
        return;
    // Deleted from the event loop, so a call that began inside a feed can still return through it.
    for (LiveEventFeed *feed : std::as_const(m_feeds))
        feed->deleteLater();
    m_feeds.clear();
    Q_EMIT feedsChanged();
}

void LiveRequestsHub::ensurePolling()
{
    // Starting an active QTimer restarts its interval, so repeated sign-ins would keep pushing the
    // next tick back.
    if (!m_poll.isActive())
        m_poll.start();
}

void LiveRequestsHub::poll()
{
    // The event list and each feed's state are fetched here once feeds poll;
    // without an account there is nothing to fetch.
}

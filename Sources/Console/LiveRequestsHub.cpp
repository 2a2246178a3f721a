#include "Console/LiveRequestsHub.h"

#include <utility>

#include <QCoreApplication>
#include <QPointer>

#include "Audio/YouTubeAudioEngine.h"
#include "Auth/AccountStore.h"
#include "Console/ConsoleSettingsWriter.h"
#include "Networking/AccountClient.h"
#include "Networking/SessionEndMonitor.h"
#include "Platform/ApplicationActivity.h"

namespace {
QPointer<LiveRequestsHub> s_shared;
}

LiveRequestsHub::Dependencies LiveRequestsHub::Dependencies::system()
{
    return {AppClock::system(), ApplicationActivity::shared(), []() -> QCoro::Task<std::optional<AccountSession>> {
                // What this process already knows of the store saves a keyring read.
                if (const std::optional<std::optional<AccountSession>> &known = AccountStore::shared().known())
                    co_return *known;
                co_return co_await AccountStore::shared().load();
            }};
}

LiveRequestsHub *LiveRequestsHub::shared()
{
    if (!s_shared)
        s_shared = new LiveRequestsHub(Dependencies::system(), QCoreApplication::instance());
    return s_shared;
}

LiveRequestsHub::LiveRequestsHub(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    if (!m_deps.clock)
        m_deps.clock = AppClock::system();
    connect(SessionEndMonitor::shared(), &SessionEndMonitor::sessionEnded, this, &LiveRequestsHub::sessionEnded);
}

LiveRequestsHub::~LiveRequestsHub()
{
    m_shuttingDown = true;
    m_alarm.reset();
    // The loop sees the flag and ends; its frame goes with m_pollTask.
    m_sleeper.resume();
    for (LiveEventFeed *feed : std::as_const(m_events))
        feed->drop();
}

void LiveRequestsHub::setAccount(const std::optional<AccountSession> &account)
{
    if (account == m_account)
        return;
    m_account = account;
    if (m_account && m_waitingForAccount) {
        const quint64 number = m_pauseNumber;
        QMetaObject::invokeMethod(
            this, [this, number] { wakeLoop(number); }, Qt::QueuedConnection);
    }
    Q_EMIT accountChanged();
}

LiveEventFeed *LiveRequestsHub::feed(const QString &token) const
{
    for (LiveEventFeed *feed : m_events) {
        if (feed->token() == token)
            return feed;
    }
    return nullptr;
}

QList<LiveRequest> LiveRequestsHub::requests() const
{
    QList<LiveRequest> requests;
    for (LiveEventFeed *feed : m_events) {
        for (const QueueCard &card : feed->requests())
            requests.append(LiveRequest{card, feed, feed->token()});
    }
    return requests;
}

int LiveRequestsHub::requestCount() const
{
    qsizetype count = 0;
    for (const LiveEventFeed *feed : m_events)
        count += feed->requests().size();
    return int(count);
}

std::optional<qint64> LiveRequestsHub::sessionsAgeMs() const
{
    if (!m_sessionsFetchedAtMs)
        return std::nullopt;
    return m_deps.clock->elapsedMs() - *m_sessionsFetchedAtMs;
}

bool LiveRequestsHub::listOlderThan(qint64 ms) const
{
    const std::optional<qint64> age = sessionsAgeMs();
    return !age || *age > ms;
}

void LiveRequestsHub::setStoredAccount(const std::optional<AccountSession> &account)
{
    m_storedAccountKnown = true;
    if (!m_account && !(account && sessionHasEnded(*account)))
        setAccount(account);
}

void LiveRequestsHub::start()
{
    // Not read again when the caller has just read it.
    const bool storedAccountKnown = std::exchange(m_storedAccountKnown, false);
    if (!m_account && !storedAccountKnown && m_deps.loadAccount)
        adoptStoredAccount();
    if (m_pollTask)
        return;
    m_pollTask.emplace(pollLoop());
}

QCoro::Task<> LiveRequestsHub::adoptStoredAccount()
{
    QPointer<LiveRequestsHub> self(this);
    const std::optional<AccountSession> stored = co_await m_deps.loadAccount();
    // A sign-in meanwhile wins; a sign-out meanwhile makes the store answer nothing.
    if (self && !m_account && !(stored && sessionHasEnded(*stored)))
        setAccount(stored);
}

bool LiveRequestsHub::sessionHasEnded(const AccountSession &account)
{
    return SessionEndMonitor::shared()->hasEnded(account.baseURL);
}

void LiveRequestsHub::sessionEnded(const QUrl &origin)
{
    if (!m_account || SessionEndMonitor::originOf(m_account->baseURL) != origin)
        return;
    // Every call with that session would be refused: nothing is polled with it.
    setAccount(std::nullopt);
    removeAllEvents();
}

void LiveRequestsHub::signIn(const AccountSession &account)
{
    // Shown again, a home of that account asks again; only a new sign-in helps.
    if (sessionHasEnded(account))
        return;
    if (!m_account || m_account->accountKey != account.accountKey || m_account->baseURL != account.baseURL)
        removeAllEvents();
    setAccount(account);
    start();
}

QCoro::Task<> LiveRequestsHub::pollLoop()
{
    QPointer<LiveRequestsHub> self(this);
    // The first cycle waits for the caller's turn to end: a home that signs in
    // and loads its list in one go has its own request sent first.
    co_await pause(Until::nextTurn);
    while (!m_shuttingDown) {
        if (m_account) {
            if (listOlderThan(kListMaxAgeMs)) {
                co_await refreshSessions();
                if (!self || m_shuttingDown)
                    co_return;
            }
            dropExpiredEvents();
            co_await pollDetached();
            if (!self || m_shuttingDown)
                co_return;
        }
        if (!m_account) {
            // Signed out nothing is fetched, so nothing needs to wake.
            co_await pause(Until::account);
        } else {
            const bool active = m_deps.activity && m_deps.activity->isActive();
            co_await pause(Until::alarm, (m_isMenuOpen || active) ? kPauseActiveMs : kPauseIdleMs);
        }
    }
}

QCoro::Task<> LiveRequestsHub::pollDetached()
{
    QPointer<LiveRequestsHub> self(this);
    QList<QPointer<LiveEventFeed>> snapshot;
    for (LiveEventFeed *feed : std::as_const(m_events))
        snapshot.append(feed);
    for (const QPointer<LiveEventFeed> &feed : std::as_const(snapshot)) {
        // The account may have gone meanwhile (a sign-out, or its session ended).
        if (!self || m_shuttingDown || !m_account)
            co_return;
        if (!feed || feed->isConsoleAttached())
            continue;
        const qint64 now = m_deps.clock->elapsedMs();
        if (const auto polled = m_polledAtMs.constFind(feed->token());
            polled != m_polledAtMs.cend() && now - *polled < kMinPollGapMs)
            continue;
        m_polledAtMs.insert(feed->token(), now);
        co_await feed->poll();
    }
}

Suspension<> LiveRequestsHub::pause(Until until, qint64 ms)
{
    return Suspension<>([this] { return m_shuttingDown; },
                        [this, until, ms](WaitingCoroutine loop) {
                            m_sleeper = std::move(loop);
                            const quint64 number = ++m_pauseNumber;
                            m_waitingForAccount = until == Until::account;
                            if (until == Until::nextTurn) {
                                QMetaObject::invokeMethod(
                                    this, [this, number] { wakeLoop(number); }, Qt::QueuedConnection);
                            } else if (until == Until::alarm) {
                                // Posted: the loop must not run inside the alarm that it replaces.
                                QPointer<LiveRequestsHub> target(this);
                                m_alarm = m_deps.clock->schedule(ms, [target, number] {
                                    if (target)
                                        QMetaObject::invokeMethod(
                                            target, [target, number] { target->wakeLoop(number); },
                                            Qt::QueuedConnection);
                                });
                            }
                        });
}

void LiveRequestsHub::wakeLoop(quint64 pause)
{
    if (pause != m_pauseNumber || !m_sleeper.isWaiting())
        return;
    m_waitingForAccount = false;
    m_alarm.reset();
    m_sleeper.resume();
}

QCoro::Task<> LiveRequestsHub::refreshSessions()
{
    if (!m_account)
        co_return;
    QPointer<LiveRequestsHub> self(this);
    const AccountSession account = *m_account;
    const quint64 generation = ++m_startedListGeneration;
    const AccountClient client(account.baseURL);
    ServiceResult<QList<SessionSummary>> sessions = co_await client.fetchSessions();
    if (!self || !sessions || self->m_account != account || generation <= self->m_appliedListGeneration)
        co_return;
    self->m_appliedListGeneration = generation;
    self->applySessions(sessions.value());
}

void LiveRequestsHub::updateSessions(const QList<SessionSummary> &sessions)
{
    if (!m_account)
        return;
    // A list handed over now is newer than any fetch still in flight.
    m_appliedListGeneration = ++m_startedListGeneration;
    applySessions(sessions);
}

void LiveRequestsHub::applySessions(const QList<SessionSummary> &sessions)
{
    if (!m_account)
        return;
    m_sessionsFetchedAtMs = m_deps.clock->elapsedMs();
    const QDateTime now = m_deps.clock->now();
    QList<LiveEventFeed *> next;
    QSet<QString> tokens;
    for (const SessionSummary &session : sessions) {
        const std::optional<QDateTime> expiry = session.expiresDate();
        if (!expiry || *expiry <= now)
            continue;
        // A token listed twice: the first entry wins.
        if (tokens.contains(session.consoleToken))
            continue;
        tokens.insert(session.consoleToken);
        if (next.size() >= kMaxFollowedEvents)
            continue;
        if (LiveEventFeed *known = feed(session.consoleToken)) {
            known->update(session);
            next.append(known);
        } else {
            LiveEventFeed *made = adopt(new LiveEventFeed(m_account->baseURL, session));
            attachOpenConsole(made);
            next.append(made);
        }
    }
    for (LiveEventFeed *feed : std::as_const(m_events)) {
        if (feed->isConsoleAttached() && !next.contains(feed)) {
            next.append(feed);
            tokens.insert(feed->token());
        }
    }
    setEvents(std::move(next));
    // The list is the account's whole list: what is not live in it has ended or gone.
    ConsoleSettingsWriter::removeEventsExcept(tokens);
}

void LiveRequestsHub::dropExpiredEvents()
{
    const QDateTime now = m_deps.clock->now();
    QList<LiveEventFeed *> kept;
    bool dropped = false;
    for (LiveEventFeed *feed : std::as_const(m_events)) {
        const bool expired = feed->expiresAt() && *feed->expiresAt() <= now && !feed->isConsoleAttached();
        dropped = dropped || expired;
        if (!expired)
            kept.append(feed);
    }
    if (dropped)
        setEvents(std::move(kept));
}

void LiveRequestsHub::removeAllEvents()
{
    m_sessionsFetchedAtMs.reset();
    setEvents({});
}

void LiveRequestsHub::setEvents(QList<LiveEventFeed *> events)
{
    if (events == m_events)
        return;
    const QList<LiveEventFeed *> previous = std::exchange(m_events, std::move(events));
    for (auto it = m_polledAtMs.begin(); it != m_polledAtMs.end();) {
        if (feed(it.key()))
            ++it;
        else
            it = m_polledAtMs.erase(it);
    }
    for (LiveEventFeed *feed : previous) {
        if (m_events.contains(feed))
            continue;
        feed->drop();
        disconnect(feed, nullptr, this, nullptr);
        // Rows hold feeds weakly; a row's drop already under way posts without it.
        feed->deleteLater();
    }
    Q_EMIT eventsChanged();
    Q_EMIT requestsChanged();
}

LiveEventFeed *LiveRequestsHub::adopt(LiveEventFeed *feed)
{
    feed->setParent(this);
    connect(feed, &LiveEventFeed::requestsChanged, this, &LiveRequestsHub::requestsChanged);
    return feed;
}

const LiveRequestsHub::OpenConsole *LiveRequestsHub::followedConsole(const QString &token) const
{
    const auto open = m_openConsoles.constFind(token);
    if (open == m_openConsoles.cend())
        return nullptr;
    for (auto it = open->crbegin(); it != open->crend(); ++it) {
        if (it->engine)
            return &*it;
    }
    return nullptr;
}

void LiveRequestsHub::attachOpenConsole(LiveEventFeed *feed) const
{
    // Two owners of one event's requests would prepare, and retry, each download twice.
    if (const OpenConsole *open = followedConsole(feed->token()))
        feed->attachConsole(open->engine, std::nullopt, open->refresh);
}

void LiveRequestsHub::consoleOpened(const PairedSession &paired, YouTubeAudioEngine *audioEngine,
                                    const std::optional<ConsolePayload> &payload, LiveEventFeed::RefreshAction refresh)
{
    QList<OpenConsole> &open = m_openConsoles[paired.token];
    // The same console opened again is one console, now the last opened.
    open.removeIf(
        [audioEngine](const OpenConsole &console) { return !console.engine || console.engine == audioEngine; });
    open.append(OpenConsole{audioEngine, refresh});
    LiveEventFeed *target = feed(paired.token);
    if (!target) {
        target = adopt(new LiveEventFeed(paired));
        QList<LiveEventFeed *> next = m_events;
        next.append(target);
        setEvents(std::move(next));
    }
    target->attachConsole(audioEngine, payload, std::move(refresh));
}

void LiveRequestsHub::consoleUpdated(const QString &token, const ConsolePayload &payload,
                                     const QList<QueueCard> *requestCards)
{
    LiveEventFeed *target = feed(token);
    if (target && target->isConsoleAttached())
        target->applyConsoleState(payload, requestCards);
}

void LiveRequestsHub::consoleClosed(const QString &token, YouTubeAudioEngine *audioEngine)
{
    const auto open = m_openConsoles.find(token);
    if (open == m_openConsoles.end())
        return;
    const qsizetype removed = open->removeIf(
        [audioEngine](const OpenConsole &console) { return !console.engine || console.engine == audioEngine; });
    if (removed == 0)
        return;
    LiveEventFeed *target = feed(token);
    // Another window still shows a console of the event: it keeps the event, and
    // the feed follows it when it followed the one that closed.
    if (!open->isEmpty()) {
        const OpenConsole &still = open->constLast();
        if (target && target->isConsoleAttached() && target->audioEngine() != still.engine)
            target->attachConsole(still.engine, std::nullopt, still.refresh);
        return;
    }
    m_openConsoles.erase(open);
    if (target)
        target->detachConsole();
    // An event that ended while its console was open leaves the menu at once.
    refreshSessions();
    QMetaObject::invokeMethod(this, &LiveRequestsHub::sessionsRefreshRequested, Qt::QueuedConnection);
}

void LiveRequestsHub::menuDidOpen()
{
    m_isMenuOpen = true;
    menuOpened();
}

void LiveRequestsHub::menuDidClose()
{
    m_isMenuOpen = false;
}

QCoro::Task<> LiveRequestsHub::menuOpened()
{
    QPointer<LiveRequestsHub> self(this);
    if (listOlderThan(kListMaxAgeOnOpenMs)) {
        co_await refreshSessions();
        if (!self)
            co_return;
    }
    co_await pollDetached();
}

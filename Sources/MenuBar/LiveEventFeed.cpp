/*
 * Follows one event's requests and publishes those still waiting. States come from fetch(),
 * started by poll(), or from a console through applyConsoleState(); both end in apply(), which
 * rebuilds the waiting cards, and recomputeRequests() then leaves out the tracks marked as
 * dropped. While a console is attached the feed borrows its engine and poll() fetches nothing.
 * Generation numbers keep a slow fetch from overwriting a newer state.
 */
#include "MenuBar/LiveEventFeed.h"

#include "Audio/YouTubeAudioEngine.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/RequestNotificationService.h"

QString LiveEventFeed::defaultName() { return tr("Live event"); }

LiveEventFeed::LiveEventFeed(const QUrl &baseURL, const SessionSummary &session, QObject *parent)
    : QObject(parent)
    , m_token(session.consoleToken)
    , m_name(session.eventName)
    , m_client(baseURL, session.consoleToken)
    , m_expiresAt(session.expiresDate())
{
    startOwnParts();
}

LiveEventFeed::LiveEventFeed(const PairedSession &paired, QObject *parent)
    : QObject(parent)
    , m_token(paired.token)
    , m_name(paired.eventName.value_or(defaultName()))
    , m_client(paired.baseURL, paired.token)
{
    startOwnParts();
}

LiveEventFeed::~LiveEventFeed()
{
    // Whoever drops a feed stops its observer; this covers a feed that simply goes.
    stopObserver();
}

YouTubeAudioEngine *LiveEventFeed::audioEngine() const { return m_engine.data(); }

bool LiveEventFeed::hasConsoleRefresh() const { return m_attached && m_consoleRefresh && m_consoleGuard; }

void LiveEventFeed::update(const SessionSummary &session)
{
    if (m_name != session.eventName) {
        m_name = session.eventName;
        Q_EMIT nameChanged();
    }
    m_expiresAt = session.expiresDate();
}

void LiveEventFeed::attachConsole(YouTubeAudioEngine *engine, const std::optional<ConsolePayload> &payload,
                                  RefreshAction refresh)
{
    stopObserver();
    const bool wasAttached = std::exchange(m_attached, true);
    // The switch comes before the feed's own engine is deleted, so direct listeners to
    // audioEngineChanged() move to the new engine while the old one still exists.
    setAudioEngine(engine);
    delete std::exchange(m_ownEngine, nullptr);
    m_consoleRefresh = std::move(refresh);
    m_consoleGuard = engine;
    if (!wasAttached)
        Q_EMIT isConsoleAttachedChanged();
    if (payload)
        applyConsoleState(*payload);
}

void LiveEventFeed::detachConsole()
{
    if (!m_attached)
        return;
    m_attached = false;
    m_consoleRefresh = nullptr;
    m_consoleGuard = nullptr;
    // A dropped feed gets no new engine or observer, even when its console closes later.
    if (!m_dropped)
        startOwnParts();
    Q_EMIT isConsoleAttachedChanged();
}

void LiveEventFeed::applyConsoleState(const ConsolePayload &payload)
{
    // Takes a new number and marks it as applied at once, which outdates each fetch already
    // running: if fetch 3 is under way, this state becomes 4 and the result of 3 is discarded.
    m_appliedGeneration = ++m_startedGeneration;
    apply(payload);
}

QCoro::Task<> LiveEventFeed::poll()
{
    if (m_attached)
        return []() -> QCoro::Task<> { co_return; }();
    return fetch(QPointer<LiveEventFeed>(this), m_client, ++m_startedGeneration);
}

// Holds the feed weakly and the client by value, so the coroutine can outlive the feed. After each
// co_await the feed must be tested again before use.
QCoro::Task<> LiveEventFeed::fetch(QPointer<LiveEventFeed> feed, CratewiseClient client, quint64 generation)
{
    ServiceResult<ConsolePayload> state = co_await client.fetchState();
    // The feed may have changed during the wait: a result is ignored if the fetch failed, the feed
    // is gone, a console took over, the observer was stopped, or a newer state was applied.
    if (!state || !feed || feed->m_attached || !feed->m_observer || generation <= feed->m_appliedGeneration)
        co_return;
    feed->m_appliedGeneration = generation;
    feed->apply(state.value());
    // The observer stores its counts on every state it sees; requests it has
    // seen already would announce nothing, so they are not handed over again.
    if (std::exchange(feed->m_observerIsCurrent, true))
        co_return;
    ConsoleRequestObserver *observer = feed->m_observer;
    observer->establishBaseline(feed->m_payload, feed->audioEngine());
    observer->observe(*feed->m_payload, feed->audioEngine());
}

QCoro::Task<> LiveEventFeed::markDropped(const QueueCard &card)
{
    return markDropped(QPointer<LiveEventFeed>(this), m_client, card);
}

QCoro::Task<> LiveEventFeed::markDropped(QPointer<LiveEventFeed> feed, CratewiseClient client, QueueCard card)
{
    // The card disappears before the service answers; a failed call below puts it back.
    if (feed && !feed->m_droppedTrackKeys.contains(card.trackKey)) {
        QSet<QString> keys = feed->m_droppedTrackKeys;
        keys.insert(card.trackKey);
        feed->setDroppedTrackKeys(std::move(keys));
    }
    const ServiceBodyResult played = co_await client.markPlayed(card.trackKey);
    if (!feed)
        co_return;
    if (!played) {
        // Reads the set afresh, because other cards may have been dropped or pruned during the
        // wait.
        QSet<QString> keys = feed->m_droppedTrackKeys;
        keys.remove(card.trackKey);
        feed->setDroppedTrackKeys(std::move(keys));
        co_return;
    }
    if (feed->hasConsoleRefresh()) {
        // A copy: the console may close while its fetch runs.
        const RefreshAction refresh = feed->m_consoleRefresh;
        co_await refresh();
    } else {
        co_await feed->poll();
    }
}

// Without an observer, fetch() discards results that arrive late, and m_dropped stops
// detachConsole() from starting new parts.
void LiveEventFeed::drop()
{
    m_dropped = true;
    stopObserver();
}

void LiveEventFeed::apply(const ConsolePayload &payload)
{
    if (m_payload != payload) {
        // Only the requests matter to the observer; a new sync time alone does not.
        if (!m_payload || m_payload->queue != payload.queue || m_payload->pending != payload.pending)
            m_observerIsCurrent = false;
        m_payload = payload;
        m_waitingCards.clear();
        for (const QueueCard &card : payload.requestCards()) {
            if (card.state == QueueCard::State::pending || card.state == QueueCard::State::approved)
                m_waitingCards.append(card);
        }
        Q_EMIT payloadChanged();
        // Needs m_waitingCards rebuilt first, since it filters that list.
        recomputeRequests();
    }
    if (m_droppedTrackKeys.isEmpty())
        return;
    QSet<QString> waiting;
    for (const QueueCard &card : std::as_const(m_waitingCards))
        waiting.insert(card.trackKey);
    // Forgets dropped keys that are no longer waiting, so a track requested again later shows up:
    // dropped {a, b} with waiting {b, c} leaves {b}.
    setDroppedTrackKeys(m_droppedTrackKeys & waiting);
}

void LiveEventFeed::setAudioEngine(YouTubeAudioEngine *engine)
{
    if (m_engine == engine)
        return;
    m_engine = engine;
    Q_EMIT audioEngineChanged();
}

void LiveEventFeed::setDroppedTrackKeys(QSet<QString> keys)
{
    if (keys == m_droppedTrackKeys)
        return;
    m_droppedTrackKeys = std::move(keys);
    recomputeRequests();
}

// Call this only with no observer running, as m_observer is overwritten here, not stopped. The
// previous engine goes last, after listeners have heard of the new one. Clearing
// m_observerIsCurrent makes the next fetched state reach the new observer.
void LiveEventFeed::startOwnParts()
{
    YouTubeAudioEngine *previous = m_ownEngine;
    m_ownEngine = new YouTubeAudioEngine(this);
    setAudioEngine(m_ownEngine);
    delete previous;
    m_observer = new ConsoleRequestObserver(m_token, RequestNotificationService::shared(), this);
    m_observerIsCurrent = false;
}

// Harmless to repeat: attaching, dropping and destruction may each call it, and the pointer is
// null after the first.
void LiveEventFeed::stopObserver()
{
    if (!m_observer)
        return;
    m_observer->stop();
    delete std::exchange(m_observer, nullptr);
}

void LiveEventFeed::recomputeRequests()
{
    QList<QueueCard> requests;
    requests.reserve(m_waitingCards.size());
    for (const QueueCard &card : std::as_const(m_waitingCards)) {
        if (!m_droppedTrackKeys.contains(card.trackKey))
            requests.append(card);
    }
    // Keeps the payload's order and signals only a real difference, so pruning keys of cards
    // already gone stays silent.
    if (requests == m_requests)
        return;
    m_requests = std::move(requests);
    Q_EMIT requestsChanged();
}

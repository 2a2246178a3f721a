#include "Console/LiveEventFeed.h"

#include <QHash>

#include "Audio/YouTubeAudioEngine.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/RequestNotificationService.h"

namespace {

// The pending and approved cards of a state's requestCards(), in their order.
QList<QueueCard> waitingCardsOf(const QList<QueueCard> &requestCards)
{
    QList<QueueCard> waiting;
    for (const QueueCard &card : requestCards) {
        if (card.state == QueueCard::State::pending || card.state == QueueCard::State::approved)
            waiting.append(card);
    }
    return waiting;
}

// Cards equal to a stored one take the stored one's shared text, so replacing
// the stored lists later frees little more than the lists.
void shareEqualCards(QList<QueueCard> &fresh, const QList<QueueCard> &stored)
{
    QHash<QString, qsizetype> index;
    index.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i)
        index.insert(stored[i].trackKey, i);
    for (QueueCard &card : fresh) {
        const auto found = index.constFind(card.trackKey);
        if (found != index.cend() && stored[*found] == card)
            card = stored[*found];
    }
}

QList<QueueCard> changedMergedCards(const ConsolePayload &before, const ConsolePayload &after)
{
    const QList<QueueCard> previous = ConsoleRequestObserver::mergedCards(before);
    QHash<QString, qint64> counts;
    counts.reserve(previous.size());
    for (const QueueCard &card : previous)
        counts.insert(card.trackKey, card.requests);
    QList<QueueCard> changed;
    for (const QueueCard &card : ConsoleRequestObserver::mergedCards(after)) {
        const auto found = counts.constFind(card.trackKey);
        if (found == counts.cend() || *found != card.requests)
            changed.append(card);
    }
    return changed;
}

} // namespace

// What a fetch works out where its reply is decoded, against the state that
// was stored when it started (and that state's version).
struct LiveEventFeed::PreparedState {
    ConsolePayload payload;
    quint64 baseVersion = 0;
    bool samePayload = false;
    bool sameRequests = false;     // queue and pending as stored
    QList<QueueCard> waitingCards; // set when the requests differ
    // With a stored state whose requests differ: the merged cards that are new
    // or whose count moved.
    std::optional<QList<QueueCard>> changedCards;

    static PreparedState make(const std::optional<ConsolePayload> &base, quint64 baseVersion, ConsolePayload payload)
    {
        PreparedState prepared;
        prepared.baseVersion = baseVersion;
        if (base) {
            prepared.sameRequests = base->queue == payload.queue && base->pending == payload.pending;
            prepared.samePayload = prepared.sameRequests && *base == payload;
            // Equal lists are shared with the stored ones: the decoded copies are
            // freed here, not on the GUI thread when the stored state is replaced.
            if (prepared.sameRequests) {
                payload.queue = base->queue;
                payload.pending = base->pending;
            } else {
                shareEqualCards(payload.queue, base->queue);
                shareEqualCards(payload.pending, base->pending);
            }
            if (base->tallies == payload.tallies)
                payload.tallies = base->tallies;
        }
        if (!prepared.sameRequests) {
            prepared.waitingCards = waitingCardsOf(payload.requestCards());
            if (base)
                prepared.changedCards = changedMergedCards(*base, payload);
        }
        prepared.payload = std::move(payload);
        return prepared;
    }
};

QString LiveEventFeed::defaultName()
{
    return tr("Live event");
}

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

YouTubeAudioEngine *LiveEventFeed::audioEngine() const
{
    return m_engine.data();
}

bool LiveEventFeed::hasConsoleRefresh() const
{
    return m_attached && m_consoleRefresh && m_consoleGuard;
}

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
    if (engine && m_engine && m_engine != engine)
        engine->adoptStatuses(*m_engine);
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
    if (!m_dropped)
        startOwnParts();
    Q_EMIT isConsoleAttachedChanged();
}

void LiveEventFeed::applyConsoleState(const ConsolePayload &payload, const QList<QueueCard> *requestCards)
{
    m_appliedGeneration = ++m_startedGeneration;
    apply(payload, requestCards);
}

QCoro::Task<> LiveEventFeed::poll()
{
    if (m_attached)
        return []() -> QCoro::Task<> { co_return; }();
    return fetch(QPointer<LiveEventFeed>(this), m_client, ++m_startedGeneration);
}

QCoro::Task<> LiveEventFeed::fetch(QPointer<LiveEventFeed> feed, CratewiseClient client, quint64 generation)
{
    if (!feed)
        co_return;
    // The reply is compared with the state stored now, on the thread that decodes it.
    auto prepare = [base = feed->m_payload, version = feed->m_payloadVersion](ConsolePayload payload) {
        return PreparedState::make(base, version, std::move(payload));
    };
    ServiceResult<PreparedState> state = co_await client.fetchState<PreparedState>(std::move(prepare));
    if (!state || !feed || feed->m_attached || !feed->m_observer || generation <= feed->m_appliedGeneration)
        co_return;
    feed->m_appliedGeneration = generation;
    PreparedState prepared = std::move(state).value();
    const bool observerWasCurrent = feed->m_observerIsCurrent;
    std::optional<QList<QueueCard>> changedCards;
    if (feed->applyPrepared(prepared)) {
        if (observerWasCurrent)
            changedCards = std::move(prepared.changedCards);
    } else {
        feed->apply(prepared.payload);
    }
    // The observer stores its counts on every state it sees; requests it has
    // seen already would announce nothing, so they are not handed over again.
    if (std::exchange(feed->m_observerIsCurrent, true))
        co_return;
    feed->observeCurrent(changedCards);
}

void LiveEventFeed::observeCurrent(const std::optional<QList<QueueCard>> &changedCards)
{
    // New requests first, so that they take the next free download slot ahead
    // of the silent preparation of the rest.
    if (!changedCards) {
        m_observer->observe(*m_payload, audioEngine());
    } else {
        // The observer saw the previous requests, so only a card that is new or
        // whose count moved can have grown past what it recorded.
        ConsolePayload changed;
        changed.pending = *changedCards;
        m_observer->observe(changed, audioEngine());
    }
    // After its first state the baseline step does nothing but read the whole list.
    if (!std::exchange(m_observerHasBaseline, true))
        m_observer->establishBaseline(m_payload, audioEngine());
}

QCoro::Task<> LiveEventFeed::markDropped(const QueueCard &card)
{
    return markDropped(QPointer<LiveEventFeed>(this), m_client, card);
}

QCoro::Task<> LiveEventFeed::markDropped(QPointer<LiveEventFeed> feed, CratewiseClient client, QueueCard card)
{
    if (feed && !feed->m_droppedTrackKeys.contains(card.trackKey)) {
        QSet<QString> keys = feed->m_droppedTrackKeys;
        keys.insert(card.trackKey);
        feed->setDroppedTrackKeys(std::move(keys));
    }
    const ServiceBodyResult played = co_await client.markPlayed(card.serviceKey());
    if (!feed)
        co_return;
    if (!played) {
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

void LiveEventFeed::drop()
{
    m_dropped = true;
    stopObserver();
}

void LiveEventFeed::apply(const ConsolePayload &payload, const QList<QueueCard> *requestCards)
{
    if (m_payload != payload) {
        // Only the requests matter to the observer; a new sync time alone does not.
        if (!m_payload || m_payload->queue != payload.queue || m_payload->pending != payload.pending)
            m_observerIsCurrent = false;
        m_payload = payload;
        ++m_payloadVersion;
        m_waitingCards = waitingCardsOf(requestCards ? *requestCards : payload.requestCards());
        Q_EMIT payloadChanged();
        recomputeRequests();
    }
    pruneDroppedTrackKeys();
}

bool LiveEventFeed::applyPrepared(PreparedState &prepared)
{
    if (prepared.baseVersion != m_payloadVersion)
        return false;
    if (!prepared.samePayload) {
        if (!prepared.sameRequests)
            m_observerIsCurrent = false;
        m_payload = std::move(prepared.payload);
        ++m_payloadVersion;
        Q_EMIT payloadChanged();
        // Requests as stored leave the waiting cards, and so the rows, as they are.
        if (!prepared.sameRequests) {
            m_waitingCards = std::move(prepared.waitingCards);
            recomputeRequests();
        }
    }
    pruneDroppedTrackKeys();
    return true;
}

void LiveEventFeed::pruneDroppedTrackKeys()
{
    if (m_droppedTrackKeys.isEmpty())
        return;
    QSet<QString> waiting;
    for (const QueueCard &card : std::as_const(m_waitingCards))
        waiting.insert(card.trackKey);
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

void LiveEventFeed::startOwnParts()
{
    YouTubeAudioEngine *previous = m_ownEngine;
    m_ownEngine = new YouTubeAudioEngine(this);
    if (m_engine)
        m_ownEngine->adoptStatuses(*m_engine); // the console's, when it is still there
    setAudioEngine(m_ownEngine);
    delete previous;
    m_observer = new ConsoleRequestObserver(m_token, RequestNotificationService::shared(), this);
    m_observerIsCurrent = false;
    m_observerHasBaseline = false;
}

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
    if (requests == m_requests)
        return;
    m_requests = std::move(requests);
    Q_EMIT requestsChanged();
}

#include "Console/ConsoleRequestObserver.h"

#include <vector>

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "Audio/YouTubeAudioEngine.h"
#include "Console/AudioReadyLedger.h"
#include "Console/ConsoleSettingsKey.h"
#include "Console/ConsoleSettingsWriter.h"
#include "Console/RequestNotificationService.h"
#include "Models/JsonDecoder.h"

ConsoleRequestObserver::ConsoleRequestObserver(QString sessionToken, RequestNotificationService *notifications,
                                               QObject *parent)
    : QObject(parent)
    , m_sessionToken(std::move(sessionToken))
    , m_notifications(notifications)
    , m_ledger(AudioReadyLedger::of(m_sessionToken))
    , m_startTimer(new QTimer(this))
{
    m_startTimer->setSingleShot(true);
    m_startTimer->setInterval(0);
    connect(m_startTimer, &QTimer::timeout, this, &ConsoleRequestObserver::startWaiting);
    const std::optional<QHash<QString, qint64>> counts = loadCounts(m_sessionToken);
    m_hasBaseline = counts.has_value();
    m_requestCounts = counts.value_or(QHash<QString, qint64>());
}

ConsoleRequestObserver::~ConsoleRequestObserver() = default;

QList<QueueCard> ConsoleRequestObserver::mergedCards(const ConsolePayload &payload)
{
    // Each key's place is where it first occurs; a place stays empty while
    // its key has no card that may be taken.
    QList<QueueCard> places;
    std::vector<bool> taken;
    QHash<QString, qsizetype> placeOf;
    const qsizetype count = payload.pending.size() + payload.queue.size();
    places.reserve(count);
    taken.reserve(size_t(count));
    placeOf.reserve(count);
    auto take = [&](const QueueCard &card) {
        const auto found = placeOf.constFind(card.trackKey);
        if (found == placeOf.cend()) {
            placeOf.insert(card.trackKey, places.size());
            places.append(card);
            taken.push_back(card.requests >= 0);
            return;
        }
        const size_t place = size_t(*found);
        if (taken[place] ? card.requests >= places[*found].requests : card.requests >= 0) {
            places[*found] = card;
            taken[place] = true;
        }
    };
    for (const QueueCard &card : payload.pending)
        take(card);
    for (const QueueCard &card : payload.queue)
        take(card);

    QList<QueueCard> merged;
    merged.reserve(places.size());
    for (qsizetype i = 0; i < places.size(); ++i) {
        if (taken[size_t(i)])
            merged.append(std::move(places[i]));
    }
    return merged;
}

void ConsoleRequestObserver::establishBaseline(const std::optional<ConsolePayload> &payload, YouTubeAudioEngine *engine)
{
    if (!payload)
        return;
    const QList<QueueCard> cards = mergedCards(*payload);
    if (!m_hasBaseline) {
        m_requestCounts.clear();
        m_requestCounts.reserve(cards.size());
        for (const QueueCard &card : cards)
            m_requestCounts.insert(card.trackKey, card.requests);
        m_hasBaseline = true;
        persist();
    }
    // Not only the first state: a console's first state is its stored one, and
    // a request that came while it was closed is only in the fresh one.
    reserveForPreparations(cards.size() - m_preparedTrackKeys.size());
    for (const QueueCard &card : cards) {
        if (!m_preparedTrackKeys.contains(card.trackKey))
            prepareIfNeeded(card, engine, false);
    }
}

void ConsoleRequestObserver::observe(const ConsolePayload &payload, YouTubeAudioEngine *engine)
{
    if (!m_hasBaseline) {
        establishBaseline(payload, engine);
        return;
    }
    QList<QueueCard> grownCards;
    QStringList grownKeys;
    for (const QueueCard &card : mergedCards(payload)) {
        const auto recorded = m_requestCounts.constFind(card.trackKey);
        const bool grown = recorded == m_requestCounts.cend() ? card.requests > 0 : *recorded < card.requests;
        if (!grown)
            continue;
        grownCards.append(card);
        grownKeys.append(card.trackKey);
    }
    // Room for a burst at once, rather than growing step by step through it.
    m_requestCounts.reserve(m_requestCounts.size() + grownCards.size());
    for (const QueueCard &card : std::as_const(grownCards))
        m_requestCounts.insert(card.trackKey, card.requests);
    m_ledger->owe(grownKeys);
    reserveForPreparations(grownCards.size());
    for (const QueueCard &card : std::as_const(grownCards))
        prepareIfNeeded(card, engine, true);
    // One state's announcements go together, so that a burst is told in a few.
    if (!grownCards.isEmpty())
        m_notifications->postNewRequests(grownCards, m_sessionToken);
    persist();
}

void ConsoleRequestObserver::reserveForPreparations(qsizetype more)
{
    if (more <= 0)
        return;
    m_preparedTrackKeys.reserve(m_preparedTrackKeys.size() + more);
    m_preparationTasks.reserve(m_preparationTasks.size() + more);
}

void ConsoleRequestObserver::stop()
{
    m_ledger->flush();
    m_urgentStarts.clear();
    m_otherStarts.clear();
    m_startTimer->stop();
    m_preparationTasks.clear();
    m_urgentTrackKeys.clear();
    m_preparedTrackKeys.clear();
    m_cards.clear();
    disconnect(m_readiness);
    m_followedEngine = nullptr;
}

void ConsoleRequestObserver::follow(YouTubeAudioEngine *engine)
{
    if (!engine || engine == m_followedEngine)
        return;
    disconnect(m_readiness);
    m_followedEngine = engine;
    // Queued: the engine reports a track ready before it starts the track's
    // copy in Downloads, which the announcement waits for.
    m_readiness = connect(engine, &YouTubeAudioEngine::preparationStatusChanged, this,
                          &ConsoleRequestObserver::audioBecameReady, Qt::QueuedConnection);
}

void ConsoleRequestObserver::audioBecameReady(const QString &videoID)
{
    YouTubeAudioEngine *engine = m_followedEngine;
    if (!engine || engine->preparationStatuses().value(videoID).kind != AudioPreparationStatus::Kind::Ready)
        return;
    // Made ready by a preparation of someone else's (a Retry, a preview): an
    // owed track is told now, not at the next hand-over.
    const QStringList owed = m_ledger->owedTrackKeys();
    for (const QString &key : owed) {
        const auto card = m_cards.constFind(key);
        if (card == m_cards.cend() || m_preparationTasks.contains(key)
            || engine->preparationStatus(*card).kind != AudioPreparationStatus::Kind::Ready) {
            continue;
        }
        startPreparation(*card, engine);
    }
}

void ConsoleRequestObserver::prepareIfNeeded(const QueueCard &card, YouTubeAudioEngine *engine, bool notifyWhenReady)
{
    if (engine) {
        m_cards.insert(card.trackKey, card);
        follow(engine);
    }
    if (m_preparationTasks.contains(card.trackKey)) {
        if (notifyWhenReady) {
            // Its download may not have been asked for yet (the cache is still
            // being looked at): it is asked for urgently then.
            m_urgentTrackKeys.insert(card.trackKey);
            if (engine)
                engine->prioritize(card);
        }
        return;
    }
    if (!engine)
        return;
    // A failure handed over from the event's previous owner waits for Retry or
    // for a guest asking again; it is not run again unasked.
    if (!notifyWhenReady && engine->preparationStatus(card).kind == AudioPreparationStatus::Kind::Failed) {
        m_preparedTrackKeys.insert(card.trackKey);
        return;
    }
    if (notifyWhenReady)
        m_urgentTrackKeys.insert(card.trackKey);
    startPreparation(card, engine);
}

void ConsoleRequestObserver::startPreparation(const QueueCard &card, YouTubeAudioEngine *engine)
{
    m_preparedTrackKeys.insert(card.trackKey);
    const quint64 task = ++m_lastTask;
    m_preparationTasks.insert(card.trackKey, task);
    // A turn's first batch starts at once, the rest on later turns.
    if (!m_startTimer->isActive() && m_startsThisTurn < kStartsPerTurn) {
        if (m_startsThisTurn++ == 0)
            QMetaObject::invokeMethod(
                this, [this] { m_startsThisTurn = 0; }, Qt::QueuedConnection);
        runPreparation(card, engine, task);
        return;
    }
    (m_urgentTrackKeys.contains(card.trackKey) ? m_urgentStarts : m_otherStarts).push_back(Start{card, engine, task});
    if (!m_startTimer->isActive())
        m_startTimer->start();
}

void ConsoleRequestObserver::startWaiting()
{
    for (qsizetype started = 0; started < kStartsPerTurn; ++started) {
        std::deque<Start> &starts = m_urgentStarts.empty() ? m_otherStarts : m_urgentStarts;
        if (starts.empty())
            return;
        Start next = std::move(starts.front());
        starts.pop_front();
        if (m_preparationTasks.value(next.card.trackKey) != next.task)
            continue; // dropped meanwhile
        if (!next.engine) {
            endPreparation(next.card.trackKey, next.task);
            continue;
        }
        runPreparation(next.card, next.engine, next.task);
    }
    if (!m_urgentStarts.empty() || !m_otherStarts.empty())
        m_startTimer->start();
}

bool ConsoleRequestObserver::isCurrent(const QString &trackKey, quint64 task) const
{
    // stop() dropped it, or a newer preparation of the track took over.
    return m_preparationTasks.value(trackKey) == task;
}

QCoro::Task<> ConsoleRequestObserver::runPreparation(QueueCard card, YouTubeAudioEngine *engine, quint64 task)
{
    QPointer<ConsoleRequestObserver> self(this);
    QPointer<YouTubeAudioEngine> audio(engine);

    std::optional<QString> file = co_await audio->cachedAudioURL(card);
    if (!self || !isCurrent(card.trackKey, task))
        co_return;
    if (!file) {
        if (!audio) {
            endPreparation(card.trackKey, task);
            co_return;
        }
        const bool urgent =
            m_urgentTrackKeys.contains(card.trackKey) && m_preparationTasks.value(card.trackKey) == task;
        AudioResult<QString> prepared = co_await audio->prepare(card, urgent);
        if (!self)
            co_return;
        // Failed or dropped by stop(): nothing is announced; the engine shows a failure itself.
        if (!prepared || !isCurrent(card.trackKey, task)) {
            endPreparation(card.trackKey, task);
            co_return;
        }
        file = std::move(prepared).value();
    }

    bool isInDownloads = false;
    if (audio) {
        const std::optional<QString> copy = co_await audio->downloadsCopyURL(card);
        if (!self || !isCurrent(card.trackKey, task))
            co_return;
        isInDownloads = copy.has_value();
    }
    markReady(card, *file, isInDownloads);
    endPreparation(card.trackKey, task);
}

void ConsoleRequestObserver::endPreparation(const QString &trackKey, quint64 task)
{
    // A task dropped by stop() may end after a new one for the same track began.
    if (m_preparationTasks.value(trackKey) == task) {
        m_preparationTasks.remove(trackKey);
        m_urgentTrackKeys.remove(trackKey);
    }
}

void ConsoleRequestObserver::markReady(const QueueCard &card, const QString &file, bool isInDownloads)
{
    m_readyAudioURLs.insert(card.trackKey, file);
    // Owed by the event, whichever of its observers announced the request.
    const bool announce = m_ledger->settle(card.trackKey);
    Q_EMIT readyAudioURLsChanged(card.trackKey);
    if (announce)
        m_notifications->postAudioReady(card, isInDownloads, m_sessionToken);
}

void ConsoleRequestObserver::persist() const
{
    // Encoded and written on the settings writer's thread, from copies of the
    // implicitly shared records: a count change costs the GUI thread no file write.
    ConsoleSettingsWriter::write(ConsoleSettingsKey::make(kCountsKeyPrefix, m_sessionToken),
                                 [counts = m_requestCounts] {
                                     QJsonObject object;
                                     for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                                         object.insert(it.key(), it.value());
                                     return QVariant(QJsonDocument(object).toJson(QJsonDocument::Compact));
                                 });
}

std::optional<QHash<QString, qint64>> ConsoleRequestObserver::loadCounts(const QString &sessionToken)
{
    const QVariant stored = ConsoleSettingsWriter::read(ConsoleSettingsKey::make(kCountsKeyPrefix, sessionToken));
    if (!stored.isValid())
        return std::nullopt;
    const DecodeResult<QJsonValue> json = JsonDecoding::parseDocument(stored.toByteArray());
    if (!json || !json->isObject())
        return std::nullopt;
    const QJsonObject object = json->toObject();
    QHash<QString, qint64> counts;
    counts.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // A count is a whole number; anything else makes the record unreadable.
        const QCborValue number = QCborValue::fromJsonValue(it.value());
        if (!it.value().isDouble() || !number.isInteger())
            return std::nullopt;
        counts.insert(it.key(), number.toInteger());
    }
    return counts;
}

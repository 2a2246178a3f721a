/*
 * Keeps one event's state current by polling the service, and turns each difference into change
 * signals. A turn runs from pollTurn() through fetch(), applyPayload() and setPayload(), then
 * starts the timer for the next. Actions, activation and waking fetch as well, so replies can
 * overlap: every fetch takes a number from m_fetchesStarted, and those numbers decide which
 * replies may still change anything. Coroutines can outlive the model, so they check a QPointer
 * after waiting before they touch a member.
 */
#include "Console/ConsoleViewModel.h"

#include <algorithm>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>

#include "Console/ConsoleSettingsKey.h"
#include "Console/ConsoleSettingsWriter.h"
#include "Models/JsonDecoder.h"
#include "Platform/ApplicationActivity.h"
#include "Platform/SleepMonitor.h"

namespace {

// A fetched state and its requests in the console's order.
struct FetchedState {
    ConsolePayload payload;
    QList<QueueCard> requestCards;
};

} // namespace

ConsoleViewModel::Environment ConsoleViewModel::Environment::system()
{
    return {AppClock::system(), ApplicationActivity::shared(), SleepMonitor::shared()};
}

ConsoleViewModel::ConsoleViewModel(CratewiseClient client, QObject *parent)
    : ConsoleViewModel(std::move(client), Environment::system(), parent)
{}

ConsoleViewModel::ConsoleViewModel(CratewiseClient client, Environment environment, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_environment(std::move(environment))
{
    // The clock is required and gets a default. The activity and sleep monitors may stay null:
    // without the first, polling uses the inactive interval; without the second, nothing reacts to
    // waking.
    if (!m_environment.clock)
        m_environment.clock = AppClock::system();
    // Gives the console something to show before the first reply. The last success stays unset, so
    // this state counts neither as synced nor as stale.
    m_payload = loadCachedPayload(m_client.token());
    if (m_payload)
        m_requestCards = m_payload->requestCards();

    // m_loop is read when the timer fires, so the turn belongs to the loop running at that time.
    m_pollTimer = m_environment.clock->createTimer([this] { pollTurn(m_loop); });
    m_staleTimer = m_environment.clock->createTimer([this] { updateStaleness(); });
    if (m_environment.activity)
        connect(m_environment.activity, &ApplicationActivity::becameActive, this, &ConsoleViewModel::fetchIfRunning);
    if (m_environment.sleep)
        connect(m_environment.sleep, &SleepMonitor::resumed, this, [this] {
            // Checked before fetching, so an old state is marked at once and not after the reply.
            updateStaleness();
            fetchIfRunning();
        });
}

ConsoleViewModel::~ConsoleViewModel() = default;

void ConsoleViewModel::setFetchError(std::optional<QString> message)
{
    m_fetchError = std::move(message);
    updateErrorMessage();
}

void ConsoleViewModel::setActionError(std::optional<QString> message)
{
    m_actionError = std::move(message);
    updateErrorMessage();
}

void ConsoleViewModel::updateErrorMessage()
{
    // A refused action outranks a failed poll: with both set, the refusal is shown, and the poll's
    // message appears once the refusal is cleared.
    const std::optional<QString> &message = m_actionError ? m_actionError : m_fetchError;
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void ConsoleViewModel::setDesiredRunning(bool desired)
{
    if (desired == m_desiredRunning)
        return;
    m_desiredRunning = desired;
    Q_EMIT desiredRunningChanged();
}

// The wish to run is recorded even when polling is already under way; a second call starts no
// second loop. The first fetch goes out at once, without waiting for the timer.
void ConsoleViewModel::start()
{
    setDesiredRunning(true);
    if (m_polling)
        return;
    m_polling = true;
    ++m_loop;
    m_staleTimer->start(kStaleCheckIntervalMs, true);
    pollTurn(m_loop);
}

// Does not cancel a fetch in flight: its reply is still applied, but its turn sets no new timer.
// m_desiredRunning is left alone, so fetchIfRunning() can still fetch afterwards.
void ConsoleViewModel::stopPolling()
{
    if (!m_polling)
        return;
    m_polling = false;
    ++m_loop;
    m_pollTimer->stop();
    m_staleTimer->stop();
}

QCoro::Task<> ConsoleViewModel::pollTurn(quint64 loop)
{
    QPointer<ConsoleViewModel> self(this);
    co_await fetchOnce();
    // Polling again is not proof enough. If start() gives loop 1 and a stop and new start lead to
    // loop 3 while the first fetch waits, that turn sees 1 against 3 and leaves the timer to the
    // new loop.
    if (!self || !m_polling || loop != m_loop)
        co_return;
    // The state now decides the next wait; a wait already running keeps its length.
    const bool active = m_environment.activity && m_environment.activity->isActive();
    m_pollTimer->start(active ? kPollIntervalActiveMs : kPollIntervalInactiveMs, false);
}

QCoro::Task<> ConsoleViewModel::fetchOnce()
{
    return fetch(m_client, ++m_fetchesStarted);
}

// Takes the client by value, so the call keeps its own copy if the model goes meanwhile. Say
// fetches 5 and 6 overlap. If 6 fails first and 5 then succeeds, 5 is applied and the error
// cleared. If 6 succeeds first, a failure of 5 is ignored.
QCoro::Task<> ConsoleViewModel::fetch(CratewiseClient client, quint64 generation)
{
    QPointer<ConsoleViewModel> self(this);
    // The requests are sorted where the reply is decoded, off this thread for a long one.
    ServiceResult<FetchedState> result = co_await client.fetchState<FetchedState>([](ConsolePayload payload) {
        FetchedState fetched;
        // Must come before the payload is moved from on the next line.
        fetched.requestCards = payload.requestCards();
        fetched.payload = std::move(payload);
        return fetched;
    });
    if (!self)
        co_return;
    if (result.ok()) {
        // A newer failure does not outdate a success: the state it brings is still
        // the newest one known, and the service did answer.
        if (generation > m_appliedSuccessGeneration) {
            m_appliedSuccessGeneration = generation;
            // The maximum keeps this from falling back, as from 6 to 5 when an older success
            // follows a newer failure.
            m_appliedGeneration = std::max(m_appliedGeneration, generation);
            FetchedState fetched = std::move(result).value();
            applyPayload(std::move(fetched.payload), std::move(fetched.requestCards));
        }
    } else if (generation > m_appliedGeneration) {
        m_appliedGeneration = generation;
        // A poll failing after the refusal was told is newer than it.
        if (generation > m_refusalFetch)
            m_actionError.reset();
        // m_actionError was reset directly, without its setter, so that both changes reach the
        // listeners as one.
        setFetchError(result.errorDescription());
    }
    // Runs for outdated replies and failures too; with no success coming in, this is where a
    // failure can turn the state stale.
    updateStaleness();
    Q_EMIT fetchCompleted();
}

QCoro::Task<bool> ConsoleViewModel::finishAction(QCoro::Task<ServiceBodyResult> call)
{
    // The DJ acting again: the last refusal is no longer the news.
    setActionError(std::nullopt);
    return finish(std::move(call), ++m_actionsStarted);
}

// Fetches after a refusal as well as a success, so the console shows what the service really
// holds. The returned value tells of the action alone, not of that fetch.
QCoro::Task<bool> ConsoleViewModel::finish(QCoro::Task<ServiceBodyResult> call, quint64 action)
{
    QPointer<ConsoleViewModel> self(this);
    const ServiceBodyResult result = co_await std::move(call);
    if (!self)
        co_return result.ok();
    // A refusal answering after a newer action began is outdated by it.
    if (!result.ok() && action == m_actionsStarted) {
        // The number the fetch below will take. With 7 started this is 8: if fetch 8 fails the
        // refusal stays, and if 9 fails it gives way. A successful fetch does not clear it.
        m_refusalFetch = m_fetchesStarted + 1;
        setActionError(result.errorDescription());
    }
    co_await fetchOnce();
    co_return result.ok();
}

// Takes a fetch number of its own, which outdates everything under way: with fetch 7 in flight
// this state becomes 8, and neither a success nor a failure of 7 is applied any more.
void ConsoleViewModel::applyState(ConsolePayload payload)
{
    m_appliedGeneration = m_appliedSuccessGeneration = ++m_fetchesStarted;
    applyPayload(std::move(payload));
    updateStaleness();
}

// An unchanged payload causes no payload signals and no cache write, but it still renews the time
// of the last success and clears the fetch error.
void ConsoleViewModel::applyPayload(ConsolePayload payload, std::optional<QList<QueueCard>> requestCards)
{
    if (!m_payload || *m_payload != payload)
        setPayload(std::move(payload), std::move(requestCards));
    setLastSuccess();
    setFetchError(std::nullopt);
}

void ConsoleViewModel::setPayload(ConsolePayload payload, std::optional<QList<QueueCard>> requestCards)
{
    // The comparisons need the old payload, so they come before it is replaced. A first payload
    // counts as a change in everything. If just the mode differs, the cards are kept and
    // requestsChanged is not sent.
    const bool requests = !m_payload || m_payload->queue != payload.queue || m_payload->pending != payload.pending;
    const bool mode = !m_payload || m_payload->mode != payload.mode;
    const bool joins = !m_payload || m_payload->joins != payload.joins;
    m_payload = std::move(payload);
    if (requests)
        m_requestCards = requestCards ? std::move(*requestCards) : m_payload->requestCards();
    cachePayload(*m_payload, m_client.token());
    // Sent once payload and cards are both in place, so a listener reading either sees the new
    // state.
    Q_EMIT payloadChanged();
    if (requests)
        Q_EMIT requestsChanged();
    if (mode)
        Q_EMIT modeChanged();
    if (joins)
        Q_EMIT joinsChanged();
}

void ConsoleViewModel::setLastSuccess()
{
    // Staleness is measured by elapsed time and the label by the clock's date, so setting the
    // computer's clock does not make a state stale.
    m_lastSuccessElapsedMs = m_environment.clock->elapsedMs();
    const QDateTime now = m_environment.clock->now();
    if (m_lastSuccessAt == now)
        return;
    m_lastSuccessAt = now;
    Q_EMIT lastSuccessAtChanged();
}

void ConsoleViewModel::updateStaleness()
{
    // Without any success there is nothing to be stale. An age of exactly kStaleAfterMs still
    // counts as fresh.
    const bool stale =
        m_lastSuccessElapsedMs && m_environment.clock->elapsedMs() - *m_lastSuccessElapsedMs > kStaleAfterMs;
    if (stale == m_isStale)
        return;
    m_isStale = stale;
    Q_EMIT isStaleChanged();
}

void ConsoleViewModel::fetchIfRunning()
{
    // An extra fetch beside the poll rhythm; the running timer is not restarted.
    if (m_desiredRunning)
        fetchOnce();
}

// Missing, unreadable or undecodable data all give no payload, and the model then waits for its
// first fetch. The read lets earlier writes finish first, so a state cached just before is found.
std::optional<ConsolePayload> ConsoleViewModel::loadCachedPayload(const QString &token)
{
    const QVariant stored = ConsoleSettingsWriter::read(ConsoleSettingsKey::make(kCacheKeyPrefix, token));
    if (!stored.isValid())
        return std::nullopt;
    const DecodeResult<QJsonValue> json = JsonDecoding::parseDocument(stored.toByteArray());
    if (!json)
        return std::nullopt;
    DecodeResult<ConsolePayload> payload = ConsolePayload::decode(json.value());
    if (!payload)
        return std::nullopt;
    return std::move(payload).value();
}

void ConsoleViewModel::cachePayload(const ConsolePayload &payload, const QString &token)
{
    // The payload's lists and texts are implicitly shared: the copy is cheap and
    // safe to read on the writer's thread, where it is encoded too.
    ConsoleSettingsWriter::write(ConsoleSettingsKey::make(kCacheKeyPrefix, token), [payload] {
        // Compact JSON keeps the record small against the writer's limit of 1 MiB; a larger one is
        // removed, and the next start finds no cached state.
        return QVariant(QJsonDocument(payload.encode()).toJson(QJsonDocument::Compact));
    });
}

void ConsoleViewModel::waitForCacheWrites()
{
    ConsoleSettingsWriter::waitForWrites();
}

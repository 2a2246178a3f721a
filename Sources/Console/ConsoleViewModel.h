#pragma once

#include <memory>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include "Console/ConsoleSettingsKey.h"
#include "Foundation/AppClock.h"
#include "Models/ConsoleModels.h"
#include "Networking/CratewiseClient.h"
#include "Networking/ServiceResult.h"

class ApplicationActivity;
class SleepMonitor;

// The live state of one event while its console is open: fetches the event's
// state at once and then every 5 s while the application is active (12 s
// otherwise), keeps the last good state in memory and in the settings (so a
// reopened console shows it before the first reply), marks the state stale
// when more than 15 s have passed since the last success on the boot clock,
// and holds the text of the last failure: a refused control action's text
// stays (polls succeeding meanwhile do not clear it) until the next action
// starts or succeeds; otherwise the last fetch failure's, until a fetch succeeds. The application becoming active or
// the machine waking from suspend fetches once more while the console runs.
//
// Fetches may overlap (poll loop, activation, wake-up, controls, the tray hub).
// A success is applied unless a success of a fetch started after it already
// was, so a late old reply never brings back an old queue; a newer failure does
// not hold it back (the sync time moves and the failure text goes). A failure
// is applied only when no fetch started after it has applied its reply, so a
// late old failure never brings back its text.
//
// The stored payload changes on every reply that differs (the service stamps
// syncedAt on each), but requestsChanged, modeChanged and joinsChanged fire only
// when what they name differs, so a reply that just moves syncedAt rebuilds nothing.
//
// Owner: the console's live road (LiveEventRoad), one model per open console. Thread: GUI thread only.
// Cancellation: stopPolling() stops the loop and the staleness ticks at once; a
// fetch in flight still completes and applies its result; one that completes
// after the model is gone changes nothing.
class ConsoleViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsoleViewModel)
    Q_PROPERTY(std::optional<ConsolePayload> payload READ payload NOTIFY payloadChanged)
    Q_PROPERTY(std::optional<QDateTime> lastSuccessAt READ lastSuccessAt NOTIFY lastSuccessAtChanged)
    Q_PROPERTY(bool isStale READ isStale NOTIFY isStaleChanged)
    Q_PROPERTY(std::optional<QString> errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool desiredRunning READ desiredRunning WRITE setDesiredRunning NOTIFY desiredRunningChanged)

public:
    static constexpr int kPollIntervalActiveMs = 5000;
    static constexpr int kPollIntervalInactiveMs = 12000;
    static constexpr qint64 kStaleAfterMs = 15000;
    static constexpr int kStaleCheckIntervalMs = 1000;
    static inline const QString kCacheKeyPrefix = ConsoleSettingsKey::kPayloadPrefix;

    // What the model reads the time and the application's state from.
    struct Environment {
        std::shared_ptr<AppClock> clock;
        ApplicationActivity *activity = nullptr; // none: never active
        SleepMonitor *sleep = nullptr;           // none: no wake-up fetch

        // The system clock, ApplicationActivity::shared(), SleepMonitor::shared().
        static Environment system();
    };

    explicit ConsoleViewModel(CratewiseClient client, QObject *parent = nullptr);
    ConsoleViewModel(CratewiseClient client, Environment environment, QObject *parent = nullptr);
    ~ConsoleViewModel() override;

    const CratewiseClient &client() const { return m_client; }
    const std::optional<ConsolePayload> &payload() const { return m_payload; }
    // The payload's requests in the console's one order, kept with the payload.
    const QList<QueueCard> &requestCards() const { return m_requestCards; }
    const std::optional<QDateTime> &lastSuccessAt() const { return m_lastSuccessAt; }
    bool isStale() const { return m_isStale; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool desiredRunning() const { return m_desiredRunning; }
    void setDesiredRunning(bool desired);
    bool isPolling() const { return m_polling; }

    // Sets desiredRunning and starts the poll loop and the staleness ticks,
    // unless they already run.
    void start();
    // Ends the poll loop and the staleness ticks; desiredRunning stays as it is.
    void stopPolling();
    // One fetch of the event's state; never fails (a failure becomes errorMessage).
    QCoro::Task<> fetchOnce();
    // What a console control does after calling the service: the previous
    // action's refusal goes at once; the call's failure text becomes errorMessage
    // unless an action started after it, then the state is fetched again. Nothing
    // of the payload changes before that fetch. True when the service took it.
    QCoro::Task<bool> finishAction(QCoro::Task<ServiceBodyResult> call);
    // Takes a state of this event that arrived by another way as the newest
    // successful fetch: fetches in flight will not replace it.
    void applyState(ConsolePayload payload);

    // The cache record of a console token. Writing returns at once; the record is
    // written in the background, in order, and reading waits for what is queued.
    // A state whose record would exceed ConsoleSettingsWriter::kMaxRecordBytes is
    // not kept (nor is the older one), and such a record is never read.
    static std::optional<ConsolePayload> loadCachedPayload(const QString &token);
    static void cachePayload(const ConsolePayload &payload, const QString &token);
    static void waitForCacheWrites();

Q_SIGNALS:
    void payloadChanged();
    // The payload's queue or pending cards differ from before.
    void requestsChanged();
    void modeChanged();
    void joinsChanged();
    void lastSuccessAtChanged();
    void isStaleChanged();
    void errorMessageChanged();
    void desiredRunningChanged();
    // A fetch has ended and its result was applied or, being outdated, dropped.
    void fetchCompleted();

private:
    QCoro::Task<> fetch(CratewiseClient client, quint64 generation);
    QCoro::Task<> pollTurn(quint64 loop);
    QCoro::Task<bool> finish(QCoro::Task<ServiceBodyResult> call, quint64 action);
    // `requestCards`, when given, is the payload's requestCards().
    void applyPayload(ConsolePayload payload, std::optional<QList<QueueCard>> requestCards = std::nullopt);
    void setPayload(ConsolePayload payload, std::optional<QList<QueueCard>> requestCards);
    void setLastSuccess();
    void setFetchError(std::optional<QString> message);
    void setActionError(std::optional<QString> message);
    void updateErrorMessage();
    void updateStaleness();
    void fetchIfRunning();

    const CratewiseClient m_client;
    Environment m_environment;
    std::optional<ConsolePayload> m_payload;
    QList<QueueCard> m_requestCards;
    std::optional<QDateTime> m_lastSuccessAt;
    std::optional<qint64> m_lastSuccessElapsedMs;
    bool m_isStale = false;
    std::optional<QString> m_errorMessage; // the newer of the action's refusal and the fetch's failure
    std::optional<QString> m_fetchError;
    std::optional<QString> m_actionError;
    quint64 m_refusalFetch = 0; // the fetch that follows the refusal; a later one's failure is newer news
    quint64 m_actionsStarted = 0;
    bool m_desiredRunning = false;
    bool m_polling = false;
    quint64 m_loop = 0;                     // the current poll loop; a new one on each start
    quint64 m_fetchesStarted = 0;           // generation of the newest fetch
    quint64 m_appliedGeneration = 0;        // the newest fetch whose reply was applied
    quint64 m_appliedSuccessGeneration = 0; // the newest one whose success was
    std::unique_ptr<AppClock::Timer> m_pollTimer;
    std::unique_ptr<AppClock::Timer> m_staleTimer;
};

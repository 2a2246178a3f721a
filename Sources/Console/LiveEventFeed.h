#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "Models/AccountModels.h"
#include "Models/ConsoleModels.h"
#include "Networking/CratewiseClient.h"
#include "Pairing/PairedSession.h"

class ConsoleRequestObserver;
class YouTubeAudioEngine;

// One live event that the hub follows. Detached, the feed polls the event's
// state, owns an engine and a request observer of its own, and feeds every
// state it applies to that observer. Attached to an open console window, it
// shows the console's engine, takes the console's states and refresh action,
// and runs no observer. It also yields the event's waiting requests, hiding a
// request at once when the DJ dragged its audio away.
//
// A state reply is applied only when no fetch started after it (and no console
// state handed over since) has been applied already, so replies that arrive out
// of order never bring back what a newer state removed.
//
// Owner: LiveRequestsHub; menu rows hold it weakly. Thread: GUI thread only.
// Cancellation: nothing in flight is aborted; a reply that comes back to a
// destroyed, dropped or attached feed is discarded. The console's engine and
// refresh action are borrowed weakly: the console may go first. Destroying the
// feed stops its observer.
class LiveEventFeed final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveEventFeed)

public:
    using RefreshAction = std::function<QCoro::Task<>()>;

    static QString defaultName();

    // A detached feed of an event from the DJ's list, with a new idle engine and
    // an observer that goes on from the counts stored for its token.
    LiveEventFeed(const QUrl &baseURL, const SessionSummary &session, QObject *parent = nullptr);
    // A detached feed of an event known only from an open console; it never expires.
    explicit LiveEventFeed(const PairedSession &paired, QObject *parent = nullptr);
    ~LiveEventFeed() override;

    const QString &token() const { return m_token; }
    const QString &name() const { return m_name; }
    const std::optional<ConsolePayload> &payload() const { return m_payload; }
    // The feed's own engine, or the attached console's (none once that is gone).
    YouTubeAudioEngine *audioEngine() const;
    bool isConsoleAttached() const { return m_attached; }
    bool isAttached() const { return m_attached; }
    const QSet<QString> &droppedTrackKeys() const { return m_droppedTrackKeys; }
    const CratewiseClient &client() const { return m_client; }
    const std::optional<QDateTime> &expiresAt() const { return m_expiresAt; }
    ConsoleRequestObserver *requestObserver() const { return m_observer; }
    bool hasConsoleRefresh() const;

    // The waiting (pending or approved) cards in request order, without the
    // ones hidden after a drag.
    const QList<QueueCard> &requests() const { return m_requests; }

    // A newer summary of the same event: its name and expiry.
    void update(const SessionSummary &session);
    // A console window opened for the event: drops the feed's own observer and
    // engine and follows the console. A given state is applied.
    void attachConsole(YouTubeAudioEngine *engine, const std::optional<ConsolePayload> &payload, RefreshAction refresh);
    // The console went: a new idle engine and a new observer, which goes on from
    // what the console's observer stored. Nothing when no console is attached.
    void detachConsole();
    // A state handed over by the attached console; it supersedes every fetch in
    // flight. `requestCards`, when given, is the state's requestCards(), which
    // the console has already worked out.
    void applyConsoleState(const ConsolePayload &payload, const QList<QueueCard> *requestCards = nullptr);
    // Fetches the state once and applies it (nothing while attached). Never fails.
    QCoro::Task<> poll();
    // The DJ dragged the card onto DJ software: hides it at once, posts it as
    // played, then fetches the state (through the console when one is attached);
    // a failed post shows it again.
    QCoro::Task<> markDropped(const QueueCard &card);
    // The same for a feed held weakly: the post is sent even when the feed is gone.
    static QCoro::Task<> markDropped(QPointer<LiveEventFeed> feed, CratewiseClient client, QueueCard card);
    // The hub let go of the feed: its observer is stopped and cleared, and later
    // replies are not applied.
    void drop();

Q_SIGNALS:
    void nameChanged();
    void payloadChanged();
    void audioEngineChanged();
    void isConsoleAttachedChanged();
    void requestsChanged();

private:
    struct PreparedState;

    static QCoro::Task<> fetch(QPointer<LiveEventFeed> feed, CratewiseClient client, quint64 generation);
    void apply(const ConsolePayload &payload, const QList<QueueCard> *requestCards = nullptr);
    // A fetched state compared with the stored one off the GUI thread; false when
    // the stored one changed meanwhile and the state must be applied in full.
    bool applyPrepared(PreparedState &prepared);
    void observeCurrent(const std::optional<QList<QueueCard>> &changedCards);
    void pruneDroppedTrackKeys();
    void setAudioEngine(YouTubeAudioEngine *engine);
    void setDroppedTrackKeys(QSet<QString> keys);
    void startOwnParts();
    void stopObserver();
    void recomputeRequests();

    const QString m_token;
    QString m_name;
    std::optional<ConsolePayload> m_payload;
    QPointer<YouTubeAudioEngine> m_engine;
    bool m_attached = false;
    QSet<QString> m_droppedTrackKeys;
    CratewiseClient m_client;
    std::optional<QDateTime> m_expiresAt;
    ConsoleRequestObserver *m_observer = nullptr;
    RefreshAction m_consoleRefresh;
    QPointer<QObject> m_consoleGuard; // the console's engine: its refresh goes with it
    YouTubeAudioEngine *m_ownEngine = nullptr;
    QList<QueueCard> m_waitingCards;
    QList<QueueCard> m_requests;
    quint64 m_startedGeneration = 0;
    quint64 m_appliedGeneration = 0;
    bool m_dropped = false;
    bool m_observerIsCurrent = false;   // the observer has seen the stored payload's requests
    bool m_observerHasBaseline = false; // the observer was given its baseline
    quint64 m_payloadVersion = 0;       // counts the changes of m_payload
};

// One waiting request card and the feed it belongs to.
struct LiveRequest {
    QueueCard card;
    QPointer<LiveEventFeed> event;
    QString token; // the feed's token, kept for the id when the feed goes

    // Token, "/" and track key: the same track at two events makes two requests.
    QString id() const { return token + QLatin1Char('/') + card.trackKey; }

    bool operator==(const LiveRequest &other) const
    {
        return card == other.card && event == other.event && token == other.token;
    }
};

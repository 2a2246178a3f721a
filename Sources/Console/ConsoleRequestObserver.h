#pragma once

#include <deque>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include "Console/ConsoleSettingsKey.h"
#include "Models/ConsoleModels.h"

class AudioReadyLedger;
class QTimer;
class RequestNotificationService;
class YouTubeAudioEngine;

// Watches the request counts of one live event. Every state given as a
// baseline step prepares the audio of each request this observer has not
// prepared yet silently (not urgently): a console opens on its stored state and
// then gets a fresh one, whose requests are prepared all the same, so each row
// shows its own progress or failure. After the baseline, a
// track whose count rises above the highest count recorded for it is announced
// ("New song request") and prepared urgently (or its running download served
// first), and its audio is announced once ("Audio ready") when it becomes ready
// for the first time under this event. The tracks of one state are announced
// together, so that a burst is told in a few notifications. The recorded counts
// are kept in the settings per console token, so a later observer of the
// same event (a reopened console, the tray taking over, a relaunch) goes on
// where this one stopped and announces nothing twice. Whether the counts record
// exists is the baseline: without it the next state is taken silently. What the
// event is owed of "Audio ready" is the event's (AudioReadyLedger): whichever
// observer of the event sees an owed track become ready tells it, once. An
// owed track made ready by a preparation this observer did not start (the
// row's Retry, in the console or the tray, or a preview) is told when its
// engine reports it ready. The records are written by the console settings
// writer, off the GUI thread.
// Preparations start kStartsPerTurn at a time, one batch per turn of the event
// loop, announced ones first: a state of thousands of new requests holds the
// window for one batch, not for thousands of starts.
//
// Owner: a console's live road (LiveEventRoad), or the tray hub's event
// feed; one per event at a time. Thread: GUI thread only. Cancellation: stop() (and destruction) drops
// every preparation this observer waits for, and what they would still
// record or tell: downloads under way run on in the engine's coordinator, and
// the next observer of the event tells their readiness.
class ConsoleRequestObserver final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsoleRequestObserver)

public:
    static inline const QString kCountsKeyPrefix = ConsoleSettingsKey::kCountsPrefix;
    static inline const QString kReadyKeyPrefix = ConsoleSettingsKey::kReadyPrefix;
    static constexpr qsizetype kStartsPerTurn = 64;

    ConsoleRequestObserver(QString sessionToken, RequestNotificationService *notifications, QObject *parent = nullptr);
    ~ConsoleRequestObserver() override;

    const QString &sessionToken() const { return m_sessionToken; }
    // Track key -> the local MP3 of every request this observer saw become ready.
    const QHash<QString, QString> &readyAudioURLs() const { return m_readyAudioURLs; }
    const QHash<QString, qint64> &requestCounts() const { return m_requestCounts; }
    bool hasBaseline() const { return m_hasBaseline; }
    bool isPreparing(const QString &trackKey) const { return m_preparationTasks.contains(trackKey); }

    // With a state: records it as the baseline when there is none yet, and
    // starts the silent preparation of each of its requests that this observer
    // has not prepared yet (a failed one is not tried again: the row offers Retry).
    void establishBaseline(const std::optional<ConsolePayload> &payload, YouTubeAudioEngine *engine);
    // Announces and prepares every grown request (the baseline step while there
    // is no baseline yet), then stores the counts.
    void observe(const ConsolePayload &payload, YouTubeAudioEngine *engine);
    // Drops every preparation this observer runs and stops following its
    // engine; a later baseline step prepares its requests again.
    void stop();

    // One card per track key, pending before queue, in the order each key first
    // occurs; among a key's cards the later one wins a tie of counts, and a card
    // with a negative count is never taken.
    static QList<QueueCard> mergedCards(const ConsolePayload &payload);

Q_SIGNALS:
    // Every readiness, also when the same file is ready again: the track's.
    void readyAudioURLsChanged(const QString &trackKey);

private:
    struct Start {
        QueueCard card;
        QPointer<YouTubeAudioEngine> engine;
        quint64 task = 0;
    };

    void prepareIfNeeded(const QueueCard &card, YouTubeAudioEngine *engine, bool notifyWhenReady);
    void startPreparation(const QueueCard &card, YouTubeAudioEngine *engine);
    void follow(YouTubeAudioEngine *engine);
    void audioBecameReady(const QString &videoID);
    // Starts the next batch of preparations waiting to start.
    void startWaiting();
    // Room for `more` preparations, so that a burst does not grow the tables step by step.
    void reserveForPreparations(qsizetype more);
    QCoro::Task<> runPreparation(QueueCard card, YouTubeAudioEngine *engine, quint64 task);
    bool isCurrent(const QString &trackKey, quint64 task) const;
    void endPreparation(const QString &trackKey, quint64 task);
    void markReady(const QueueCard &card, const QString &file, bool isInDownloads);
    void persist() const;

    static std::optional<QHash<QString, qint64>> loadCounts(const QString &sessionToken);

    QHash<QString, QString> m_readyAudioURLs;
    const QString m_sessionToken;
    RequestNotificationService *m_notifications;
    QHash<QString, qint64> m_requestCounts;
    std::shared_ptr<AudioReadyLedger> m_ledger;
    bool m_hasBaseline = false;
    QHash<QString, quint64> m_preparationTasks; // track key -> the running task's number
    quint64 m_lastTask = 0;
    // Running preparations a new request wants served ahead of background work.
    QSet<QString> m_urgentTrackKeys;
    QSet<QString> m_preparedTrackKeys; // every track this observer started to prepare
    QHash<QString, QueueCard> m_cards; // track key -> its last card handed over with an engine
    QPointer<YouTubeAudioEngine> m_followedEngine;
    QMetaObject::Connection m_readiness; // m_followedEngine's preparation statuses
    // Preparations counted in m_preparationTasks that have not started yet.
    std::deque<Start> m_urgentStarts;
    std::deque<Start> m_otherStarts;
    qsizetype m_startsThisTurn = 0;
    QTimer *m_startTimer;
};

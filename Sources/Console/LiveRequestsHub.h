#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "Models/AccountSession.h"
#include "Foundation/AppClock.h"
#include "Foundation/Suspension.h"
#include "Console/LiveEventFeed.h"
#include "Models/AccountModels.h"
#include "Models/ConsoleModels.h"
#include "Pairing/PairedSession.h"

class ApplicationActivity;
class YouTubeAudioEngine;

// Follows every live event of the signed-in DJ in the background, for the tray:
// one feed per live event, the DJ's event list refreshed when it grows old, and
// every event without an open console polled in turn. One poll loop runs from
// the first start() until the hub goes; it pauses 5 s while the panel is open or
// the application is active, else 12 s, and while no account is followed it
// waits for one instead of waking at all. Event lists, like states, are applied
// only when no list fetched later (or handed over by the home) was applied first.
// When the service no longer knows the account's session (SessionEndMonitor),
// the hub lets go of the account and its events, and follows it again only with
// a new session.
//
// The work is bounded whatever the list holds: the first kMaxFollowedEvents live
// events of a list get feeds (events with an open console come on top), and the
// hub polls no event again within kMinPollGapMs of its last poll, however often
// the panel opens. An applied list also lets go of what the settings keep for
// events that are no longer live in it (ended, deleted), unless a console is open.
//
// Owner: shared() is the process's one hub, a child of the application object;
// tests make their own with a virtual clock. Thread: GUI thread only.
// Cancellation: destroying the hub ends its loop at the next pause or reply;
// feeds are its children and stop their observers as they go.
class LiveRequestsHub final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveRequestsHub)

public:
    static constexpr qint64 kListMaxAgeMs = 120'000;
    static constexpr qint64 kListMaxAgeOnOpenMs = 30'000;
    static constexpr qint64 kPauseActiveMs = 5'000;
    static constexpr qint64 kPauseIdleMs = 12'000;
    // A DJ runs a handful of events at once, never this many.
    static constexpr qsizetype kMaxFollowedEvents = 20;
    static constexpr qint64 kMinPollGapMs = 2'000;

    struct Dependencies {
        std::shared_ptr<AppClock> clock;
        ApplicationActivity *activity = nullptr;
        std::function<QCoro::Task<std::optional<AccountSession>>()> loadAccount;

        // The boot and wall clocks, ApplicationActivity::shared(), the account store.
        static Dependencies system();
    };

    static LiveRequestsHub *shared();

    explicit LiveRequestsHub(Dependencies dependencies, QObject *parent = nullptr);
    ~LiveRequestsHub() override;

    const std::optional<AccountSession> &account() const { return m_account; }
    // An equal account changes nothing. Sign-out sets none, then removeAllEvents().
    void setAccount(const std::optional<AccountSession> &account);
    const QList<LiveEventFeed *> &events() const { return m_events; }
    const QList<LiveEventFeed *> &feeds() const { return m_events; }
    LiveEventFeed *feed(const QString &token) const;
    // The waiting requests of every feed, in feed order.
    QList<LiveRequest> requests() const;
    int requestCount() const;
    bool isPolling() const { return m_pollTask.has_value(); }
    bool isMenuOpen() const { return m_isMenuOpen; }
    // How old the last applied event list is; none before the first.
    std::optional<qint64> sessionsAgeMs() const;

    // The stored account as its caller has just read it (the start of the app reads
    // it for the first window): followed when none is, and the next start() takes it
    // instead of reading the store again.
    void setStoredAccount(const std::optional<AccountSession> &account);
    // Follows the stored account when none is followed, and starts the loop once.
    void start();
    // Follows `account`; another account key or base URL first drops every event.
    // An account whose session has ended is not followed.
    void signIn(const AccountSession &account);
    // The DJ's event list (from the home or a refresh): its live events in list
    // order, then the console-attached events it lacks. Ignored without an account.
    void updateSessions(const QList<SessionSummary> &sessions);
    // Fetches the event list for the current account once. Never fails.
    QCoro::Task<> refreshSessions();
    // Drops every feed and forgets when the list was fetched.
    void removeAllEvents();

    // The console hand-over: while a console window is open for an event its feed
    // follows the console (its engine, states and refresh) instead of polling, and
    // prepares no audio: the console does. Several windows may show consoles of one
    // event, each known by its engine; the feed follows the one opened last that is
    // still open, so when that one closes it goes on with the one before, and it is
    // handed back to polling only when the last of them closes. A feed made for the
    // event meanwhile (a new account's list) starts attached to that console.
    void consoleOpened(const PairedSession &paired, YouTubeAudioEngine *audioEngine,
                       const std::optional<ConsolePayload> &payload, LiveEventFeed::RefreshAction refresh);
    // `requestCards`, when given, is the state's requestCards().
    void consoleUpdated(const QString &token, const ConsolePayload &payload,
                        const QList<QueueCard> *requestCards = nullptr);
    // The console of `token` with `audioEngine` closed; called while its engine still lives.
    void consoleClosed(const QString &token, YouTubeAudioEngine *audioEngine);

    // The tray panel was shown: a stale list is refreshed and every detached event
    // polled at once; pauses are short until menuDidClose().
    void menuDidOpen();
    void menuDidClose();

Q_SIGNALS:
    void accountChanged();
    void eventsChanged();
    // The waiting requests of some feed changed (or the feeds did).
    void requestsChanged();
    // A console closed: whoever shows the event list loads it again.
    void sessionsRefreshRequested();

private:
    // Why the loop pauses: until its alarm, until an account arrives (no alarm
    // then), or for the next turn of the event loop.
    enum class Until { alarm, account, nextTurn };
    // Suspends the loop until wakeLoop() is called for this pause, or the hub goes.
    Suspension<> pause(Until until, qint64 ms = 0);

    QCoro::Task<> pollLoop();
    void sessionEnded(const QUrl &origin);
    static bool sessionHasEnded(const AccountSession &account);
    QCoro::Task<> adoptStoredAccount();
    QCoro::Task<> menuOpened();
    QCoro::Task<> pollDetached();
    bool listOlderThan(qint64 ms) const;
    void applySessions(const QList<SessionSummary> &sessions);
    void dropExpiredEvents();
    void setEvents(QList<LiveEventFeed *> events);
    LiveEventFeed *adopt(LiveEventFeed *feed);
    void attachOpenConsole(LiveEventFeed *feed) const;
    void wakeLoop(quint64 pause);

    Dependencies m_deps;
    std::optional<AccountSession> m_account;
    QList<LiveEventFeed *> m_events;
    std::optional<QCoro::Task<>> m_pollTask;
    std::optional<qint64> m_sessionsFetchedAtMs;
    QHash<QString, qint64> m_polledAtMs; // token -> when the hub last polled its feed
    // One open console of an event, known by its engine.
    struct OpenConsole {
        QPointer<YouTubeAudioEngine> engine;
        LiveEventFeed::RefreshAction refresh;
    };
    // The open console that an event's feed follows: the last opened whose engine lives.
    const OpenConsole *followedConsole(const QString &token) const;
    QHash<QString, QList<OpenConsole>> m_openConsoles; // token -> its open consoles, in opening order
    bool m_isMenuOpen = false;
    // setStoredAccount() was called since the last start().
    bool m_storedAccountKnown = false;
    quint64 m_startedListGeneration = 0;
    quint64 m_appliedListGeneration = 0;

    // The loop's pause: its coroutine, the alarm that ends it, and which pause it is.
    WaitingCoroutine m_sleeper; // the suspended loop
    std::unique_ptr<AppClock::Timer> m_alarm;
    quint64 m_pauseNumber = 0;
    bool m_waitingForAccount = false;
    bool m_shuttingDown = false;
};

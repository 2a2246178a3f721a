#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <QCoroTask>

#include "Auth/AccountSession.h"
#include "Models/AccountModels.h"
#include "Models/ConsoleModels.h"
#include "Pairing/PairedSession.h"

class LiveEventFeed;
class YouTubeAudioEngine;

// Follows every live event of the signed-in DJ in the background, for the tray.
// The poll loop runs from the first sign-in (or start) until the process ends; it
// fetches nothing while no account is followed.
//
// Owner: shared() is the process's one hub, owned by the application object.
// Thread: GUI thread only. Feeds are children of the hub and go when dropped.
class LiveRequestsHub final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveRequestsHub)

public:
    static constexpr int kPollIntervalMs = 12000;

    static LiveRequestsHub *shared();

    const std::optional<AccountSession> &account() const { return m_account; }
    const QList<LiveEventFeed *> &feeds() const { return m_feeds; }
    LiveEventFeed *feed(const QString &token) const;
    bool hasLoadedSessions() const { return m_hasLoadedSessions; }
    const std::optional<QDateTime> &lastSessionsFetch() const { return m_lastSessionsFetch; }
    bool isPolling() const { return m_poll.isActive(); }
    // Requests waiting across all followed events.
    int waitingRequestCount() const;

    // Follows the stored account when the hub follows none, and starts the poll loop.
    void start();
    // Follows `account`; a different account (key or base URL) first drops every
    // followed event. The same account again resets nothing.
    void signIn(const AccountSession &account);
    // Follows no account and drops every event; the poll loop keeps running idle.
    void signOut();
    // The DJ's event list: its live events, in list order, plus events whose console
    // is open. Ignored while no account is followed.
    void updateSessions(const QList<SessionSummary> &sessions);

    // A console window opened for an event: the hub keeps that event and, until
    // consoleClosed, follows it through the console (its engine, its payloads and
    // its one-fetch action) instead of polling it. A given payload becomes the
    // feed's state with now as its last success.
    void consoleOpened(const PairedSession &paired, YouTubeAudioEngine *audioEngine = nullptr,
                       const std::optional<ConsolePayload> &payload = std::nullopt,
                       std::function<QCoro::Task<>()> refresh = {});
    // A new state of an open console's event; ignored for events not attached.
    void consoleUpdated(const QString &token, const ConsolePayload &payload);
    // The console went: the hub follows the event on its own again and
    // refreshes its list of events.
    void consoleClosed(const QString &token);

Q_SIGNALS:
    // Asks whoever loads the DJ's event list to load it again.
    void sessionsRefreshRequested();
    void accountChanged();
    void feedsChanged();

private:
    explicit LiveRequestsHub(QObject *parent = nullptr);

    void setAccount(const std::optional<AccountSession> &account);
    void dropAllFeeds();
    void ensurePolling();
    void poll();

    std::optional<AccountSession> m_account;
    QList<LiveEventFeed *> m_feeds;
    QSet<QString> m_openConsoles;
    std::optional<QDateTime> m_lastSessionsFetch;
    bool m_hasLoadedSessions = false;
    QTimer m_poll;
};

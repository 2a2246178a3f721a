#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "Models/AccountModels.h"
#include "Models/ConsoleModels.h"

class ConsoleRequestObserver;
class YouTubeAudioEngine;

// One live event that the hub follows. While a console window is open for the
// event the feed is attached to it: it uses the console's engine, payloads and
// refresh action and runs no observer of its own. Detached, it owns an idle
// engine and a request observer of its own.
// Owner: LiveRequestsHub. Thread: GUI thread only. The borrowed console engine
// is held weakly: the console may go first.
class LiveEventFeed final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveEventFeed)

public:
    using RefreshAction = std::function<QCoro::Task<>()>;

    static QString defaultName();

    // A feed of an event from the service's event list.
    explicit LiveEventFeed(const SessionSummary &session, QObject *parent = nullptr);
    // A feed of an event known only from an open console; named after the event
    // when the handle has a name.
    LiveEventFeed(QString token, std::optional<QString> eventName, QObject *parent = nullptr);
    ~LiveEventFeed() override;

    const QString &token() const { return m_token; }
    const QString &eventName() const { return m_eventName; }
    const std::optional<SessionSummary> &session() const { return m_session; }
    const std::optional<ConsolePayload> &payload() const { return m_payload; }
    const std::optional<QDateTime> &lastSuccessAt() const { return m_lastSuccessAt; }
    bool isAttached() const { return m_attached; }
    YouTubeAudioEngine *audioEngine() const;
    ConsoleRequestObserver *requestObserver() const { return m_observer; }
    bool hasRefreshAction() const { return bool(m_refresh); }

    void setSession(const SessionSummary &session);

    // Takes a state as the newest success; an equal payload changes nothing.
    void applyPayload(const ConsolePayload &payload);
    // Uses a console's engine and refresh action; drops the feed's own observer.
    void attach(YouTubeAudioEngine *engine, RefreshAction refresh);
    // Forgets the console: a new idle engine and a new observer of its own.
    void detach();
    // Runs the attached console's refresh action; nothing while detached.
    QCoro::Task<> refresh();

Q_SIGNALS:
    void changed();

private:
    void dropOwnParts();

    QString m_token;
    QString m_eventName;
    std::optional<SessionSummary> m_session;
    std::optional<ConsolePayload> m_payload;
    std::optional<QDateTime> m_lastSuccessAt;
    bool m_attached = false;
    QPointer<YouTubeAudioEngine> m_engine;
    YouTubeAudioEngine *m_ownEngine = nullptr;
    ConsoleRequestObserver *m_observer = nullptr;
    RefreshAction m_refresh;
};

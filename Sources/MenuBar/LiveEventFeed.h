#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "Models/AccountModels.h"

// One live event that the hub follows. The event's request observer and audio
// engine belong here; a feed that is dropped takes them with it.
// Owner: LiveRequestsHub. Thread: GUI thread only.
class LiveEventFeed final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveEventFeed)

public:
    static QString defaultName();

    // A feed of an event from the service's event list.
    explicit LiveEventFeed(const SessionSummary &session, QObject *parent = nullptr);
    // A feed of an event known only from an open console; named after the event
    // when the handle has a name.
    LiveEventFeed(QString token, std::optional<QString> eventName, QObject *parent = nullptr);

    const QString &token() const { return m_token; }
    const QString &eventName() const { return m_eventName; }
    const std::optional<SessionSummary> &session() const { return m_session; }

    void setSession(const SessionSummary &session);

private:
    QString m_token;
    QString m_eventName;
    std::optional<SessionSummary> m_session;
};

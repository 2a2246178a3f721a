#include "MenuBar/LiveEventFeed.h"

QString LiveEventFeed::defaultName() { return tr("Live event"); }

LiveEventFeed::LiveEventFeed(const SessionSummary &session, QObject *parent)
    : QObject(parent)
    , m_token(session.consoleToken)
    , m_eventName(session.eventName)
    , m_session(session)
{
}

LiveEventFeed::LiveEventFeed(QString token, std::optional<QString> eventName, QObject *parent)
    : QObject(parent)
    , m_token(std::move(token))
    , m_eventName(eventName.value_or(defaultName()))
{
}

void LiveEventFeed::setSession(const SessionSummary &session)
{
    m_session = session;
    m_eventName = session.eventName;
}

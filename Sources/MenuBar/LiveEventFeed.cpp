#include "MenuBar/LiveEventFeed.h"

#include "Audio/YouTubeAudioEngine.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/RequestNotificationService.h"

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

LiveEventFeed::~LiveEventFeed() = default;

YouTubeAudioEngine *LiveEventFeed::audioEngine() const { return m_engine.data(); }

void LiveEventFeed::setSession(const SessionSummary &session)
{
    m_session = session;
    m_eventName = session.eventName;
}

void LiveEventFeed::applyPayload(const ConsolePayload &payload)
{
    m_lastSuccessAt = QDateTime::currentDateTimeUtc();
    if (m_payload == payload)
        return;
    m_payload = payload;
    Q_EMIT changed();
}

void LiveEventFeed::attach(YouTubeAudioEngine *engine, RefreshAction refresh)
{
    dropOwnParts();
    m_attached = true;
    m_engine = engine;
    m_refresh = std::move(refresh);
    Q_EMIT changed();
}

void LiveEventFeed::detach()
{
    if (!m_attached)
        return;
    m_attached = false;
    m_refresh = nullptr;
    dropOwnParts();
    m_ownEngine = new YouTubeAudioEngine(this);
    m_engine = m_ownEngine;
    m_observer = new ConsoleRequestObserver(m_token, RequestNotificationService::shared(), this);
    Q_EMIT changed();
}

QCoro::Task<> LiveEventFeed::refresh()
{
    if (!m_attached || !m_refresh)
        co_return;
    // A copy: the console may detach while its fetch runs.
    RefreshAction action = m_refresh;
    co_await action();
}

void LiveEventFeed::dropOwnParts()
{
    if (m_observer) {
        m_observer->stop();
        delete m_observer;
        m_observer = nullptr;
    }
    if (m_ownEngine) {
        delete m_ownEngine;
        m_ownEngine = nullptr;
    }
    m_engine = nullptr;
}

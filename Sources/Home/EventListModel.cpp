#include "Home/EventListModel.h"

#include <algorithm>

#include <QPointer>

#include "Models/Rfc3339.h"

EventListModel::EventListModel(QUrl baseURL, QObject *parent)
    : EventListModel(
        std::move(baseURL), [] { return QDateTime::currentDateTimeUtc(); }, parent)
{}

EventListModel::EventListModel(QUrl baseURL, Clock clock, QObject *parent)
    : QObject(parent)
    , m_client(std::move(baseURL))
    , m_clock(std::move(clock))
{}

EventListModel::~EventListModel() = default;

EventListModel::Sections EventListModel::sections() const
{
    // One reading of the clock: an event that expires meanwhile must not land in
    // both sections or in neither.
    const QDateTime now = m_clock();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    QList<bool> live;
    live.reserve(m_sessions.size());
    std::optional<qint64> soonest;
    for (const SessionSummary &session : m_sessions) {
        if (!now.isValid()) {
            live.append(session.isLive(now));
            continue;
        }
        // As SessionSummary::isLive(now), with the expiry read once for both uses.
        const std::optional<qint64> expires = parseRfc3339MSecs(session.expiresAt);
        const bool isLive = expires && *expires > nowMs;
        live.append(isLive);
        if (isLive && (!soonest || *expires < *soonest))
            soonest = *expires;
    }
    const qsizetype liveCount = live.count(true);
    Sections sections;
    sections.at = now;
    if (soonest)
        sections.nextExpiry = QDateTime::fromMSecsSinceEpoch(*soonest, Qt::UTC);
    sections.live.reserve(liveCount);
    sections.past.reserve(m_sessions.size() - liveCount);
    for (qsizetype i = 0; i < m_sessions.size(); ++i)
        (live.at(i) ? sections.live : sections.past).append(m_sessions.at(i));
    return sections;
}

QList<SessionSummary> EventListModel::liveSessions() const
{
    return sections().live;
}

QList<SessionSummary> EventListModel::pastSessions() const
{
    return sections().past;
}

bool EventListModel::hasLiveSession() const
{
    const QDateTime now = m_clock();
    return std::any_of(m_sessions.cbegin(), m_sessions.cend(),
                       [&now](const SessionSummary &session) { return session.isLive(now); });
}

QCoro::Task<> EventListModel::refresh()
{
    setErrorMessage(std::nullopt);
    return refreshTask(m_client, ++m_generation);
}

QCoro::Task<> EventListModel::refreshTask(AccountClient client, quint64 generation)
{
    QPointer<EventListModel> self(this);
    ServiceResult<QList<SessionSummary>> result = co_await client.fetchSessions();
    if (!self)
        co_return;

    // An older refresh that answers after a newer one started would put back a
    // list or an error the DJ has already asked past; reporting it finished would
    // hand on a list that is not there yet.
    if (generation != m_generation)
        co_return;
    if (result.ok()) {
        m_hasList = true;
        setSessions(std::move(result).value());
    } else {
        setErrorMessage(result.errorDescription());
    }
    setLoading(false);
    Q_EMIT refreshFinished();
}

void EventListModel::setSessions(QList<SessionSummary> sessions)
{
    if (sessions == m_sessions)
        return;
    m_sessions = std::move(sessions);
    Q_EMIT sessionsChanged();
}

void EventListModel::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void EventListModel::setErrorMessage(std::optional<QString> message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

#include "Networking/CratewiseClient.h"

#include "Networking/HTTPSupport.h"

QString CratewiseClient::path(QLatin1String suffix) const
{
    return QStringLiteral("/api/dj/") + HTTPSupport::pathSegment(m_token) + suffix;
}

QString CratewiseClient::statePath() const
{
    return path(QLatin1String("/state"));
}

QCoro::Task<ServiceResult<ConsolePayload>> CratewiseClient::fetchState() const
{
    return fetchState<ConsolePayload>([](ConsolePayload state) { return state; });
}

QCoro::Task<ServiceBodyResult> CratewiseClient::markPlayed(const QString &trackKey) const
{
    return HTTPSupport::postForm(
        path(QLatin1String("/queue")), m_baseURL,
        {{QStringLiteral("trackKey"), trackKey}, {QStringLiteral("action"), QStringLiteral("played")}});
}

QCoro::Task<ServiceBodyResult> CratewiseClient::setMode(SessionMode mode) const
{
    return HTTPSupport::postForm(path(QLatin1String("/mode")), m_baseURL,
                                 {{QStringLiteral("mode"), toWireValue(mode)}});
}

QCoro::Task<ServiceBodyResult> CratewiseClient::setGuestCount(std::optional<qint64> count) const
{
    return HTTPSupport::postForm(path(QLatin1String("/guests")), m_baseURL,
                                 {{QStringLiteral("guestCount"), count ? QString::number(*count) : QString()}});
}

QCoro::Task<ServiceBodyResult> CratewiseClient::endEvent() const
{
    return HTTPSupport::postForm(path(QLatin1String("/end")), m_baseURL, {});
}

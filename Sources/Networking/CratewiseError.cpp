#include "Networking/CratewiseError.h"

CratewiseError CratewiseError::server(int status)
{
    return {Kind::Server, status, {}};
}
CratewiseError CratewiseError::decoding(QString detail)
{
    return {Kind::Decoding, 0, std::move(detail)};
}
CratewiseError CratewiseError::network(QString description)
{
    return {Kind::Network, 0, std::move(description)};
}
CratewiseError CratewiseError::invalidURL()
{
    return {Kind::InvalidURL, 0, {}};
}
CratewiseError CratewiseError::notFound()
{
    return {Kind::NotFound, 0, {}};
}
CratewiseError CratewiseError::sessionEnded()
{
    return {Kind::SessionEnded, 401, {}};
}

QString CratewiseError::errorDescription() const
{
    switch (m_kind) {
    case Kind::Server:
        return QStringLiteral("The console server returned an error (HTTP %1).").arg(m_status);
    case Kind::Decoding:
        return QStringLiteral("The console server sent back something this app didn't understand.");
    case Kind::Network:
        return m_detail;
    case Kind::InvalidURL:
        return QStringLiteral("That doesn't look like a Cratewise console link.");
    case Kind::NotFound:
        return QStringLiteral("No session found for that link. Double-check it's the current console link.");
    case Kind::SessionEnded:
        return QStringLiteral("Your session has ended. Sign in again to continue.");
    }
    return {};
}

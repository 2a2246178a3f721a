/*
 * Builds guest links by growing a URL one path segment at a time, from the public web base URL
 * through "j" and the code to an optional table number. forEvent() checks the code and then makes
 * either one booth link or a run of table links. Both kinds go through urlFor(), which does no
 * check of its own.
 */
#include "TableCards/GuestLink.h"

#include "Networking/CratewiseEndpoints.h"
#include "Networking/HTTPSupport.h"

namespace {

// `url` with `segment` appended to its path as one encoded segment.
QUrl appendingSegment(QUrl url, const QString &segment)
{
    // Read in encoded form so that an escape already in the path, such as %2F, is still an escape
    // after the join.
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + HTTPSupport::pathSegment(segment), QUrl::StrictMode);
    return url;
}

} // namespace

bool GuestLink::isUsableCode(const QString &code)
{
    return !code.isEmpty() && code != QLatin1String(".") && code != QLatin1String("..");
}

QUrl GuestLink::urlFor(const QUrl &baseURL, const QString &code, std::optional<int> table)
{
    QUrl link = appendingSegment(CratewiseEndpoints::publicWebBaseURL(baseURL), QStringLiteral("j"));
    link = appendingSegment(link, code);
    if (table)
        link = appendingSegment(link, QString::number(*table));
    return link;
}

GuestLink GuestLink::forTable(const QUrl &baseURL, const QString &code, int table)
{
    return {QStringLiteral("Table ") + QString::number(table), urlFor(baseURL, code, table)};
}

QList<GuestLink> GuestLink::forEvent(const QUrl &baseURL, const QString &code, QrMode qrMode, int tableCount)
{
    if (!isUsableCode(code))
        return {};
    if (qrMode == QrMode::single)
        return {{kBoothLabel, urlFor(baseURL, code)}};
    QList<GuestLink> links;
    links.reserve(qMax(0, tableCount));
    for (int table = 1; table <= tableCount; ++table)
        links.append(forTable(baseURL, code, table));
    return links;
}

#include "Auth/DeepLinkParser.h"

#include <optional>

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace DeepLinkParser {
namespace {

const QString kHost = QStringLiteral("verify");

// The host exactly as written in the link (percent-decoded), or none when the link
// has no authority. QUrl::host() cannot be used: it folds letter case.
std::optional<QString> hostAsWritten(const QString &link)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    qsizetype start = 0;
    if (const QRegularExpressionMatch match = scheme.match(link); match.hasMatch())
        start = match.capturedLength();
    if (!QStringView(link).mid(start).startsWith(u"//"))
        return std::nullopt;
    start += 2;

    qsizetype end = link.size();
    for (qsizetype i = start; i < link.size(); ++i) {
        const QChar c = link.at(i);
        if (c == u'/' || c == u'?' || c == u'#') {
            end = i;
            break;
        }
    }
    QString host = link.mid(start, end - start);
    if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0)
        host = host.mid(at + 1);
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        host = close >= 0 ? host.left(close + 1) : host;
    } else if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0) {
        host.truncate(colon);
    }
    return QUrl::fromPercentEncoding(host.toUtf8());
}

// The value of the first item called `name`; none when there is no such item or
// that first item has no value.
std::optional<QString> firstValue(const QList<QPair<QString, QString>> &items, const QString &name)
{
    for (const auto &[key, value] : items) {
        if (key == name)
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    }
    return std::nullopt;
}

} // namespace

Result<DeepLinkCode, DeepLinkError> parse(const QString &link)
{
    if (hostAsWritten(link) != kHost)
        return DeepLinkError::unsupportedHost;

    QList<QPair<QString, QString>> items;
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid() && url.hasQuery())
        items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);

    const std::optional<QString> email = firstValue(items, QStringLiteral("email"));
    const std::optional<QString> code = firstValue(items, QStringLiteral("code"));
    if (!email || !code)
        return DeepLinkError::missingParameters;
    return DeepLinkCode{*email, *code};
}

} // namespace DeepLinkParser

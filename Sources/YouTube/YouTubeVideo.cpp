#include "YouTube/YouTubeVideo.h"

#include <QUrlQuery>

#include "Models/YouTubeSite.h"

namespace {

bool isValidID(const QString &candidate)
{
    const QByteArray bytes = candidate.toUtf8();
    if (bytes.size() != 11)
        return false;
    for (const char c : bytes) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

QString trimmed(const QString &text)
{
    return text.trimmed();
}

QUrl siteURL(const QString &path, const QString &item, const QString &value)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromUtf16(YouTubeSite::kWebHost));
    url.setPath(path);
    // Encoded in full, so "&", "+", "#", "%" and "/" in the value stay part of it.
    url.setQuery(item + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)), QUrl::StrictMode);
    return url;
}

} // namespace

QueueCard YouTubeVideo::queueCard() const
{
    QueueCard card;
    card.trackKey = id;
    card.title = title;
    card.artist = channel;
    card.state = QueueCard::State::approved;
    return card;
}

std::optional<QString> YouTubeVideo::videoID(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    const QStringList components = url.path().split(u'/', Qt::SkipEmptyParts);

    std::optional<QString> candidate;
    if (host == QString::fromUtf16(YouTubeSite::kShortLinkHost) && components.size() == 1) {
        candidate = components.first();
    } else if (YouTubeSite::isSiteHost(host)) {
        if (url.path() == u"/watch") {
            const QUrlQuery query(url.query(QUrl::FullyEncoded));
            const auto items = query.queryItems(QUrl::FullyDecoded);
            for (const auto &[name, value] : items) {
                if (name == u"v") {
                    if (!value.isEmpty())
                        candidate = value;
                    break;
                }
            }
        } else if (components.size() == 2
                   && (components[0] == u"shorts" || components[0] == u"live" || components[0] == u"embed")) {
            candidate = components[1];
        }
    }
    if (candidate && isValidID(*candidate))
        return candidate;
    return std::nullopt;
}

std::optional<QUrl> YouTubeVideo::destination(const QString &text)
{
    const QString typed = trimmed(text);
    if (typed.isEmpty())
        return std::nullopt;
    const QString link = typed.contains(u"://") ? typed : QStringLiteral("https://") + typed;
    const QUrl url(link, QUrl::StrictMode);
    if (url.isValid()) {
        if (const std::optional<QString> id = videoID(url))
            return watchURL(*id);
    }
    return siteURL(QStringLiteral("/results"), QStringLiteral("search_query"), typed);
}

std::optional<YouTubeVideo> YouTubeVideo::selection(const QUrl &pageURL, const std::optional<QString> &metadataID,
                                                    const std::optional<QString> &title,
                                                    const std::optional<QString> &channel)
{
    const std::optional<QString> id = videoID(pageURL);
    if (!id || !metadataID || *metadataID != *id || !title)
        return std::nullopt;
    const QString cleanTitle = trimmed(*title);
    if (cleanTitle.isEmpty() || cleanTitle == u"YouTube")
        return std::nullopt;
    return YouTubeVideo{*id, cleanTitle, channel ? trimmed(*channel) : QString()};
}

QUrl YouTubeVideo::watchURL(const QString &id)
{
    return siteURL(QStringLiteral("/watch"), QStringLiteral("v"), id);
}

QUrl YouTubeVideo::homeURL()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromUtf16(YouTubeSite::kWebHost));
    // The form the page reports back.
    url.setPath(QStringLiteral("/"));
    return url;
}

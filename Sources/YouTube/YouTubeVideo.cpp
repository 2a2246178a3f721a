#include "YouTube/YouTubeVideo.h"

#include "Models/YouTubeSite.h"

namespace {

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
    return YouTubeSite::videoID(url);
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

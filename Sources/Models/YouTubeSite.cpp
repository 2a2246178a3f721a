#include "Models/YouTubeSite.h"

#include <algorithm>

#include <QStringList>
#include <QUrlQuery>

namespace YouTubeSite {

bool isVideoID(QStringView text)
{
    const auto isIDCharacter = [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'
               || c == u'_';
    };
    return text.size() == 11 && std::all_of(text.cbegin(), text.cend(), isIDCharacter);
}

std::optional<QString> videoID(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && scheme != u"http")
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    const QString path = url.path();
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);

    std::optional<QString> candidate;
    if (host == QString::fromUtf16(kShortLinkHost) && components.size() == 1) {
        candidate = components.first();
    } else if (isSiteHost(host)) {
        // The watch page answers with a closing slash too.
        if (path == u"/watch" || path == u"/watch/") {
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
    if (candidate && isVideoID(*candidate))
        return candidate;
    return std::nullopt;
}

} // namespace YouTubeSite

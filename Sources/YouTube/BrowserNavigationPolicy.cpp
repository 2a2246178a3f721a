#include "YouTube/BrowserNavigationPolicy.h"

#include "Models/YouTubeSite.h"

namespace BrowserNavigationPolicy {

bool isAllowedHost(const QString &host)
{
    return YouTubeSite::isSiteHost(host) || host == QString::fromUtf16(YouTubeSite::kShortLinkHost)
           || host == QString::fromUtf16(YouTubeSite::kSignInHost)
           || host == QString::fromUtf16(YouTubeSite::kConsentHost);
}

Decision decide(const QUrl &url, Kind kind, bool isMainFrame)
{
    if (url.isEmpty() || !url.isValid())
        return Decision::cancel;
    const QString scheme = url.scheme();
    const bool web = scheme == u"https" || scheme == u"http";
    if (!isMainFrame) {
        // Players and sign-in widgets live in frames; local files and other
        // schemes never load, not even there.
        const bool frameScheme = web || scheme == u"about" || scheme == u"data" || scheme == u"blob";
        return frameScheme ? Decision::allow : Decision::cancel;
    }
    if (!web)
        return Decision::cancel;
    if (isAllowedHost(url.host().toLower()))
        return Decision::allow;
    return kind == Kind::linkClicked ? Decision::openExternally : Decision::cancel;
}

Decision decideNewWindow(const QUrl &url, bool userInitiated)
{
    return userInitiated ? decide(url, Kind::linkClicked, true) : Decision::cancel;
}

} // namespace BrowserNavigationPolicy

bool ExternalOpenThrottle::allow(const QUrl &url, qint64 nowMs)
{
    for (auto it = m_lastOpened.begin(); it != m_lastOpened.end();) {
        if (nowMs - it.value() >= kIntervalMs)
            it = m_lastOpened.erase(it);
        else
            ++it;
    }
    const QString key = url.toString(QUrl::FullyEncoded);
    if (m_lastOpened.contains(key))
        return false;
    m_lastOpened.insert(key, nowMs);
    return true;
}

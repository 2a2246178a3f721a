#pragma once

#include <QHash>
#include <QString>
#include <QUrl>

// What the browser window lets its page do: which navigations load, which are
// refused, and which clicked links go to the default browser instead. Pure
// logic over the address, the kind of navigation and the frame; any thread.
namespace BrowserNavigationPolicy {

enum class Kind { linkClicked, typed, formSubmitted, backForward, reload, redirect, other };
enum class Decision { allow, cancel, openExternally };

// The site, its subdomains, its short-link host and the owner's sign-in and
// consent hosts (`host` lower case).
bool isAllowedHost(const QString &host);

// One navigation of the page. Frames inside the page may load any http(s),
// about:, data: or blob: address; the main frame only http(s) addresses on
// the allowed hosts. A clicked link to another host opens externally; any
// other navigation there is only refused.
Decision decide(const QUrl &url, Kind kind, bool isMainFrame);

// A request for a new window: one the user started counts as a clicked link in
// the main frame; one a script started on its own is refused.
Decision decideNewWindow(const QUrl &url, bool userInitiated);

} // namespace BrowserNavigationPolicy

// Lets one address go to the default browser at most once a second, so a page
// that repeats a click cannot flood the desktop. Keeps only the last second.
class ExternalOpenThrottle {
public:
    static constexpr qint64 kIntervalMs = 1000;

    // Whether `url` may be opened at `nowMs` (a steady clock); records it if so.
    bool allow(const QUrl &url, qint64 nowMs);

private:
    QHash<QString, qint64> m_lastOpened;
};

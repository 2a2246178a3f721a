#pragma once

#include <optional>

#include <QString>
#include <QStringView>
#include <QUrl>

// The video site's hosts, lower case, and its one rule for the video an
// address names: the browser's, its navigation policy's and the audio
// engine's track keys'. Pure functions; any thread.
namespace YouTubeSite {

// The bare domain; every subdomain of it belongs to the site too.
inline constexpr char16_t kBareHost[] = u"youtube.com";
// Where the home, watch and search pages live.
inline constexpr char16_t kWebHost[] = u"www.youtube.com";
inline constexpr char16_t kShortLinkHost[] = u"youtu.be";
// The site owner's account sign-in and cookie-consent pages.
inline constexpr char16_t kSignInHost[] = u"accounts.google.com";
inline constexpr char16_t kConsentHost[] = u"consent.google.com";

// The bare host or any host ending in "." and the bare host (`host` lower case).
inline bool isSiteHost(const QString &host)
{
    const QString bare = QString::fromUtf16(kBareHost);
    return host == bare || host.endsWith(u'.' + bare);
}

// Exactly 11 characters, each an ASCII letter or digit, "-" or "_"; no
// trimming, and a lookalike (a fullwidth letter) is none.
bool isVideoID(QStringView text);

// The video ID an http(s) address of the site names: a short link with one
// path component, "/watch?v=" or "/watch/?v=" (the first "v" only), or
// "/shorts/", "/live/" or "/embed/" plus the ID, on the site's host or any
// subdomain. None for credentials, other schemes, other hosts and paths.
std::optional<QString> videoID(const QUrl &url);

} // namespace YouTubeSite

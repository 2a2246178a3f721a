#pragma once

#include <QString>

// The video site's hosts, lower case: one set for the browser's video-ID rule,
// its navigation policy and the audio engine's track-key rule.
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

} // namespace YouTubeSite

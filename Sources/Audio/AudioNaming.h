#pragma once

#include <optional>

#include <QString>

#include "Models/YouTubeSite.h"

// The rules that turn track keys into video IDs and titles and IDs into file
// names. Pure functions; any thread.
namespace AudioNaming {

// The video site's hosts, lower case.
inline constexpr const auto &kSiteDomain = YouTubeSite::kBareHost;
inline constexpr const auto &kShortLinkHost = YouTubeSite::kShortLinkHost;
inline constexpr const auto &kWebHost = YouTubeSite::kWebHost;

// The video ID a track key names: a bare ID, or a link that names one by the
// site's rule (YouTubeSite::videoID), as the browser reads its addresses.
// Asked for every row on every repaint and status query, so each key is parsed
// once and its answer remembered (a cache bounded by the keys' length, shared
// by all threads).
std::optional<QString> stableVideoID(const QString &trackKey);

// `text` itself when it is exactly 11 characters, each an ASCII letter or
// digit, "-" or "_"; else none. No trimming.
std::optional<QString> validVideoID(const QString &text);

// Every scalar that is not a letter, mark, number, "-" or "_" becomes "_".
QString safeComponent(const QString &text);

// A file name stem (no extension) made from a song title: forbidden and
// control characters become " - " separators, whitespace runs one space, no
// leading dot, at most 180 characters and short enough that the stem plus
// " 99.mp3" fits a 255-byte file name. May be empty.
QString safeDisplayFilename(const QString &title);

// The site's watch page of a valid video ID.
QString watchURL(const QString &videoID);

} // namespace AudioNaming

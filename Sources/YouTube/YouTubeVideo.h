#pragma once

#include <optional>

#include <QString>
#include <QUrl>

#include "Models/ConsoleModels.h"

// One video of the site as the browser window and the manual downloads name it,
// with the browser's own rules for video IDs, search-field destinations and
// page readings. Every value comes from selection(), so `id` is always 11 ASCII
// letters, digits, "-" or "_", and `title` is trimmed, not empty and not "YouTube".
// Pure value and functions; any thread.
struct YouTubeVideo {
    QString id;
    QString title;
    QString channel; // trimmed; empty when the page gave none

    bool operator==(const YouTubeVideo &) const = default;

    // The request card the audio engine is asked about: the ID as track key,
    // the title, the channel as artist, approved, nothing else.
    QueueCard queueCard() const;

    // The video ID an address names, by the site's one rule
    // (YouTubeSite::videoID), which track keys follow too.
    static std::optional<QString> videoID(const QUrl &url);

    // What the search field opens for `text`: a typed link to a video becomes its
    // canonical watch page, anything else the site's search for the trimmed text.
    // Always https on the site's web host; none for blank text.
    static std::optional<QUrl> destination(const QString &text);

    // The video a page reading names, when it names the same video as the
    // page's address and has a usable title.
    static std::optional<YouTubeVideo> selection(const QUrl &pageURL, const std::optional<QString> &metadataID,
                                                 const std::optional<QString> &title,
                                                 const std::optional<QString> &channel);

    // "https://www.youtube.com/watch?v=<id>" and the site's home page.
    static QUrl watchURL(const QString &id);
    static QUrl homeURL();
};

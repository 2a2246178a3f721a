#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

// An update feed: RSS 2.0 whose items name a release and the page it is downloaded
// from. Nothing in it is ever run; the page is only opened in the browser.
//
//   <rss version="2.0"><channel>
//     <item>
//       <title>Cratewise 0.2.0</title>
//       <version>0.2.0</version>
//       <link>https://cratewise.app/download</link>
//       <description>What changed</description>
//     </item>
//   </channel></rss>
//
// The feed is trusted only with a detached Ed25519 signature of its exact bytes,
// served base64-encoded beside it (the feed's address with ".sig" added to its path).
struct AppcastFeed {
    struct Item {
        QString title;
        QVersionNumber version;
        QUrl downloadPage; // https only
        QString notes;

        bool operator==(const Item &) const = default;
    };

    // Items with a version and an https download page, in feed order.
    QList<Item> items;

    // None when the text is not such a feed (a document type declaration included).
    static std::optional<AppcastFeed> parse(const QByteArray &xml);
    // Where the signature of the feed at `feedURL` is served.
    static QUrl signatureURL(const QUrl &feedURL);
    // Whether `signatureBase64` is the Ed25519 signature of `data` by the key whose 32
    // raw bytes `publicKeyBase64` encodes. Malformed input is simply not a match. The
    // check runs in the signature module of the app's library folder, loaded on first
    // use; without that module nothing is a match.
    static bool isSignedBy(const QByteArray &data, const QByteArray &signatureBase64,
                           const QByteArray &publicKeyBase64);
    // The same check through the signature module at `modulePath`.
    static bool isSignedBy(const QByteArray &data, const QByteArray &signatureBase64, const QByteArray &publicKeyBase64,
                           const QString &modulePath);
    // Where the app keeps its signature module.
    static QString signatureModulePath();

    // The item with the highest version; none for an empty feed.
    std::optional<Item> newest() const;

    bool operator==(const AppcastFeed &) const = default;
};

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "FeedSigner.h"
#include "Platform/AppcastFeed.h"

namespace {

QByteArray feedWith(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel><title>Cratewise</title>" + items
           + "</channel></rss>";
}

QByteArray item(const QByteArray &version, const QByteArray &link, const QByteArray &extra = {})
{
    return "<item><title>Cratewise " + version + "</title><version>" + version + "</version><link>" + link + "</link>"
           + extra + "</item>";
}

} // namespace

TEST(AppcastFeed, KeepsItemsWithAVersionAndASecureDownloadPage)
{
    const std::optional<AppcastFeed> feed = AppcastFeed::parse(
        feedWith(item("0.3.0", "https://cratewise.app/download", "<description>Faster start.</description>")
                 + item("0.9.0", "http://cratewise.app/download") + item("0.8.0", "file:///usr/bin/true")
                 + item("", "https://cratewise.app/download") + item("0.2.1", "https://cratewise.app/old")));
    ASSERT_TRUE(feed.has_value());
    ASSERT_EQ(feed->items.size(), 2);
    EXPECT_EQ(feed->items[0].version, QVersionNumber(0, 3, 0));
    EXPECT_EQ(feed->items[0].downloadPage, QUrl("https://cratewise.app/download"));
    EXPECT_EQ(feed->items[0].notes, QStringLiteral("Faster start."));
    EXPECT_EQ(feed->items[0].title, QStringLiteral("Cratewise 0.3.0"));
    EXPECT_EQ(feed->newest()->version, QVersionNumber(0, 3, 0));
}

TEST(AppcastFeed, NewestIsTheHighestVersionWhereverItStands)
{
    const std::optional<AppcastFeed> feed =
        AppcastFeed::parse(feedWith(item("0.2.0", "https://a.example/2") + item("0.10.0", "https://a.example/10")
                                    + item("0.9.1", "https://a.example/9")));
    ASSERT_TRUE(feed.has_value());
    EXPECT_EQ(feed->newest()->downloadPage, QUrl("https://a.example/10"));
    EXPECT_EQ(AppcastFeed::parse(feedWith({}))->newest(), std::nullopt);
}

TEST(AppcastFeed, RefusesWhatIsNotAFeed)
{
    const QByteArray notFeeds[] = {
        "",
        "not xml",
        "<rss><channel><item>",
        "<html><body>Maintenance</body></html>",
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaa\">]><rss><channel></channel></rss>",
    };
    for (const QByteArray &text : notFeeds) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(AppcastFeed::parse(text), std::nullopt);
    }
}

TEST(AppcastFeed, TheSignatureSitsBesideTheFeed)
{
    EXPECT_EQ(AppcastFeed::signatureURL(QUrl("https://cratewise.app/appcast.xml")),
              QUrl("https://cratewise.app/appcast.xml.sig"));
    EXPECT_EQ(AppcastFeed::signatureURL(QUrl("https://cratewise.app/feed?channel=beta")),
              QUrl("https://cratewise.app/feed.sig?channel=beta"));
}

TEST(AppcastFeed, OnlyTheKeysOwnSignatureOfTheExactBytesMatches)
{
    const FeedSigner signer;
    const FeedSigner stranger;
    const QByteArray feed = feedWith(item("1.0.0", "https://cratewise.app/download"));
    const QByteArray key = signer.publicKeyBase64();
    const QByteArray signature = signer.signBase64(feed);

    struct Case {
        const char *what;
        QByteArray data;
        QByteArray signature;
        QByteArray key;
        bool matches;
    };
    const Case cases[] = {
        {"signed by the key", feed, signature, key, true},
        {"with a trailing newline in the files", feed, signature + "\n", key + "\n", true},
        {"one byte changed", QByteArray(feed).replace("1.0.0", "1.0.1"), signature, key, false},
        {"signed by another key", feed, stranger.signBase64(feed), key, false},
        {"signature not base64", feed, "!!!!", key, false},
        {"signature cut short", feed, signature.left(40), key, false},
        {"key of the wrong length", feed, signature, QByteArray(16, 'A').toBase64(), false},
        {"no key", feed, signature, QByteArray(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AppcastFeed::isSignedBy(c.data, c.signature, c.key), c.matches);
    }
}

TEST(AppcastFeed, ASignatureModuleThatCannotBeLoadedVerifiesNothing)
{
    const FeedSigner signer;
    const QByteArray feed = feedWith(item("1.0.0", "https://cratewise.app/download"));
    const QByteArray key = signer.publicKeyBase64();
    const QByteArray signature = signer.signBase64(feed);
    // The module the app ships accepts this feed: what follows fails on the module alone.
    ASSERT_TRUE(AppcastFeed::isSignedBy(feed, signature, key, AppcastFeed::signatureModulePath()));

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile notALibrary(folder.filePath(QStringLiteral("cratewise_signature.so")));
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("not a shared object");
    notALibrary.close();
    const QString otherModule = AppcastFeed::signatureModulePath().replace(QStringLiteral("cratewise_signature"),
                                                                           QStringLiteral("cratewise_heif"));

    const struct {
        const char *what;
        QString path;
    } cases[] = {
        {"no module there", folder.filePath(QStringLiteral("missing/cratewise_signature"))},
        {"a file that is not a library", notALibrary.fileName()},
        {"a library without the check", otherModule},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(AppcastFeed::isSignedBy(feed, signature, key, c.path));
    }
}

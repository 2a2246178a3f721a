#include <gtest/gtest.h>

#include <QUrlQuery>

#include "Audio/AudioNaming.h"
#include "YouTube/YouTubeVideo.h"

namespace {

const QString kID = QStringLiteral("Ab3_x-9QrZk");

std::optional<QString> idIn(const char *url)
{
    return YouTubeVideo::videoID(QUrl(QString::fromUtf8(url)));
}

} // namespace

TEST(YouTubeVideoTest, VideoIDsInAddresses)
{
    const struct {
        const char *url;
        std::optional<QString> id;
    } cases[] = {
        {"https://youtu.be/Ab3_x-9QrZk", kID},
        {"https://youtu.be/Ab3_x-9QrZk/extra", std::nullopt},
        {"https://youtu.be/", std::nullopt},
        {"HTTPS://www.youtube.com/watch?v=Ab3_x-9QrZk", kID},
        {"http://m.youtube.com/watch?list=x&v=Ab3_x-9QrZk&t=3", kID},
        {"https://music.youtube.com/watch?v=Ab3_x-9QrZk", kID},
        {"https://youtube.com/watch?v=&v=Ab3_x-9QrZk", std::nullopt},
        {"https://youtube.com/watch?v=Ab3_x-9QrZk&v=Zz3_x-9QrZk", kID},
        {"https://youtube.com/watch/?v=Ab3_x-9QrZk", kID},
        {"https://youtube.com/watch//?v=Ab3_x-9QrZk", std::nullopt},
        {"https://youtube.com/results?v=Ab3_x-9QrZk", std::nullopt},
        {"https://www.youtube.com/shorts/Ab3_x-9QrZk", kID},
        {"https://www.youtube.com/live/Ab3_x-9QrZk", kID},
        {"https://www.youtube.com/embed/Ab3_x-9QrZk", kID},
        {"https://www.youtube.com/embed/Ab3_x-9QrZk/more", std::nullopt},
        {"https://www.youtube.com/Shorts/Ab3_x-9QrZk", std::nullopt},
        {"https://notyoutube.com/watch?v=Ab3_x-9QrZk", std::nullopt},
        {"https://youtube.com.example.org/watch?v=Ab3_x-9QrZk", std::nullopt},
        {"https://user@www.youtube.com/watch?v=Ab3_x-9QrZk", std::nullopt},
        {"https://:secret@www.youtube.com/watch?v=Ab3_x-9QrZk", std::nullopt},
        {"ftp://www.youtube.com/watch?v=Ab3_x-9QrZk", std::nullopt},
        {"javascript:alert(1)//www.youtube.com/watch?v=Ab3_x-9QrZk", std::nullopt},
        {"www.youtube.com/watch?v=Ab3_x-9QrZk", std::nullopt},
        {"https://youtu.be/Ab3_x-9QrZ", std::nullopt},
        {"https://youtu.be/Ab3_x-9QrZkk", std::nullopt},
        {"https://youtu.be/Ab3_x.9QrZk", std::nullopt},
        {"https://youtu.be/Ab3_x%209QrZk", std::nullopt},
        {"https://youtu.be/Ab3_x-9QrZ%C3%A9", std::nullopt},
        {"https://youtu.be/aB3_X-9qRzK", QStringLiteral("aB3_X-9qRzK")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(idIn(c.url), c.id) << c.url;
        // A track key that is the same address names the same video for the engine.
        EXPECT_EQ(AudioNaming::stableVideoID(QString::fromUtf8(c.url)), c.id) << "as a track key: " << c.url;
    }
}

TEST(YouTubeVideoTest, SearchFieldDestinations)
{
    const QString watch = QStringLiteral("https://www.youtube.com/watch?v=") + kID;
    const auto search = [](const QString &text) {
        QUrl url(QStringLiteral("https://www.youtube.com/results"));
        url.setQuery(QStringLiteral("search_query=") + QString::fromLatin1(QUrl::toPercentEncoding(text)));
        return url;
    };
    const struct {
        QString typed;
        std::optional<QUrl> destination;
    } cases[] = {
        {QStringLiteral("  \n\t "), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("youtu.be/Ab3_x-9QrZk?t=42"), QUrl(watch)},
        {QStringLiteral(" https://m.youtube.com/shorts/Ab3_x-9QrZk "), QUrl(watch)},
        {QStringLiteral("www.youtube.com/watch?v=Ab3_x-9QrZk&list=PL1&index=2"), QUrl(watch)},
        {kID, search(kID)},
        {QStringLiteral("https://example.com/song"), search(QStringLiteral("https://example.com/song"))},
        {QStringLiteral("night drive"), search(QStringLiteral("night drive"))},
        {QStringLiteral("javascript:alert(1)"), search(QStringLiteral("javascript:alert(1)"))},
        {QStringLiteral("file:///etc/passwd"), search(QStringLiteral("file:///etc/passwd"))},
    };
    for (const auto &c : cases)
        EXPECT_EQ(YouTubeVideo::destination(c.typed), c.destination) << qPrintable(c.typed);
}

TEST(YouTubeVideoTest, SearchTextReachesTheSiteExactly)
{
    for (const QString &text : {QStringLiteral("C++"), QStringLiteral("AC/DC"), QStringLiteral("R&B"),
                                QStringLiteral("100%"), QStringLiteral("a#b?c=d"), QStringLiteral("Beyoncé  live")}) {
        const std::optional<QUrl> url = YouTubeVideo::destination(text);
        ASSERT_TRUE(url) << qPrintable(text);
        EXPECT_EQ(url->scheme(), u"https");
        EXPECT_EQ(url->host(), u"www.youtube.com");
        EXPECT_EQ(url->path(), u"/results");
        const QUrlQuery query(*url);
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1) << qPrintable(text);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("search_query"), QUrl::FullyDecoded), text.trimmed());
        EXPECT_FALSE(url->fragment().size()) << qPrintable(text);
    }
}

TEST(YouTubeVideoTest, SelectionNeedsTheAddressVideoAndAUsableTitle)
{
    const QUrl page(QStringLiteral("https://www.youtube.com/watch?v=") + kID);
    const std::optional<QString> none;
    const struct {
        QUrl url;
        std::optional<QString> id, title, channel;
        std::optional<YouTubeVideo> expected;
    } cases[] = {
        {page, kID, QStringLiteral("  Song \n"), QStringLiteral(" Band "), YouTubeVideo{kID, "Song", "Band"}},
        {page, kID, QStringLiteral("Song"), none, YouTubeVideo{kID, "Song", ""}},
        {page, none, QStringLiteral("Song"), none, std::nullopt},
        {page, QStringLiteral("ab3_x-9QrZk"), QStringLiteral("Song"), none, std::nullopt},
        {page, QStringLiteral("Zz9_x-9QrZk"), QStringLiteral("Song"), none, std::nullopt},
        {page, kID, none, none, std::nullopt},
        {page, kID, QStringLiteral(" \n "), none, std::nullopt},
        {page, kID, QStringLiteral(" YouTube\n"), none, std::nullopt},
        {QUrl(QStringLiteral("https://www.youtube.com/")), kID, QStringLiteral("Song"), none, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(YouTubeVideo::selection(c.url, c.id, c.title, c.channel), c.expected)
            << qPrintable(c.url.toString()) << " " << qPrintable(c.id.value_or("-"));
}

TEST(YouTubeVideoTest, RequestCardNamesTheSameVideoForTheEngine)
{
    const YouTubeVideo video = *YouTubeVideo::selection(QUrl(QStringLiteral("https://youtu.be/") + kID), kID,
                                                        QStringLiteral("Song"), QStringLiteral("Band"));
    const QueueCard card = video.queueCard();
    QueueCard expected;
    expected.trackKey = kID;
    expected.title = QStringLiteral("Song");
    expected.artist = QStringLiteral("Band");
    expected.state = QueueCard::State::approved;
    EXPECT_EQ(card, expected);
    EXPECT_EQ(AudioNaming::stableVideoID(card.trackKey), kID);
}

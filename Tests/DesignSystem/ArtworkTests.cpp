#include <gtest/gtest.h>

#include <QAbstractHttpServer>
#include <QBuffer>
#include <QHttpServerRequest>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWArtwork.h"
#include "ImageChecks.h"

using CWColor::Name;

namespace {

struct Resource {
    QByteArray status = "200 OK";
    QByteArray contentType = "image/png";
    QByteArray body;
    QByteArray setCookie;
};

// A loopback server answering fixed resources and recording what it was sent.
class ArtworkServer final : public QAbstractHttpServer {
public:
    ArtworkServer() { m_port = listen(QHostAddress::LocalHost); }

    void add(const QByteArray &path, Resource resource) { m_resources.insert(path, std::move(resource)); }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromLatin1(path));
    }
    int requestCount() const { return int(m_cookies.size()); }
    // The Cookie header of each request, in order.
    QList<QByteArray> cookies() const { return m_cookies; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_cookies.append(request.value("cookie"));
        const Resource resource = m_resources.value(request.url().path().toLatin1(),
                                                    Resource{"404 Not Found", "text/plain", "missing", {}});
        QByteArray reply = "HTTP/1.1 " + resource.status + "\r\nContent-Type: " + resource.contentType
                           + "\r\nContent-Length: " + QByteArray::number(resource.body.size()) + "\r\n";
        if (!resource.setCookie.isEmpty())
            reply += "Set-Cookie: " + resource.setCookie + "\r\n";
        reply += "\r\n" + resource.body;
        socket->write(reply);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    quint16 m_port = 0;
    QHash<QByteArray, Resource> m_resources;
    QList<QByteArray> m_cookies;
};

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// 100 × 50: red on the left half, blue on the right.
QByteArray redBluePng()
{
    QImage image(100, 50, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 50, 50, Qt::red);
    painter.fillRect(50, 0, 50, 50, Qt::blue);
    painter.end();
    return png(image);
}

bool finishes(QSignalSpy &spy) { return spy.count() > 0 || spy.wait(10000); }

} // namespace

TEST(Artwork, LoadsOnlyHttpAndHttpsUrlsWithAHost)
{
    struct Case {
        std::optional<QString> text;
        bool loadable;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {QString(), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("not a url"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("ftp://example.com/cover.png"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("data:image/png;base64,AAAA"), false},
        {QStringLiteral("https:///cover.png"), false},
        {QStringLiteral("https://i.ytimg.com/vi/abc/hqdefault.jpg"), true},
        {QStringLiteral("HTTP://127.0.0.1:8080/a.png"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("(absent)")).toStdString());
        EXPECT_EQ(CWArtwork::loadableUrl(c.text).has_value(), c.loadable);
    }
    EXPECT_DOUBLE_EQ(CWArtwork::placeholderSymbolSide(56), 19.04);
}

TEST(Artwork, ShowsTheImageScaledToFillTheSquare)
{
    ArtworkServer server;
    server.add("/cover.png", {"200 OK", "image/png", redBluePng(), {}});
    CWArtwork artwork(server.url("/cover.png"), 56, 8);
    QSignalSpy finished(&artwork, &CWArtwork::loadFinished);
    // Nothing is fetched until it is shown.
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(artwork.isWaitingToLoad());
    artwork.show();
    ASSERT_TRUE(finishes(finished));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_TRUE(artwork.hasImage());
    EXPECT_FALSE(artwork.isLoading());
    EXPECT_EQ(artwork.size(), QSize(56, 56));

    const QImage image = artwork.grab().toImage();
    EXPECT_TRUE(colorNear(image, QPoint(14, 28), Qt::red));
    EXPECT_TRUE(colorNear(image, QPoint(42, 28), Qt::blue));
    // Framed by a hairline in the line colour.
    EXPECT_TRUE(colorNear(image, QPoint(28, 0), CWColor::resolve(Name::line, Appearance::dark)));

    // A second artwork of the same URL comes from memory.
    CWArtwork again(server.url("/cover.png"), 40, 6);
    EXPECT_TRUE(again.hasImage());
    EXPECT_EQ(server.requestCount(), 1);
}

TEST(Artwork, FailuresShowThePlaceholder)
{
    ArtworkServer server;
    QImage huge(5000, 5000, QImage::Format_Mono);
    huge.fill(0);
    server.add("/missing.png", {"404 Not Found", "text/plain", "no", {}});
    server.add("/text.png", {"200 OK", "image/png", "this is not an image", {}});
    server.add("/oversized.png", {"200 OK", "image/png", QByteArray(CWArtwork::kMaxBodyBytes + 1024, 'x'), {}});
    server.add("/huge.png", {"200 OK", "image/png", png(huge), {}});
    for (const char *path : {"/missing.png", "/text.png", "/oversized.png", "/huge.png"}) {
        SCOPED_TRACE(path);
        CWArtwork artwork(server.url(path), 56, 8);
        QSignalSpy finished(&artwork, &CWArtwork::loadFinished);
        artwork.show();
        ASSERT_TRUE(finishes(finished));
        EXPECT_FALSE(finished.first().first().toBool());
        EXPECT_FALSE(artwork.hasImage());
        const QImage image = artwork.grab().toImage();
        EXPECT_TRUE(colorNear(image, QPoint(6, 28), CWColor::resolve(Name::raised, Appearance::dark)));
    }
}

TEST(Artwork, NoUrlMeansNoRequest)
{
    ArtworkServer server;
    const QString local = server.url("/cover.png").replace(QStringLiteral("http://"), QStringLiteral("file://"));
    for (const std::optional<QString> &text : {std::optional<QString>(), std::optional<QString>(QString()),
                                               std::optional<QString>(local)}) {
        CWArtwork artwork(text, 56, 8);
        artwork.show();
        EXPECT_FALSE(artwork.isLoading());
        EXPECT_FALSE(artwork.isWaitingToLoad());
        EXPECT_FALSE(artwork.hasImage());
    }
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(Artwork, NeitherKeepsNorSendsCookies)
{
    ArtworkServer server;
    server.add("/a.png", {"200 OK", "image/png", redBluePng(), "tracker=1; Path=/"});
    server.add("/b.png", {"200 OK", "image/png", redBluePng(), {}});
    for (const char *path : {"/a.png", "/b.png"}) {
        CWArtwork artwork(server.url(path), 56, 8);
        QSignalSpy finished(&artwork, &CWArtwork::loadFinished);
        artwork.show();
        ASSERT_TRUE(finishes(finished));
        EXPECT_TRUE(finished.first().first().toBool());
    }
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(server.cookies().at(1).isEmpty());
}

TEST(Artwork, DestroyedOrRepointedMidLoadDropsTheLoad)
{
    // A server that accepts and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QPointer<QTcpSocket>> connections;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { connections.append(silent.nextPendingConnection()); });
    const QString url = QStringLiteral("http://127.0.0.1:%1/slow.png").arg(silent.serverPort());

    auto *artwork = new CWArtwork(url, 56, 8);
    artwork->show();
    EXPECT_TRUE(artwork->isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !connections.isEmpty(); }, 5000));
    delete artwork;
    QTest::qWait(20);

    CWArtwork repointed(url, 56, 8);
    QSignalSpy finished(&repointed, &CWArtwork::loadFinished);
    repointed.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connections.size() >= 2; }, 5000));
    repointed.setUrlString(std::nullopt);
    EXPECT_FALSE(repointed.isLoading());
    QTest::qWait(20);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(repointed.hasImage());
}

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include <QAbstractHttpServer>
#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QHttpServerRequest>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QSemaphore>
#include <QThread>

#include "DesignSystem/Colors.h"
#include "Artwork/ArtworkImage.h"
#include "Artwork/ArtworkLoader.h"
#include "DesignSystem/Components/CWArtwork.h"
#include "ImageChecks.h"
#include "Support/ArtworkHost.h"
#include "Support/HostileImages.h"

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
    // Fetches may reach it only when `allowed`: artwork is refused from loopback otherwise.
    explicit ArtworkServer(bool allowed = true)
    {
        m_port = listen(QHostAddress::LocalHost);
        if (allowed)
            ArtworkLoader::allowLoopbackPortForTests(m_port);
    }

    void add(const QByteArray &path, Resource resource) { m_resources.insert(path, std::move(resource)); }
    // Answers `path` with `reply` as it stands, and closes the connection.
    void addRaw(const QByteArray &path, QByteArray reply) { m_raw.insert(path, std::move(reply)); }
    void redirect(const QByteArray &path, const QByteArray &status, const QByteArray &location)
    {
        m_resources.insert(path, {status, "text/plain", {}, {}});
        m_locations.insert(path, location);
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QString::fromLatin1(path));
    }
    quint16 port() const { return m_port; }
    int requestCount() const { return int(m_cookies.size()); }
    int requestCount(const QByteArray &path) const { return int(m_paths.count(path)); }
    // The Cookie header of each request, in order.
    QList<QByteArray> cookies() const { return m_cookies; }
    QList<QByteArray> hosts() const { return m_hosts; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_cookies.append(request.value("cookie"));
        m_paths.append(request.url().path().toLatin1());
        m_hosts.append(request.value("host"));
        if (const auto raw = m_raw.constFind(request.url().path().toLatin1()); raw != m_raw.cend()) {
            socket->write(*raw);
            socket->disconnectFromHost();
            return true;
        }
        const Resource resource =
            m_resources.value(request.url().path().toLatin1(), Resource{"404 Not Found", "text/plain", "missing", {}});
        QByteArray reply = "HTTP/1.1 " + resource.status + "\r\nContent-Type: " + resource.contentType
                           + "\r\nContent-Length: " + QByteArray::number(resource.body.size()) + "\r\n";
        if (!resource.setCookie.isEmpty())
            reply += "Set-Cookie: " + resource.setCookie + "\r\n";
        if (const QByteArray location = m_locations.value(request.url().path().toLatin1()); !location.isEmpty())
            reply += "Location: " + location + "\r\n";
        reply += "\r\n" + resource.body;
        socket->write(reply);
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    quint16 m_port = 0;
    QHash<QByteArray, Resource> m_resources;
    QHash<QByteArray, QByteArray> m_locations;
    QHash<QByteArray, QByteArray> m_raw;
    QList<QByteArray> m_cookies;
    QList<QByteArray> m_paths;
    QList<QByteArray> m_hosts;
};

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray png(const QImage &image)
{
    return encoded(image, "PNG");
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

bool finishes(QSignalSpy &spy)
{
    return spy.count() > 0 || spy.wait(10000);
}

// Shows an artwork of `url` until its load ends; whether it showed an image.
std::optional<bool> loads(const QString &url)
{
    if (!CWArtwork::loadableUrl(url))
        return false;
    CWArtwork artwork(url, 56, 8);
    QSignalSpy finished(&artwork, &CWArtwork::loadFinished);
    artwork.show();
    // What the loader knew already is shown at once.
    if (!artwork.isLoading())
        return artwork.hasImage();
    if (!finishes(finished))
        return std::nullopt;
    EXPECT_EQ(artwork.hasImage(), finished.first().first().toBool());
    return finished.first().first().toBool();
}

// Sends every connection an endless chunked body, in chunks of `chunkBytes`,
// as fast as it is read, from a thread of its own so the sender never waits on
// the receiver's event loop.
class EndlessServer final : public QThread {
public:
    explicit EndlessServer(qsizetype chunkBytes)
        : m_chunkBytes(chunkBytes)
    {
        start();
        m_listening.acquire();
    }
    ~EndlessServer() override
    {
        m_stop = true;
        wait();
    }
    quint16 port() const { return m_port; }
    qint64 bytesSent() const { return m_sent; }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        m_port = server.serverPort();
        m_listening.release();
        const QByteArray piece(m_chunkBytes, '\x5a');
        QByteArray chunks;
        while (chunks.size() < 64 * 1024)
            chunks += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        // It begins as a PNG does, so only the cap ends it.
        const QByteArray signature = "\x89PNG\r\n\x1A\n";
        const QByteArray start = QByteArray::number(signature.size(), 16) + "\r\n" + signature + "\r\n";
        while (!m_stop) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            socket->waitForReadyRead(2000);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n" + start);
            while (!m_stop && socket->state() == QAbstractSocket::ConnectedState) {
                if (socket->bytesToWrite() < 4 * chunks.size())
                    m_sent += socket->write(chunks);
                socket->waitForBytesWritten(50);
            }
        }
    }

private:
    const qsizetype m_chunkBytes;
    QSemaphore m_listening;
    std::atomic<quint16> m_port = 0;
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_sent = 0;
};

// The process's resident peak in kilobytes since the last reset.
qint64 peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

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
    server.redirect("/moved.png", "302 Found", "/missing.png");
    server.add("/text.png", {"200 OK", "image/png", "this is not an image", {}});
    server.add("/oversized.png", {"200 OK", "image/png", QByteArray(CWArtwork::kMaxBodyBytes + 1024, 'x'), {}});
    server.add("/huge.png", {"200 OK", "image/png", png(huge), {}});
    for (const char *path : {"/missing.png", "/moved.png", "/text.png", "/oversized.png", "/huge.png"}) {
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
    for (const std::optional<QString> &text :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(local)}) {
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

    ArtworkLoader::allowLoopbackPortForTests(silent.serverPort());
    const auto urlOf = [&](const char *path) {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(silent.serverPort()).arg(QLatin1String(path));
    };

    auto *artwork = new CWArtwork(urlOf("/slow.png"), 56, 8);
    artwork->show();
    EXPECT_TRUE(artwork->isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !connections.isEmpty(); }, 10000));
    delete artwork;
    QTest::qWait(20);

    // The fetch of the first goes on for others; another URL opens another.
    CWArtwork repointed(urlOf("/slower.png"), 56, 8);
    QSignalSpy finished(&repointed, &CWArtwork::loadFinished);
    repointed.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connections.size() >= 2; }, 10000));
    repointed.setUrlString(std::nullopt);
    EXPECT_FALSE(repointed.isLoading());
    QTest::qWait(20);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(repointed.hasImage());
}

TEST(Artwork, DecodesOnlyJpegPngAndWebpToldByTheirBytes)
{
    ArtworkServer server;
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
                           "<rect width='64' height='64' fill='green'/></svg>";
    struct Case {
        const char *path;
        QByteArray contentType;
        QByteArray body;
        bool loaded;
    };
    const Case cases[] = {
        {"/a.png", "image/png", encoded(picture, "PNG"), true},
        {"/a.jpg", "image/jpeg", encoded(picture, "JPEG"), true},
        {"/a.webp", "image/webp", encoded(picture, "WEBP"), true},
        // The type the host names does not matter; the bytes do.
        {"/png-as-jpeg.jpg", "image/jpeg", encoded(picture, "PNG"), true},
        {"/a.svg", "image/svg+xml", svg, false},
        {"/svg-as-png.png", "image/png", svg, false},
        {"/svgz", "image/svg+xml", "\x1f\x8b\x08\x00" + svg, false},
        {"/a.bmp", "image/bmp", encoded(picture, "BMP"), false},
        {"/a.ppm", "image/png", encoded(picture, "PPM"), false},
        // A PNG signature on other bytes is not decoded by another reader.
        {"/svg-behind-png-signature.png", "image/png", "\x89PNG\r\n\x1a\n" + svg, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.body.isEmpty());
        server.add(c.path, {"200 OK", c.contentType, c.body, {}});
        EXPECT_EQ(loads(server.url(c.path)), std::optional<bool>(c.loaded));
        EXPECT_EQ(server.requestCount(c.path), 1);
    }
}

TEST(Artwork, NothingIsFetchedFromThisMachine)
{
    // The server is not allowed: it stands for any service on the DJ's laptop.
    ArtworkServer server(false);
    server.add("/cover.png", {"200 OK", "image/png", redBluePng(), {}});
    const QString port = QString::number(server.port());
    const QString forms[] = {
        QStringLiteral("http://127.0.0.1:%1/cover.png"),  QStringLiteral("http://localhost:%1/cover.png"),
        QStringLiteral("http://127.1:%1/cover.png"),      QStringLiteral("http://2130706433:%1/cover.png"),
        QStringLiteral("http://0x7f000001:%1/cover.png"), QStringLiteral("http://[::ffff:127.0.0.1]:%1/cover.png"),
        QStringLiteral("http://[::1]:%1/cover.png"),      QStringLiteral("https://127.0.0.1:%1/cover.png"),
    };
    for (const QString &form : forms) {
        SCOPED_TRACE(form.toStdString());
        EXPECT_EQ(loads(form.arg(port)), std::optional<bool>(false));
    }
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(Artwork, RedirectsAreFollowedOnlyToAllowedAddresses)
{
    ArtworkServer forbidden(false);
    forbidden.add("/api/auth/logout", {"200 OK", "image/png", redBluePng(), {}});
    ArtworkServer host; // the one port fetches may reach
    const QByteArray inside = "http://127.0.0.1:" + QByteArray::number(forbidden.port()) + "/api/auth/logout";
    host.add("/cover.png", {"200 OK", "image/png", redBluePng(), {}});
    host.redirect("/moved.png", "301 Moved Permanently", "/cover.png");
    host.redirect("/inside.png", "302 Found", inside);
    host.redirect("/inside-by-name.png", "307 Temporary Redirect",
                  "http://localhost:" + QByteArray::number(forbidden.port()) + "/api/auth/logout");
    host.redirect("/file.png", "302 Found", "file:///etc/hostname");
    for (int i = 0; i < 7; ++i)
        host.redirect("/loop" + QByteArray::number(i), "302 Found", "/loop" + QByteArray::number(i + 1));
    host.add("/loop7", {"200 OK", "image/png", redBluePng(), {}});

    struct Case {
        const char *path;
        bool loaded;
    };
    const Case cases[] = {
        {"/moved.png", true}, {"/inside.png", false}, {"/inside-by-name.png", false},
        {"/file.png", false}, {"/loop0", false}, // seven hops: more than five redirects
        {"/loop3", true},                        // four hops
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(loads(host.url(c.path)), std::optional<bool>(c.loaded));
    }
    // The seven-hop chain stopped after five redirects; only the four-hop one went on.
    EXPECT_EQ(host.requestCount("/loop5"), 2);
    EXPECT_EQ(host.requestCount("/loop6"), 1);
    QTest::qWait(50);
    EXPECT_EQ(forbidden.requestCount(), 0);
}

TEST(Artwork, AnEndlessBodyEndsAtTheCapWithinBoundedMemory)
{
    // Settles what the first load costs once (plugins, threads) before measuring.
    {
        ArtworkServer warm;
        warm.add("/cover.png", {"200 OK", "image/png", redBluePng(), {}});
        ASSERT_EQ(loads(warm.url("/cover.png")), std::optional<bool>(true));
    }
    struct Case {
        const char *name;
        qsizetype chunkBytes;
    };
    const Case cases[] = {
        {"large chunks", 64 * 1024},
        // What holds the body must not cost more than its bytes do.
        {"chunks of a few bytes", 4},
    };
    // The app's thread is held up just as the request goes, as on a busy
    // machine: meanwhile the host must wait, not fill memory.
    ArtworkLoader::TestHooks hooks;
    hooks.requestSent = [] { QThread::msleep(300); };
    ArtworkLoader::setHooksForTests(hooks);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EndlessServer server(c.chunkBytes);
        ArtworkLoader::allowLoopbackPortForTests(server.port());
        ASSERT_TRUE(resetPeak());
        const qint64 before = peakKilobytes();
        ASSERT_GT(before, 0);
        EXPECT_EQ(loads(QStringLiteral("http://127.0.0.1:%1/endless.png").arg(server.port())),
                  std::optional<bool>(false));
        const qint64 grownKilobytes = peakKilobytes() - before;
        // It read the body up to the cap, and not much further.
        EXPECT_GE(server.bytesSent(), ArtworkLoader::kMaxBodyBytes);
        // The body itself is at most the cap; the rest is buffers and allocator slack.
        EXPECT_LT(grownKilobytes, 6 * ArtworkLoader::kMaxBodyBytes / 1024) << grownKilobytes << " kB";
        std::cout << c.name << ": peak grew by " << grownKilobytes << " kB, " << server.bytesSent() / 1024
                  << " kB sent\n";
    }
    ArtworkLoader::setHooksForTests({});
}

// A host that frames its reply in any way two readers could take differently,
// or cuts it short, shows nothing; sound framings of every kind show the cover.
// Each host closes after its reply, so a reply read past its framing would
// still end, and show.
TEST(Artwork, OnlySoundlyFramedRepliesAreShown)
{
    ArtworkServer server;
    const QByteArray picture = redBluePng();
    server.add("/cover.png", {"200 OK", "image/png", picture, {}});
    const QByteArray size = QByteArray::number(picture.size());
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
    const QByteArray length = "Content-Length: " + size + "\r\n";
    const QByteArray chunked = "Transfer-Encoding: chunked\r\n";
    // The picture in two chunks, the first size line followed by `extension`.
    const auto chunks = [&](const QByteArray &extension) {
        return "10" + extension + "\r\n" + picture.first(16) + "\r\n" + QByteArray::number(picture.size() - 16, 16)
               + "\r\n" + picture.sliced(16) + "\r\n";
    };
    const QByteArray lastChunk = "0\r\n\r\n";
    QByteArray interimHeads;
    while (interimHeads.size() <= 64 * 1024)
        interimHeads += "HTTP/1.1 103 Early Hints\r\nLink: <" + QByteArray(1000, 'a') + ">\r\n\r\n";
    struct Case {
        const char *path;
        QByteArray reply;
        bool shown;
    };
    const Case cases[] = {
        {"/chunked", head + chunked + "\r\n" + chunks(";name=value") + "0\r\nExpires: 0\r\n\r\n", true},
        {"/bare-line-feeds", "HTTP/1.1 200 OK\nContent-Length: " + size + "\n\n" + picture, true},
        {"/after-interim-replies", "HTTP/1.1 100 Continue\r\n\r\n" + head + length + "\r\n" + picture, true},
        {"/until-close", "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n\r\n" + picture, true},
        {"/one-length-twice", head + length + length + "\r\n" + picture, true},
        {"/no-status-line", picture, false},
        {"/folded-header", head + "X-Note: a\r\n b\r\n" + length + "\r\n" + picture, false},
        {"/space-before-colon", head + "Content-Length : " + size + "\r\n\r\n" + picture, false},
        {"/carriage-return-inside", head + "Content-Length: " + size + "\r\r\n\r\n" + picture, false},
        {"/signed-length", head + "Content-Length: +" + size + "\r\n\r\n" + picture, false},
        {"/two-lengths", head + length + "Content-Length: 1\r\n\r\n" + picture, false},
        {"/negative-length", head + "Content-Length: -1\r\n\r\n" + picture, false},
        {"/overflowing-length", head + "Content-Length: 99999999999999999999999\r\n\r\n" + picture, false},
        {"/length-and-chunks", head + length + chunked + "\r\n" + chunks({}) + lastChunk, false},
        {"/other-coding", head + "Transfer-Encoding: gzip, chunked\r\n\r\n" + chunks({}) + lastChunk, false},
        {"/prefixed-chunk-size", head + chunked + "\r\n0x" + chunks({}) + lastChunk, false},
        {"/chunk-longer-than-its-size", head + chunked + "\r\n8\r\n" + picture + "\r\n" + lastChunk, false},
        {"/chunk-past-the-cap",
         head + chunked + "\r\n" + QByteArray::number(ArtworkLoader::kMaxBodyBytes + 1, 16) + "\r\n" + picture, false},
        {"/body-cut-short", head + "Content-Length: " + QByteArray::number(picture.size() + 1) + "\r\n\r\n" + picture,
         false},
        {"/chunks-cut-short", head + chunked + "\r\n" + chunks({}), false},
        {"/head-cut-short", head + length, false},
        {"/redirect-cut-short", "HTTP/1.1 302 Found\r\nLocation: /cover.png\r\n", false},
        {"/two-redirect-targets",
         "HTTP/1.1 302 Found\r\nLocation: /missing.png\r\nLocation: /cover.png\r\nContent-Length: 0\r\n\r\n", false},
        {"/interim-replies-past-the-head-cap", interimHeads + head + length + "\r\n" + picture, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        server.addRaw(c.path, c.reply);
        EXPECT_EQ(loads(server.url(c.path)), std::optional<bool>(c.shown));
    }
}

TEST(Artwork, OneUrlIsFetchedOnceForEveryWidgetShowingIt)
{
    ArtworkServer server;
    server.add("/cover.png", {"200 OK", "image/png", redBluePng(), {}});
    server.add("/broken.png", {"500 Internal Server Error", "text/plain", "no", {}});
    for (const char *path : {"/cover.png", "/broken.png"}) {
        SCOPED_TRACE(path);
        const bool works = QByteArray(path) == "/cover.png";
        // A queue row, the inspector and a tray row at once.
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        QList<CWArtwork *> artworks;
        for (const int side : {46, 148, 28})
            artworks.append(new CWArtwork(server.url(path), side, 6));
        for (CWArtwork *artwork : std::as_const(artworks))
            layout->addWidget(artwork);
        QSignalSpy finished(artworks.last(), &CWArtwork::loadFinished);
        window.show();
        ASSERT_TRUE(finishes(finished));
        for (CWArtwork *artwork : std::as_const(artworks)) {
            EXPECT_FALSE(artwork->isLoading());
            EXPECT_EQ(artwork->hasImage(), works);
        }
        // Shown again later, from the cache or the remembered failure.
        CWArtwork later(server.url(path), 46, 6);
        later.show();
        EXPECT_FALSE(later.isLoading());
        EXPECT_FALSE(later.isWaitingToLoad());
        EXPECT_EQ(later.hasImage(), works);
        QTest::qWait(50);
        EXPECT_EQ(server.requestCount(path), 1);
    }
}

TEST(Artwork, PinnedConnectionsStillNameTheHost)
{
    // Plain HTTP: the connection goes to the checked address, the Host header names the host.
    ArtworkServer server;
    server.add("/cover.png", {"200 OK", "image/png", redBluePng(), {}});
    EXPECT_EQ(loads(QStringLiteral("http://localhost:%1/cover.png").arg(server.port())), std::optional<bool>(true));
    EXPECT_EQ(server.hosts(), QList<QByteArray>{"localhost:" + QByteArray::number(server.port())});

    // HTTPS: a TLS server whose default certificate names another host, and
    // whose certificate for "localhost" is chosen only when the client names
    // that host in its hello. The image loads only if the hello names the host
    // and the certificate is checked against the host rather than the address.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto makeCertificate = [&](const QString &name) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:") + name,
                       QStringLiteral("-keyout"), folder.filePath(name + QStringLiteral(".key")),
                       QStringLiteral("-out"), folder.filePath(name + QStringLiteral(".pem"))});
        return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
    };
    ASSERT_TRUE(makeCertificate(QStringLiteral("elsewhere.test")));
    ASSERT_TRUE(makeCertificate(QStringLiteral("localhost")));
    // Served as it stands, headers included: the length lets the reply end
    // without waiting for the server to close.
    QFile served(folder.filePath(QStringLiteral("cover.png")));
    ASSERT_TRUE(served.open(QIODevice::WriteOnly));
    const QByteArray image = redBluePng();
    served.write("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(image.size())
                 + "\r\n\r\n" + image);
    served.close();

    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    for (const char *name : {"elsewhere.test", "localhost"}) {
        trusting.addCaCertificates(
            QSslCertificate::fromPath(folder.filePath(QLatin1String(name) + QStringLiteral(".pem"))));
    }
    QSslConfiguration::setDefaultConfiguration(trusting);

    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    QProcess tlsServer;
    tlsServer.setWorkingDirectory(folder.path());
    tlsServer.setProcessChannelMode(QProcess::MergedChannels);
    tlsServer.start(QStringLiteral("openssl"),
                    {QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:%1").arg(port),
                     QStringLiteral("-cert"), QStringLiteral("elsewhere.test.pem"), QStringLiteral("-key"),
                     QStringLiteral("elsewhere.test.key"), QStringLiteral("-servername"), QStringLiteral("localhost"),
                     QStringLiteral("-cert2"), QStringLiteral("localhost.pem"), QStringLiteral("-key2"),
                     QStringLiteral("localhost.key"), QStringLiteral("-HTTP")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tlsServer.readAll().contains("ACCEPT"); }, 10000));
    ArtworkLoader::allowLoopbackPortForTests(port);
    EXPECT_EQ(loads(QStringLiteral("https://localhost:%1/cover.png").arg(port)), std::optional<bool>(true));
    // Addressed by its IP, the server cannot prove it is "localhost": refused.
    EXPECT_EQ(loads(QStringLiteral("https://127.0.0.1:%1/cover.png").arg(port)), std::optional<bool>(false));
    tlsServer.kill();
    tlsServer.waitForFinished();
}

TEST(Artwork, OnlyCoversOfBoundedDecodingCostAreDecoded)
{
    ArtworkServer server;
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    struct Case {
        const char *path;
        QByteArray body;
        bool loaded;
    };
    const Case cases[] = {
        {"/progressive.jpg", HostileImages::progressiveJpeg(64), true},
        {"/eight-bit.png", encoded(picture, "PNG"), true},
        // Each repeated scan is another pass over the whole image.
        {"/repeated-scans.jpg", HostileImages::repeatedScanJpeg(64, 3000), false},
        // Twice the memory at several times the cost, for nothing a cover shows.
        {"/sixteen-bit.png", HostileImages::sixteenBitPng(64), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.body.isEmpty());
        server.add(c.path, {"200 OK", "image/jpeg", c.body, {}});
        EXPECT_EQ(loads(server.url(c.path)), std::optional<bool>(c.loaded));
    }
}

TEST(Artwork, WhatIsNoPictureIsRefusedBeforeItsBodyComes)
{
    ArtworkHost host;
    ArtworkLoader::allowLoopbackPortForTests(host.port());
    // Inside the body cap, so only its type or its first bytes can refuse it early.
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>";
    while (svg.size() < ArtworkLoader::kMaxBodyBytes - 1024)
        svg += "<rect width='64' height='64' fill='green'/>";
    svg += "</svg>";
    ASSERT_LE(svg.size(), ArtworkLoader::kMaxBodyBytes);
    struct Case {
        const char *path;
        QByteArray contentType;
    };
    const Case cases[] = {
        {"/named.svg", "image/svg+xml"},
        {"/unnamed.svg", "image/svg+xml; charset=utf-8"},
        {"/svg-as-png.png", "image/png"},
        {"/untyped", "application/octet-stream"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The rest comes only to a client still waiting for it seconds later.
        host.serve(c.path, {c.contentType, svg, ArtworkHost::Pace::pausing});
        EXPECT_EQ(loads(host.url(c.path)), std::optional<bool>(false));
        EXPECT_EQ(host.sentInFull(c.path), 0);
        EXPECT_LE(host.bodyBytesSent(c.path), ArtworkHost::kPauseAfterBytes);
    }
}

// A host's share of the fetches is counted where its connections go: many
// names of one address hold no more of the slots than one name does, and a
// guest's cover from another address comes while they stall.
TEST(Artwork, OneHostCannotHoldEveryFetchByManyNames)
{
    ArtworkHost host(2);
    ASSERT_TRUE(host.isListening());
    ArtworkLoader::allowLoopbackPortForTests(host.port());
    ArtworkLoader::TestHooks hooks;
    hooks.lookup = [](const QString &name) -> std::optional<QHostInfo> {
        QHostInfo info;
        info.setAddresses({QHostAddress(name == QLatin1String("guest.test") ? QStringLiteral("127.0.0.2")
                                                                            : QStringLiteral("127.0.0.1"))});
        return info;
    };
    ArtworkLoader::setHooksForTests(hooks);
    host.serve("/cover.png", {"image/png", redBluePng(), ArtworkHost::Pace::whole});
    host.serve("/silent.png", {"image/png", redBluePng(), ArtworkHost::Pace::silent});
    std::vector<std::unique_ptr<CWArtwork>> stalled;
    for (int i = 0; i < 2 * ArtworkLoader::kMaxFetches; ++i) {
        stalled.push_back(
            std::make_unique<CWArtwork>(host.url("/silent.png", QStringLiteral("name%1.test").arg(i)), 56, 8));
        stalled.back()->show();
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return host.requests("/silent.png") == ArtworkLoader::kMaxFetchesPerHost; }, 10000));

    CWArtwork cover(host.url("/cover.png", QStringLiteral("guest.test")), 56, 8);
    QSignalSpy finished(&cover, &CWArtwork::loadFinished);
    cover.show();
    ASSERT_TRUE(finishes(finished));
    EXPECT_TRUE(cover.hasImage());
    // It did not wait for one of the silent address's fetches to give up, and
    // that address never had more than its share connected.
    for (const auto &artwork : stalled)
        EXPECT_TRUE(artwork->isLoading());
    EXPECT_EQ(host.requests("/silent.png"), ArtworkLoader::kMaxFetchesPerHost);
    ArtworkLoader::setHooksForTests({});
}

TEST(Artwork, ABodyThatTricklesIsGivenUpLongBeforeTheFetchDeadline)
{
    ArtworkHost host;
    ArtworkLoader::allowLoopbackPortForTests(host.port());
    // A whole cover at five bytes a second: minutes.
    host.serve("/trickle.png", {"image/png", redBluePng(), ArtworkHost::Pace::trickle});
    CWArtwork artwork(host.url("/trickle.png"), 56, 8);
    QSignalSpy finished(&artwork, &CWArtwork::loadFinished);
    artwork.show();
    // The fetch deadline is 20 s; the bound here is well inside it.
    ASSERT_TRUE(finished.wait(14000));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(host.sentInFull("/trickle.png"), 0);
}

// Whatever a cover carries beside its pixels stays out of memory: it is shown,
// and what the cache keeps of it is its pixels alone.
TEST(Artwork, CoversAreKeptWithoutTheirText)
{
    ArtworkServer server;
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(20, 140, 160));
    const QByteArray plain = png(picture);
    // Transparent on the left, by a palette whose transparency is a chunk of its own.
    QImage palette(64, 64, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(20, 140, 160)});
    for (int y = 0; y < 64; ++y) {
        std::fill_n(palette.scanLine(y), 32, uchar(0));
        std::fill_n(palette.scanLine(y) + 32, 32, uchar(1));
    }
    QImage commented = picture;
    commented.setText(QStringLiteral("Comment"), QString(64 * 1024, QLatin1Char('a')));
    constexpr qsizetype kMegabyte = 1024 * 1024;
    using HostileImages::pngWithText;
    using HostileImages::TextPlace;
    struct Case {
        const char *path;
        QByteArray body;
        bool transparentLeft = false;
    };
    const Case cases[] = {
        {"/text.png", pngWithText(plain, "tEXt", 3, 1000)},
        {"/compressed-text.png", pngWithText(plain, "zTXt", 4, kMegabyte)},
        {"/international-text.png", pngWithText(plain, "iTXt", 4, kMegabyte)},
        {"/text-after-pixels.png", pngWithText(plain, "zTXt", 4, kMegabyte, TextPlace::afterPixels)},
        {"/large-private-chunk.png", pngWithText(plain, "prVt", 2, kMegabyte)},
        {"/palette.png", pngWithText(png(palette), "zTXt", 2, kMegabyte), true},
        {"/commented.jpg", encoded(commented, "JPEG")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.body.isEmpty());
        server.add(c.path, {"200 OK", "image/png", c.body, {}});
        ASSERT_EQ(loads(server.url(c.path)), std::optional<bool>(true));
        const QImage kept = ArtworkLoader::shared()->image(ArtworkLoader::keyOf(QUrl(server.url(c.path))));
        ASSERT_EQ(kept.size(), QSize(64, 64));
        EXPECT_EQ(kept.textKeys(), QStringList());
        EXPECT_EQ(ArtworkImage::heldBytes(kept), kept.sizeInBytes());
        EXPECT_TRUE(colorNear(kept, QPoint(48, 32), QColor(20, 140, 160)));
        EXPECT_EQ(qAlpha(kept.pixel(8, 32)), c.transparentLeft ? 0 : 255);
    }
}

// The answer to a host lookup that is waiting in the event loop as the fetch's
// deadline passes is taken by one of the two, and the other finds nothing.
TEST(Artwork, AHostAnswerDueWithTheDeadlineEndsTheFetchOnce)
{
    ArtworkServer server;
    server.add("/cover.png", {"200 OK", "image/png", redBluePng(), {}});
    constexpr int kDeadlineMs = 200;
    struct Case {
        const char *host;
        bool answers;
    };
    const Case cases[] = {
        {"answering.test", true},
        {"silent.test", false},
    };
    ArtworkLoader::TestHooks hooks;
    hooks.fetchDeadlineMs = kDeadlineMs;
    hooks.lookup = [&](const QString &host) -> std::optional<QHostInfo> {
        if (host != QLatin1String("answering.test"))
            return std::nullopt;
        QHostInfo info;
        info.setAddresses({QHostAddress(QHostAddress::LocalHost)});
        return info;
    };
    ArtworkLoader::setHooksForTests(hooks);
    ArtworkLoader *loader = ArtworkLoader::shared();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        const QUrl url(QStringLiteral("http://%1:%2/cover.png").arg(QLatin1String(c.host)).arg(server.port()));
        QSignalSpy finished(loader, &ArtworkLoader::finished);
        loader->acquire(url);
        // The answer is queued by now; nothing runs until the deadline has passed too.
        if (c.answers)
            QThread::msleep(3 * kDeadlineMs);
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(finished.first().first().toString(), ArtworkLoader::keyOf(url));
        QTest::qWait(2 * kDeadlineMs);
        EXPECT_EQ(finished.count(), 1);
    }
    // The loader goes on fetching.
    ArtworkLoader::setHooksForTests({});
    EXPECT_EQ(loads(server.url("/cover.png")), std::optional<bool>(true));
}

TEST(Artwork, ADecodeThatThrowsFailsAndFreesItsSlot)
{
    ArtworkServer server;
    ArtworkLoader::TestHooks hooks;
    hooks.decode = [](const QList<QByteArray> &) -> QImage { throw std::bad_alloc(); };
    ArtworkLoader::setHooksForTests(hooks);
    // As many as one host may have running at once.
    std::vector<std::unique_ptr<CWArtwork>> throwing;
    std::vector<std::unique_ptr<QSignalSpy>> finished;
    for (int i = 0; i < ArtworkLoader::kMaxFetchesPerHost; ++i) {
        const QByteArray path = "/throws" + QByteArray::number(i) + ".png";
        server.add(path, {"200 OK", "image/png", redBluePng(), {}});
        throwing.push_back(std::make_unique<CWArtwork>(server.url(path.constData()), 56, 8));
        finished.push_back(std::make_unique<QSignalSpy>(throwing.back().get(), &CWArtwork::loadFinished));
        throwing.back()->show();
    }
    for (const auto &spy : finished) {
        ASSERT_TRUE(finishes(*spy));
        EXPECT_FALSE(spy->first().first().toBool());
    }
    ArtworkLoader::setHooksForTests({});
    server.add("/cover.png", {"200 OK", "image/png", redBluePng(), {}});
    EXPECT_EQ(loads(server.url("/cover.png")), std::optional<bool>(true));
}

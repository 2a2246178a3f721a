#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include "AppBinary.h"
#include "ShellTestSupport.h"
#include "Support/ArtworkHost.h"
#include "Support/HostileImages.h"

namespace {

struct Cover {
    QByteArray path;
    QString host;
    ArtworkHost::Resource resource;
};

// Covers a guest may name: each repeated scan is one more pass over sixteen
// million pixels, and sixteen bits a sample double every pixel. The headers
// refuse them.
std::vector<Cover> hostileCovers()
{
    const QByteArray jpeg = HostileImages::repeatedScanJpeg(4096, 3000);
    const QString host = QStringLiteral("127.0.0.1");
    std::vector<Cover> covers;
    for (const QByteArray path : {"/scans-1.jpg", "/scans-2.jpg", "/scans-3.jpg", "/scans-4.jpg"})
        covers.push_back({path, host, {"image/jpeg", jpeg, ArtworkHost::Pace::whole}});
    covers.push_back({"/deep.png", host, {"image/png", HostileImages::sixteenBitPng(4096), ArtworkHost::Pace::whole}});
    return covers;
}

// Covers within every bound that still take a while each, from three hosts so
// that six are fetched, and queued for decoding, at once; each path is one
// cover's.
std::vector<Cover> slowCovers()
{
    const QByteArray jpeg = HostileImages::slowJpeg(4096);
    std::vector<Cover> covers;
    for (const char *host : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
        for (const char *n : {"1", "2"}) {
            covers.push_back({QByteArray("/slow-") + host + '-' + n + ".jpg",
                              QString::fromLatin1(host),
                              {"image/jpeg", jpeg, ArtworkHost::Pace::whole}});
        }
    }
    return covers;
}

} // namespace

using ArtworkQuitTest = SharedAccountTest;

// Ctrl+Q while guests' covers and the DJ's photos are at the app ends the
// process, and nothing they cost holds it: what was still decoding stops, and
// nothing is left running once the application object is gone.
TEST_F(ArtworkQuitTest, QuittingEndsTheProcessWhilePicturesDecode)
{
    // Photos picked at once in pickers of their own, so none stops another: the
    // slow ones decode for a while each, one after another; the one of
    // thousands of scans would take minutes.
    const QByteArray slowPhoto = HostileImages::slowJpeg(6000);
    std::vector<QByteArray> photos(8, slowPhoto);
    photos.push_back(HostileImages::repeatedScanJpeg(4096, 5000));
    struct Case {
        const char *what;
        std::vector<Cover> covers;
        std::vector<QByteArray> photos;
    };
    const Case cases[] = {
        {"hostile covers", hostileCovers(), {}},
        {"slow covers and photos", slowCovers(), photos},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ArtworkHost host(3);
        ASSERT_TRUE(host.isListening());
        QStringList arguments{QString::number(host.port())};
        for (std::size_t at = 0; at < c.photos.size(); ++at) {
            const QString path = QDir::temp().filePath(QStringLiteral("photo-%1.jpg").arg(at));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.photos[at]) == c.photos[at].size());
            arguments.append(QStringLiteral("--photo=") + path);
        }
        for (const Cover &cover : c.covers) {
            ASSERT_FALSE(cover.resource.body.isEmpty());
            host.serve(cover.path, cover.resource);
            arguments.append(host.url(cover.path, cover.host));
        }

        QProcess app;
        // However the test ends, the app does not outlive it.
        const auto ended = qScopeGuard([&] {
            app.kill();
            app.waitForFinished();
        });
        app.setProgram(QStringLiteral(CRATEWISE_ARTWORK_QUIT_APP));
        app.setArguments(arguments);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start();
        ASSERT_TRUE(app.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return app.canReadLine(); }, 30000));
        ASSERT_EQ(app.readLine().trimmed(), "ready");
        // Every cover is at the app.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::all_of(c.covers.cbegin(), c.covers.cend(),
                                   [&](const Cover &cover) { return host.sentInFull(cover.path) == 1; });
            },
            30000));

        app.write("quit\n");
        // Generous for a loaded machine; a single repeated-scan cover took tens of seconds.
        ASSERT_TRUE(app.waitForFinished(20000)) << app.readAll().toStdString();
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_EQ(app.readAll().trimmed(), QByteArray());
    }
}

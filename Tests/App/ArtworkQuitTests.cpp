#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include "AppBinary.h"
#include "ShellTestSupport.h"
#include "Support/ArtworkHost.h"
#include "Support/HostileImages.h"

// This test process draws the hostile covers through image plugins whose
// thread-local storage is gone again by the end; the leak checker's pass at
// exit then reads a stale dynamic TLS range and its tracer crashes (a fault of
// the checker, never of the app). Not tracking dynamic TLS avoids it; the
// sanitizer options in the environment still apply on top.
extern "C" const char *__asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

namespace {

// Covers a guest may name: each repeated scan is one more pass over sixteen
// million pixels, and sixteen bits a sample double every pixel.
const QByteArray kHostilePaths[] = {"/scans-1.jpg", "/scans-2.jpg", "/scans-3.jpg", "/scans-4.jpg", "/deep.png"};

} // namespace

using ArtworkQuitTest = SharedAccountTest;

// Ctrl+Q while a guest's covers are at the app ends the process: nothing they
// cost holds it.
TEST_F(ArtworkQuitTest, QuittingEndsTheProcessWhileHostileCoversAreAtTheApp)
{
    ArtworkHost host;
    const QByteArray jpeg = HostileImages::repeatedScanJpeg(4096, 3000);
    ASSERT_FALSE(jpeg.isEmpty());
    QStringList arguments{QString::number(host.port())};
    for (const QByteArray &path : kHostilePaths) {
        host.serve(path, {path.endsWith(".png") ? "image/png" : "image/jpeg",
                          path.endsWith(".png") ? HostileImages::sixteenBitPng(4096) : jpeg, ArtworkHost::Pace::whole});
        arguments.append(host.url(path));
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
            return std::all_of(std::begin(kHostilePaths), std::end(kHostilePaths),
                               [&](const QByteArray &path) { return host.sentInFull(path) == 1; });
        },
        30000));

    app.write("quit\n");
    // Generous for a loaded machine; a single repeated-scan cover took tens of seconds.
    ASSERT_TRUE(app.waitForFinished(15000)) << app.readAll().toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

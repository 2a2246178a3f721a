/*
 * Starts the app as a separate process, sends it two links through AppBinary::forward(), and reads
 * its memory map to see that Qt Widgets is loaded and Qt WebEngine is not.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTest>

#include "AppBinary.h"
#include "Platform/SingleInstance.h"
#include "Support/SharedAccountLock.h"

namespace {

// A file that cannot be opened gives an empty array. The test's check for libQt6Widgets then
// fails, so an empty map cannot pass as proof that WebEngine is absent.
QByteArray mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// Waits until the app at `pid` takes messages: its first window is up by then.
bool waitUntilListening(const QProcess &app)
{
    // 300 tries with 100 ms between them allow about 30 seconds or more; an app that exits ends
    // the wait early.
    for (int attempt = 0; attempt < 300 && app.state() == QProcess::Running; ++attempt) {
        if (SingleInstance::forward(QString()) == SingleInstance::ForwardResult::delivered)
            return true;
        QTest::qWait(100);
    }
    return false;
}

} // namespace

TEST(SecondLaunch, HandsItsLinkToTheFirstAndTheFirstHasNoBrowserEngineLoaded)
{
    const SharedAccountLock lock;
    QProcess first;
    AppBinary::start(first, {}, QStringLiteral("xcb"));
    ASSERT_TRUE(first.waitForStarted(10000));
    ASSERT_TRUE(waitUntilListening(first));

    EXPECT_EQ(AppBinary::forward(QStringLiteral("cratewise://verify?email=a%40b.c&code=ABC123")), 0);
    EXPECT_EQ(AppBinary::forward(QStringLiteral("cratewise://verify?email=broken")), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    const QByteArray maps = mappedFiles(first.processId());
    EXPECT_TRUE(maps.contains("libQt6Widgets")) << "the map of a running app";
    EXPECT_FALSE(maps.contains("libQt6WebEngine"));

    first.terminate();
    EXPECT_TRUE(first.waitForFinished(10000));
}

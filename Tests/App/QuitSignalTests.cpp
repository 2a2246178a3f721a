#include <gtest/gtest.h>

#include <csignal>

#include <QProcess>
#include <QTest>

#include "AppBinary.h"
#include "Platform/SingleInstance.h"
#include "Support/SharedAccountLock.h"

// A desktop logout sends SIGTERM, Ctrl+C in a terminal SIGINT: either ends
// the app through its event loop as Ctrl+Q does, with a clean exit, where the
// signal used to kill it on the spot.
TEST(QuitSignal, TermAndIntQuitTheAppAsCtrlQDoes)
{
    const SharedAccountLock lock;
    for (const int signal : {SIGTERM, SIGINT}) {
        QProcess app;
        AppBinary::start(app, {}, QStringLiteral("offscreen"));
        ASSERT_TRUE(app.waitForStarted(10000)) << signal;
        // Listening for later launches: the first window is up.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return SingleInstance::forward(QString()) == SingleInstance::ForwardResult::delivered; }, 30000))
            << signal;

        ::kill(pid_t(app.processId()), signal);
        ASSERT_TRUE(app.waitForFinished(30000)) << signal;
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(app.exitCode(), 0) << signal;
        EXPECT_EQ(SingleInstance::forward(QString()), SingleInstance::ForwardResult::noInstance) << signal;
    }
}

#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>

namespace Xdotool {

// Runs xdotool with `arguments`; true once it ended well. Waits in the event
// loop, not in a blocking way: the windows answer the input meanwhile, and a
// drag runs its own loop in this process.
inline bool run(const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForStarted(5000))
        return false;
    const bool ended = QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace Xdotool

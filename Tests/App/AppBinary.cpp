#include "AppBinary.h"

#include <QSignalSpy>

namespace AppBinary {

QString buildDir() { return qEnvironmentVariable("CRATEWISE_BUILD_DIR"); }

QString path() { return buildDir() + QStringLiteral("/bin/cratewise"); }

void start(QProcess &process, const QStringList &arguments, const QString &platform,
           QProcess::ProcessChannelMode channels)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Mesa's EGL driver, which a Wayland window loads, keeps an allocation it
    // loses when the driver is unloaded at exit. The driver has no frame
    // pointers: only the slow unwinder reaches the library the suppression names.
    if (platform.startsWith(QLatin1String("wayland")) && environment.contains(QStringLiteral("LSAN_OPTIONS"))) {
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           environment.value(QStringLiteral("LSAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=0"));
    }
    process.setProcessEnvironment(environment);
    process.setProgram(path());
    process.setArguments(arguments);
    process.setProcessChannelMode(channels);
    process.start();
}

int forward(const QString &link)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    start(process, {link}, QStringLiteral("no-such-platform"));
    if (!process.waitForStarted(10000))
        return -1;
    // This process's event loop must run meanwhile: it may be the listener.
    if (finished.isEmpty() && !finished.wait(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace AppBinary

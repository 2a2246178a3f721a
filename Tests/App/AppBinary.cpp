#include "AppBinary.h"

#include <QSignalSpy>

namespace AppBinary {

QString buildDir()
{
    return qEnvironmentVariable("CRATEWISE_BUILD_DIR");
}

QString path()
{
    return buildDir() + QStringLiteral("/bin/cratewise");
}

void start(QProcess &process, const QStringList &arguments, const QString &platform,
           QProcess::ProcessChannelMode channels)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // On Wayland the binary ends with EGL unloading Mesa's driver, whose one-time
    // allocation then leaks from a module no longer known: a full unwind reaches
    // the EGL frames below it, which the leak suppressions name.
    if (platform == QLatin1String("wayland")) {
        QStringList options = environment.value(QStringLiteral("ASAN_OPTIONS")).split(u':', Qt::SkipEmptyParts);
        options.append(QStringLiteral("fast_unwind_on_malloc=0"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), options.join(u':'));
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

#include <cstdio>
#include <optional>

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QStyle>
#include <QThreadPool>

#include "App/AppStyle.h"
#include "App/CratewiseApp.h"
#include "Auth/AccountStore.h"
#include "BuildConfig.h"
#include "Platform/SecretStore.h"
#include "Audio/AudioDownloadCoordinator.h"
#include "Platform/SingleInstance.h"
#include "Platform/UnixSignals.h"
#include "Foundation/WorkerPools.h"

namespace {

// The link the desktop hands over (Exec=cratewise %u): the first argument that
// starts like a URL ("scheme://"). Qt's own options never do.
std::optional<QString> linkArgument(int argc, char **argv)
{
    static const QRegularExpression urlStart(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*://"));
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (urlStart.match(argument).hasMatch())
            return argument;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QApplication::setApplicationName(QStringLiteral("Cratewise"));
    QApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::version));
    QApplication::setDesktopFileName(QString::fromUtf8(BuildConfig::appId));

    QString link = linkArgument(argc, argv).value_or(QString());
    if (link.toUtf8().size() > SingleInstance::kMaxMessageBytes) {
        std::fprintf(stderr, "cratewise: ignoring a link longer than %lld bytes\n",
                     static_cast<long long>(SingleInstance::kMaxMessageBytes));
        link.clear();
    }

    // A running instance takes the link; this process then ends before it ever
    // talks to the display.
    const QString instancePath = SingleInstance::defaultServerPath();
    switch (SingleInstance::forward(link, instancePath)) {
    case SingleInstance::ForwardResult::delivered:
        return 0;
    case SingleInstance::ForwardResult::failed:
        std::fprintf(stderr, "cratewise: the running Cratewise did not answer\n");
        return 1;
    case SingleInstance::ForwardResult::noInstance:
        break;
    }

    // For a stored account, the keychain's thread loads the Secret Service's client
    // library and opens its encrypted session (a key exchange) while the application
    // object connects to the display.
    SecretStore::prepare(AccountStore::defaultService(), QString::fromLatin1(AccountStore::kAccount));
    QApplication application(argc, argv);
    // Connecting to the session bus is a handshake with the bus daemon that the
    // application object's first D-Bus use would wait for; started here, it overlaps
    // the style and the application object being built (QDBusConnection is
    // thread-safe, and a second caller waits for the same connection). A bus that
    // does not answer holds the task until D-Bus gives up, so it waits in our own
    // pool, never in the global one that painting needs.
    WorkerPools::files()->start([] { QDBusConnection::sessionBus(); });
    // Filling the font database is a large part of the first window's work; it runs
    // on another core while the stored account is read from the keyring, and the
    // first text waits for it (QFontDatabase is thread-safe). It reads every font
    // file, so it too stays out of the global pool.
    WorkerPools::files()->start([] { QFontDatabase::families(); });
    // The stored account decides the first window's screen; it is read on the
    // keychain's thread while the style and the application object are built.
    AccountStore::shared().prefetch();
    QApplication::setStyle(new AppStyle(QApplication::style()->name()));
    CratewiseApp app;
    QObject::connect(&app, &CratewiseApp::quitRequested, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    // A desktop logout (SIGTERM) or Ctrl+C (SIGINT) quits as Ctrl+Q does.
    UnixSignals unixSignals;
    QObject::connect(&unixSignals, &UnixSignals::quitRequested, &app, &CratewiseApp::quitRequested);
    // What the runs of an ended process left goes once the first window is up,
    // whether or not this launch downloads anything.
    QObject::connect(&app, &CratewiseApp::fullyStarted, &app,
                     [] { AudioDownloadCoordinator::shared().sweepLeftovers(); });
    if (app.start(link, instancePath) == CratewiseApp::StartResult::otherInstance) {
        // Another instance started at the same moment and won.
        return SingleInstance::forward(link, instancePath) == SingleInstance::ForwardResult::delivered ? 0 : 1;
    }
    const int status = application.exec();
    // What was asked of the keyring gets a short while to be done, while later
    // launches still find this instance instead of starting one of their own.
    SecretStore::finishAtExit();
    return status;
}

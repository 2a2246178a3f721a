// The application as main() runs it, with one window more showing cover art
// from a host on this machine, the one port the artwork loader is let reach as
// the tests let it, and importing the given photos, each picked in a picker of
// its own. It prints "ready" once both windows are up; a line "quit" on its
// input presses Ctrl+Q in the main window, and the app ends as it does. Once
// the application object is gone it prints "covers still decoding" or "photos
// still decoding" when such work still runs.
// Usage: cratewise_artwork_quit_app PORT [--photo=PATH]... URL...
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QHBoxLayout>
#include <QSocketNotifier>
#include <QTest>
#include <QThreadPool>

#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/WindowManager.h"
#include "Artwork/ArtworkLoader.h"
#include "DesignSystem/Components/CWArtwork.h"
#include "Foundation/WorkerPools.h"
#include "Profile/ProfilePhotoPicker.h"

namespace {

void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

int run(int argc, char **argv)
{
    QApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QApplication::setApplicationName(QStringLiteral("Cratewise"));
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    ArtworkLoader::allowLoopbackPortForTests(quint16(arguments.at(1).toUInt()));

    CratewiseApp app;
    QObject::connect(&app, &CratewiseApp::quitRequested, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    QWidget covers;
    auto *row = new QHBoxLayout(&covers);
    const QLatin1String photoOption("--photo=");
    QStringList photos;
    for (const QString &argument : arguments.mid(2)) {
        if (argument.startsWith(photoOption))
            photos.append(argument.mid(photoOption.size()));
        else
            row->addWidget(new CWArtwork(argument, 148, 12));
    }
    const auto showCovers = [&] {
        covers.show();
        for (const QString &photo : std::as_const(photos))
            (new ProfilePhotoPicker(&covers))->importPhoto(photo);
        photos.clear();
        say("ready");
    };
    QObject::connect(&app, &CratewiseApp::firstWindowOpened, &covers, showCovers);
    app.start(QString(), QString());
    if (!app.windows()->mainWindows().isEmpty())
        showCovers();

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char line[64] = {};
        if (!std::fgets(line, sizeof line, stdin) || QByteArray(line).trimmed() != "quit") {
            input.setEnabled(false);
            return;
        }
        MainWindow *window = app.windows()->mainWindows().value(0);
        if (!window)
            return;
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, 10000))
            say("the main window never became active");
        QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    });
    return application.exec();
}

} // namespace

int main(int argc, char **argv)
{
    const int code = run(argc, argv);
    // The application object is gone, and picture work has had its moments to stop.
    if (WorkerPools::artwork()->activeThreadCount() > 0)
        say("covers still decoding");
    if (WorkerPools::photos()->activeThreadCount() > 0)
        say("photos still decoding");
    return code;
}

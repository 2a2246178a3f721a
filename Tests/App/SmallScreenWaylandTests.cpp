#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "AppBinary.h"
#include "Home/HomeView.h"
#include "Home/NewSessionView.h"
#include "Platform/SingleInstance.h"
#include "ShellTestSupport.h"
#include "Support/FakeCratewiseService.h"
#include "Support/Xdotool.h"
#include "YouTube/YouTubeBrowserView.h"

// The application on a small Wayland desktop: a 1366x768 output under the
// compositor's 32-px top panel, which Qt is not told about (it reports the whole
// output as free).

namespace {

constexpr int kPanelHeight = 32;
const QSize kOutput(1366, 768);
const QSize kFreeArea(1366, 768 - kPanelHeight);
// The desktop's background where no window covers it.
const QColor kBackground(0, 255, 0);

std::string text(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString();
}

// The compositor's own picture of its output, also kept in
// <build>/screenshots/small-wayland-desktop/<name> for people to look at.
QImage desktopScreenshot(const QString &name)
{
    QTemporaryDir dir;
    QProcess shooter;
    shooter.setWorkingDirectory(dir.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    if (!shooter.waitForFinished(20000) || shooter.exitCode() != 0)
        return {};
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (files.size() != 1)
        return {};
    const QImage image(dir.filePath(files.first()));
    const QString keep = QDir::cleanPath(QString::fromLocal8Bit(qgetenv("CRATEWISE_BUILD_DIR"))
                                         + QStringLiteral("/screenshots/small-wayland-desktop"));
    QDir().mkpath(keep);
    image.save(keep + QLatin1Char('/') + name);
    return image;
}

// The part of the desktop under the panel that windows cover.
QRect coveredArea(const QImage &screenshot)
{
    QRect covered;
    for (int y = kPanelHeight; y < screenshot.height(); ++y) {
        for (int x = 0; x < screenshot.width(); ++x) {
            if (screenshot.pixelColor(x, y) != kBackground)
                covered |= QRect(x, y, 1, 1);
        }
    }
    return covered;
}

// The whole free area, under the panel.
const QRect kFreeRect(QPoint(0, kPanelHeight), kFreeArea);

// Keys as the DJ presses them on the small desktop's own seat (xdotool names:
// "super+shift+m"): the compositor's key bindings see them.
bool pressOnTheDesktop(const QString &keys)
{
    const QByteArray display = qgetenv("CRATEWISE_TEST_SMALL_WAYLAND_INPUT_DISPLAY");
    if (display.isEmpty())
        return false;
    qputenv("DISPLAY", display);
    return Xdotool::run({QStringLiteral("key"), keys}, 30000);
}

// Keys typed into the window the compositor gave the keyboard to: the one that
// opened last. The shortcut map goes by Qt's focus, so that is waited for.
void typeInto(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 10000));
    QTest::keyClick(window->windowHandle(), key, modifiers);
    QCoreApplication::processEvents();
}

class SmallWaylandDesktopTest : public SharedAccountTest {
protected:
    void SetUp() override
    {
        SharedAccountTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), kOutput) << "the small desktop";
        ASSERT_TRUE(service.start());
        ASSERT_NO_FATAL_FAILURE(storeEarlierSignIn(service, QStringLiteral("Nova")));
        app = std::make_unique<CratewiseApp>(BundleInfo());
        ASSERT_EQ(app->start(QString(), QString()), CratewiseApp::StartResult::started);
        window = app->windows()->mainWindows().first();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    }
    void TearDown() override
    {
        app.reset();
        SharedAccountTest::TearDown();
    }

    FakeCratewiseService service;
    std::unique_ptr<CratewiseApp> app;
    QPointer<MainWindow> window;
};

// The built binary on the small desktop, started without a stored account.
class SmallWaylandDesktopAppTest : public SharedAccountTest {};

} // namespace

// The first window, opened before its frame is known, shows whole under the
// panel, title bar included: the compositor's picture holds all of it.
TEST_F(SmallWaylandDesktopTest, TheFirstWindowShowsWholeUnderThePanel)
{
    const QSize frame = window->frameGeometry().size();
    EXPECT_GT(frame.height(), window->height()) << "a title bar";
    QRect covered;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            covered = coveredArea(desktopScreenshot(QStringLiteral("first-window.png")));
            return covered.size() == frame;
        },
        20000))
        << "on screen " << text(covered.size()) << " of " << text(frame);
    EXPECT_LE(frame.height(), kFreeArea.height());
}

// Every window and sheet the DJ opens from there fits the free area with its frame,
// each opened as the DJ would, from the window before it.
TEST_F(SmallWaylandDesktopTest, EveryWindowAndSheetFitsUnderThePanel)
{
    auto fits = [](QWidget *shown, const char *what) {
        const QSize frame = shown->frameGeometry().size();
        EXPECT_TRUE(frame.width() <= kFreeArea.width() && frame.height() <= kFreeArea.height())
            << what << ": " << text(frame) << " in " << text(kFreeArea);
    };
    fits(window, "first window");

    ASSERT_NO_FATAL_FAILURE(typeInto(window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->windows()->mainWindows().size() == 2; }, 10000));
    const QPointer<MainWindow> second = app->windows()->mainWindows().last();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second, 10000));
    fits(second, "second window");

    ASSERT_NO_FATAL_FAILURE(typeInto(second, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->windows()->browserWindow() != nullptr; }, 10000));
    const QPointer<YouTubeBrowserView> browser = app->windows()->browserWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser, 10000));
    fits(browser, "browser");
    QImage shown = desktopScreenshot(QStringLiteral("windows.png"));
    browser->close();

    auto *home = qobject_cast<HomeView *>(second->rootView()->currentScreen());
    ASSERT_NE(home, nullptr);
    struct Case {
        const char *what;
        std::function<QDialog *()> open;
    };
    const Case cases[] = {
        {"About", [&] { return openAboutSheet(second); }},
        {"New event",
         [&]() -> QDialog * {
             // Which window has the keyboard once the others closed is the compositor's choice.
             clickButton(home, "newEventButton");
             if (!QTest::qWaitFor([&] { return home->newSessionSheet() != nullptr; }, 10000))
                 return nullptr;
             return home->newSessionSheet();
         }},
        {"Profile", [&] { return openProfileSheet(home); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QPointer<QDialog> sheet = c.open();
        ASSERT_FALSE(sheet.isNull());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 10000));
        fits(sheet, c.what);
        // For people to look at: once the compositor shows the sheet.
        const QString name =
            QStringLiteral("sheet-%1.png").arg(QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-')));
        // Only a picture: a compositor that never redraws leaves the last one.
        (void)QTest::qWaitFor(
            [&] {
                const QImage shot = desktopScreenshot(name);
                const bool changed = shot != shown;
                shown = shot;
                return changed;
            },
            10000);
        sheet->close();
        sheet->deleteLater();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                flushDeletions();
                return sheet.isNull();
            },
            10000));
    }
}

// Maximised and full screen, each window takes the size the compositor gives it
// (a compositor ends a client whose maximised window keeps another size), grows
// past the size it opened at, and comes back to that size after.
TEST_F(SmallWaylandDesktopTest, WindowsTakeTheCompositorsSizeMaximisedAndFullScreen)
{
    ASSERT_NO_FATAL_FAILURE(typeInto(window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->windows()->mainWindows().size() == 2; }, 10000));
    const QPointer<MainWindow> second = app->windows()->mainWindows().last();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second, 10000));
    ASSERT_NO_FATAL_FAILURE(typeInto(second, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->windows()->browserWindow() != nullptr; }, 10000));
    const QPointer<YouTubeBrowserView> browser = app->windows()->browserWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser, 10000));

    struct State {
        const char *what;
        Qt::WindowState state;
        QSize frame;
    };
    const State states[] = {
        {"maximised", Qt::WindowMaximized, kFreeArea},
        {"full screen", Qt::WindowFullScreen, kOutput},
    };
    const std::pair<const char *, QWidget *> windows[] = {
        {"first window", window}, {"second window", second}, {"browser", browser}};
    for (const auto &[what, shown] : windows) {
        SCOPED_TRACE(what);
        EXPECT_EQ(shown->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        const QSize opened = shown->frameGeometry().size();
        for (const State &state : states) {
            SCOPED_TRACE(state.what);
            shown->setWindowState(state.state);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return shown->windowState() == state.state && shown->frameGeometry().size() == state.frame; },
                10000))
                << text(shown->frameGeometry().size()) << " for " << text(state.frame);
            const QString name = QStringLiteral("%1-%2.png")
                                     .arg(QString::fromLatin1(what), QString::fromLatin1(state.what))
                                     .replace(QLatin1Char(' '), QLatin1Char('-'));
            QRect covered;
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    covered = coveredArea(desktopScreenshot(name));
                    return covered == kFreeRect;
                },
                20000))
                << "on screen " << text(covered.size());
            shown->setWindowState(Qt::WindowNoState);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return shown->windowState() == Qt::WindowNoState && shown->frameGeometry().size() == opened; },
                10000))
                << "back to " << text(shown->frameGeometry().size()) << " from " << text(opened);
        }
    }
}

// The application as the DJ starts it: its window maximised by the compositor's
// own key takes the whole free area and goes on, back to its size once the key
// comes again, and the application ends without a word from Qt.
TEST_F(SmallWaylandDesktopAppTest, ItsWindowMaximisedByTheCompositorTakesTheFreeArea)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), kOutput) << "the small desktop";
    QProcess app;
    AppBinary::start(app, {}, QStringLiteral("wayland"), QProcess::SeparateChannels);
    ASSERT_TRUE(app.waitForStarted(10000));
    // Listening for later launches: the first window is up.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return SingleInstance::forward(QString()) == SingleInstance::ForwardResult::delivered; }, 30000));
    // Once it shows still, and more than the pointer does.
    QRect opened;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QRect before = opened;
            opened = coveredArea(desktopScreenshot(QStringLiteral("app-opened.png")));
            return opened == before && opened.width() > 100 && opened.height() > 100;
        },
        20000))
        << "the window shows";
    ASSERT_NE(opened, kFreeRect) << "it opens smaller than the free area";

    const std::pair<const char *, QRect> steps[] = {{"maximised", kFreeRect}, {"restored", opened}};
    for (const auto &[what, expected] : steps) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(pressOnTheDesktop(QStringLiteral("super+shift+m")));
        QRect covered;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                covered = coveredArea(desktopScreenshot(QStringLiteral("app-%1.png").arg(QString::fromLatin1(what))));
                return covered == expected || app.state() != QProcess::Running;
            },
            20000));
        EXPECT_EQ(covered, expected);
        ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
    }
    EXPECT_EQ(SingleInstance::forward(QString()), SingleInstance::ForwardResult::delivered);

    app.terminate();
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(app.readAllStandardError()), QString());
}

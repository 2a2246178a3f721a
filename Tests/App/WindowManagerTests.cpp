#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "App/CratewiseApp.h"
#include "App/DockPresence.h"
#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "AppBinary.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWBrandMark.h"
#include "Console/LiveRequestsHub.h"
#include "Desktop/DesktopIntegration.h"
#include "ShellTestSupport.h"
#include "Support/FakeCratewiseService.h"
#include "YouTube/YouTubeBrowserView.h"

namespace {

QAction *menuAction(QWidget *window, const char *name)
{
    return window ? window->findChild<QAction *>(QString::fromLatin1(name)) : nullptr;
}

int visibleBrowserWindows()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<YouTubeBrowserView *>(widget) && widget->isVisible() ? 1 : 0;
    return count;
}

class AppWindowsTest : public AppTest {};

} // namespace

TEST_F(AppWindowsTest, StartsWithOneDarkMainWindowAndTheHub)
{
    ASSERT_EQ(app->start(QString(), QString()), CratewiseApp::StartResult::started);
    const QList<MainWindow *> windows = app->windows()->mainWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first()->size(), MainWindow::kDefaultSize);
    EXPECT_EQ(CWColor::appearanceOf(windows.first()), Appearance::dark);
    EXPECT_EQ(DockPresence::openMainWindows(), 1);

    // The tray item and the hub follow once the window has painted.
    QSignalSpy started(app.get(), &CratewiseApp::fullyStarted);
    ASSERT_TRUE(app->isFullyStarted() || started.wait(10000));
    EXPECT_TRUE(LiveRequestsHub::shared()->isPolling());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
}

// The brand mark of a relaunched app draws the application's icon in the very
// first frame, not the stand-in tile. The frame is read back from the platform
// right after it was handed over, before anything could paint again.
TEST_F(AppWindowsTest, TheBrandMarkShowsTheAppIconInTheFirstFrame)
{
    QPointer<MainWindow> window;
    QImage firstFrame;
    QObject::connect(app.get(), &CratewiseApp::fullyStarted, app.get(), [&] {
        if (window)
            firstFrame = window->screen()->grabWindow(window->winId()).toImage();
    });
    QSignalSpy started(app.get(), &CratewiseApp::fullyStarted);
    app->start(QString(), QString());
    window = app->windows()->mainWindows().first();
    ASSERT_TRUE(app->isFullyStarted() || started.wait(10000));
    ASSERT_FALSE(firstFrame.isNull());
    ASSERT_FALSE(QApplication::windowIcon().isNull());

    auto *mark = window->findChild<CWBrandMark *>();
    ASSERT_NE(mark, nullptr);
    const qreal ratio = window->devicePixelRatio();
    const QRect at(mark->mapTo(window, QPoint(0, 0)) * ratio, mark->size() * ratio);
    const QImage shown = firstFrame.copy(at).convertToFormat(QImage::Format_RGB32);
    const QImage withIcon = window->grab().toImage().copy(at).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), withIcon.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor a = shown.pixelColor(x, y);
            const QColor b = withIcon.pixelColor(x, y);
            differing +=
                std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())})
                > 8;
        }
    }
    EXPECT_LE(differing, shown.width() * shown.height() / 50) << "the first frame shows another mark";
}

TEST_F(AppWindowsTest, EachMainWindowKeepsItsOwnScreenOfTheOneAccount)
{
    // The account's service is on loopback: signing out calls it, and a name looked
    // up on the network would make the test wait on the network's resolver.
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    const AccountSession account = sampleAccount(service.baseUrl());
    ASSERT_TRUE(await(AccountStore::shared().save(account)).ok());
    app->start(QString(), QString());
    MainWindow *first = app->windows()->mainWindows().first();
    QAction *newWindow = menuAction(first, "newWindow");
    ASSERT_NE(newWindow, nullptr);
    EXPECT_EQ(newWindow->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    newWindow->trigger();
    ASSERT_EQ(app->windows()->mainWindows().size(), 2);
    MainWindow *second = app->windows()->mainWindows().last();
    EXPECT_EQ(DockPresence::openMainWindows(), 2);

    ASSERT_TRUE(openSampleEvent(first->rootView()->currentScreen()));
    EXPECT_EQ(first->rootView()->appState().kind(), AppState::Kind::inSession);
    EXPECT_EQ(second->rootView()->appState(), AppState::home(account));

    // The account is every window's: a sign-out in one leaves them all.
    second->rootView()->signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->rootView()->appState() == AppState::loggedOut(); }, 30000));
    EXPECT_EQ(first->rootView()->appState(), AppState::loggedOut());

    // A window opened now starts from what is stored now.
    newWindow->trigger();
    EXPECT_EQ(app->windows()->mainWindows().last()->rootView()->appState(), AppState::loggedOut());
}

TEST_F(AppWindowsTest, ClosingTheLastMainWindowWithoutATrayAsksToQuit)
{
    app->start(QString(), QString());
    QSignalSpy started(app.get(), &CratewiseApp::fullyStarted);
    ASSERT_TRUE(app->isFullyStarted() || started.wait(10000));
    ASSERT_FALSE(app->desktop()->hasTray()) << "the test display has no tray";
    QSignalSpy quit(app.get(), &CratewiseApp::quitRequested);
    app->windows()->openNewMainWindow();
    const QList<MainWindow *> windows = app->windows()->mainWindows();
    ASSERT_EQ(windows.size(), 2);

    windows[0]->close();
    flushDeletions();
    EXPECT_EQ(DockPresence::openMainWindows(), 1);
    EXPECT_EQ(quit.count(), 0);
    EXPECT_EQ(app->windows()->mainWindows(), QList<MainWindow *>{windows[1]});

    windows[1]->close();
    flushDeletions();
    EXPECT_EQ(DockPresence::openMainWindows(), 0);
    EXPECT_EQ(DockPresence::activationPolicy(), DockPresence::ActivationPolicy::accessory);
    EXPECT_EQ(quit.count(), 1);
}

// A download can run in the browser window while no main window is open: without
// a tray, closing the last main window leaves the application running until the
// browser window closes too.
TEST_F(AppWindowsTest, WithoutATrayTheBrowserWindowKeepsTheApplicationRunning)
{
    app->start(QString(), QString());
    QSignalSpy started(app.get(), &CratewiseApp::fullyStarted);
    ASSERT_TRUE(app->isFullyStarted() || started.wait(10000));
    ASSERT_FALSE(app->desktop()->hasTray()) << "the test display has no tray";
    QSignalSpy quit(app.get(), &CratewiseApp::quitRequested);
    MainWindow *window = app->windows()->mainWindows().first();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));

    QTest::keyClick(window, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->windows()->browserWindow() != nullptr; }, 10000));
    const QPointer<YouTubeBrowserView> browser = app->windows()->browserWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));
    // Ctrl+W on the DJ's desktop; the test platform's own Close keys here.
    QTest::keySequence(window, QKeySequence(QKeySequence::Close));
    flushDeletions();
    EXPECT_TRUE(app->windows()->mainWindows().isEmpty());
    ASSERT_FALSE(browser.isNull());
    EXPECT_TRUE(browser->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(quit.count(), 0);

    browser->close();
    flushDeletions();
    EXPECT_TRUE(browser.isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(quit.count(), 1);
}

// a main window from it closes it.
TEST_F(AppWindowsTest, WithoutATrayTheMainWindowsOfferTheRequestsPanel)
{
    ASSERT_NO_FATAL_FAILURE(startWithoutTray());
    DesktopIntegration *desktop = app->desktop();
    ASSERT_NE(desktop->panel(), nullptr);

    app->windows()->openNewMainWindow();
    for (MainWindow *window : app->windows()->mainWindows()) {
        QAction *show = menuAction(window, "showRequests");
        ASSERT_NE(show, nullptr);
        EXPECT_EQ(show->text(), QStringLiteral("Show Requests"));
        EXPECT_TRUE(show->isVisible());
        auto *menu = qobject_cast<QMenu *>(show->parent());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), QStringLiteral("&File"));
    }

    // The menu as the DJ sees it.
    QAction *show = menuAction(app->windows()->mainWindows().first(), "showRequests");
    auto *file = qobject_cast<QMenu *>(show->parent());
    file->popup(QPoint(0, 0));
    const QDir screenshots(AppBinary::buildDir() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(screenshots.mkpath(QStringLiteral(".")));
    EXPECT_TRUE(file->grab().save(screenshots.filePath(QStringLiteral("file-menu-without-tray.png"))));
    file->hide();

    show->trigger();
    EXPECT_TRUE(desktop->panel()->isVisible());
    app->windows()->showMainWindow();
    EXPECT_FALSE(desktop->panel()->isVisible());
}

TEST_F(AppWindowsTest, TheBrowserWindowIsOneWindow)
{
    app->start(QString(), QString());
    QAction *open = menuAction(app->windows()->mainWindows().first(), "openYouTubeBrowser");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("YouTube Audio Browser…"));
    EXPECT_EQ(open->shortcut(), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Y));
    auto *menu = qobject_cast<QMenu *>(open->parent());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Downloads"));

    open->trigger();
    const QPointer<YouTubeBrowserView> browser = app->windows()->browserWindow();
    ASSERT_FALSE(browser.isNull());
    open->trigger();
    EXPECT_EQ(app->windows()->showBrowserWindow(), browser.data());
    EXPECT_EQ(visibleBrowserWindows(), 1);
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("YouTube · Cratewise"));
    EXPECT_EQ(browser->size(), WindowManager::kBrowserDefaultSize);
    EXPECT_EQ(CWColor::appearanceOf(browser), Appearance::dark);
    EXPECT_EQ(browser->downloads(), app->manualDownloads());

    // Closed, it goes; opened again, it is a new one, and still only one.
    browser->close();
    flushDeletions();
    EXPECT_TRUE(browser.isNull());
    open->trigger();
    EXPECT_EQ(visibleBrowserWindows(), 1);
    EXPECT_EQ(DockPresence::openMainWindows(), 1) << "the browser is not a main window";
}

TEST_F(AppWindowsTest, BringingAMainWindowUpReusesAnOpenOne)
{
    app->start(QString(), QString());
    MainWindow *only = app->windows()->mainWindows().first();
    EXPECT_EQ(app->windows()->showMainWindow(), only);
    only->close();
    flushDeletions();
    MainWindow *reopened = app->windows()->showMainWindow();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(app->windows()->mainWindows(), QList<MainWindow *>{reopened});
    EXPECT_EQ(DockPresence::activationPolicy(), DockPresence::ActivationPolicy::regular);
}

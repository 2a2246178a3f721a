#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/WindowManager.h"
#include "ShellTestSupport.h"
#include "YouTube/YouTubeBrowserView.h"

namespace {

// Keys as the display delivers them: to the active window, shortcut map first.
void pressKeys(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window->windowHandle(), key, modifiers);
    QCoreApplication::processEvents();
}

class BrowserWindowKeysTest : public SharedAccountTest {};

} // namespace

// The browser window has no menu bar, yet the application's keys work in it as in
// a main window: Ctrl+Q quits by the road the main window's Quit takes, Ctrl+W
// closes the browser window only, Ctrl+Shift+N opens a main window.
TEST_F(BrowserWindowKeysTest, TheApplicationsKeysWorkInTheBrowserWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    CratewiseApp app{BundleInfo()};
    app.start(QString(), QString());
    MainWindow *window = app.windows()->mainWindows().first();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));
    pressKeys(window, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.windows()->browserWindow() != nullptr; }, 10000));
    const QPointer<YouTubeBrowserView> browser = app.windows()->browserWindow();
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser, 10000));
    QSignalSpy quit(&app, &CratewiseApp::quitRequested);

    pressKeys(browser, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.windows()->mainWindows().size() == 2; }, 10000));

    // Shift+Ctrl+Y there keeps the one browser window.
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser, 10000));
    pressKeys(browser, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(app.windows()->browserWindow(), browser.data());

    // Ctrl+Q asks the application to quit, from either window alike.
    for (QWidget *typedIn : {static_cast<QWidget *>(window), static_cast<QWidget *>(browser.data())}) {
        typedIn->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(typedIn, 10000));
        const qsizetype before = quit.count();
        pressKeys(typedIn, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(quit.count() > before || quit.wait(10000)) << typedIn->metaObject()->className();
        EXPECT_EQ(quit.count(), before + 1) << typedIn->metaObject()->className();
    }

    pressKeys(browser, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            flushDeletions();
            return browser.isNull();
        },
        10000));
    EXPECT_EQ(app.windows()->mainWindows().size(), 2) << "Ctrl+W closed a main window";
    EXPECT_EQ(quit.count(), 2);
}

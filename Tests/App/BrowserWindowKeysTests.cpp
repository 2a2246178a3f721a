#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QNetworkCookie>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "Home/HomeView.h"
#include "Home/NewSessionView.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "ShellTestSupport.h"
#include "Support/FakeCratewiseService.h"
#include "YouTube/YouTubeBrowserView.h"

namespace {

// Keys as the display delivers them: to the active window, shortcut map first.
void pressKeys(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window->windowHandle(), key, modifiers);
    QCoreApplication::processEvents();
}

// Types the keys in `window` once it is active, until `done` holds. Other tests
// share the display, and one of their windows may take the activation between
// the wait and the keys; they are then typed again.
bool typeUntil(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers, const std::function<bool()> &done)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, 10000))
            return false;
        pressKeys(window, key, modifiers);
        if (QTest::qWaitFor(done, 5000))
            return true;
    }
    return false;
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

// A sheet is a window of its own that takes the keyboard; the application's keys
// work there too: Ctrl+Shift+N opens a main window, Ctrl+Q quits, and Ctrl+W
// closes the sheet, leaving its window open.
TEST_F(BrowserWindowKeysTest, TheApplicationsKeysWorkInTheSheets)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    const QString email = QStringLiteral("nova@example.com");
    service.addAccount(email, QStringLiteral("Nova"));
    NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.signIn(email))},
                                                     service.baseUrl());
    CratewiseApp app{BundleInfo()};
    app.start(QString(), QString());
    MainWindow *window = app.windows()->mainWindows().first();
    window->rootView()->enterHome(sampleAccount(service.baseUrl()));
    auto *home = qobject_cast<HomeView *>(window->rootView()->currentScreen());
    ASSERT_NE(home, nullptr);
    QSignalSpy quit(&app, &CratewiseApp::quitRequested);

    struct Case {
        const char *sheet;
        std::function<QDialog *()> open;
    };
    const Case cases[] = {
        {"New event",
         [&]() -> QDialog * {
             typeUntil(window, Qt::Key_N, Qt::ControlModifier, [&] { return home->newSessionSheet() != nullptr; });
             return home->newSessionSheet();
         }},
        {"Profile", [&] { return openProfileSheet(home); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sheet);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));
        const QPointer<QDialog> sheet = c.open();
        ASSERT_FALSE(sheet.isNull());
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, 10000));
        const qsizetype windows = app.windows()->mainWindows().size();
        EXPECT_TRUE(typeUntil(sheet, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier,
                              [&] { return app.windows()->mainWindows().size() > windows; }));
        const qsizetype quits = quit.count();
        EXPECT_TRUE(typeUntil(sheet, Qt::Key_Q, Qt::ControlModifier, [&] { return quit.count() > quits; }));
        EXPECT_TRUE(typeUntil(sheet, Qt::Key_W, Qt::ControlModifier, [&] {
            flushDeletions();
            return sheet.isNull() || !sheet->isVisible();
        }));
        EXPECT_TRUE(window->isVisible()) << "Ctrl+W closed the sheet's window";
    }
}

#include <functional>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "Home/HomeView.h"
#include "Home/NewSessionView.h"
#include "Desktop/WindowPlacement.h"
#include "ShellTestSupport.h"
#include "Support/FakeCratewiseService.h"
#include "YouTube/YouTubeBrowserView.h"

namespace {

std::string text(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

void pressKeys(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window->windowHandle(), key, modifiers);
    QCoreApplication::processEvents();
}

class WindowPlacementTest : public SharedAccountTest {
protected:
    void SetUp() override
    {
        SharedAccountTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(service.start());
        ASSERT_NO_FATAL_FAILURE(storeEarlierSignIn(service, QStringLiteral("Nova")));
        app = std::make_unique<CratewiseApp>(BundleInfo());
        app->start(QString(), QString());
        window = app->windows()->mainWindows().first();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));
        area = window->screen()->availableGeometry();
        ASSERT_EQ(area.size(), QSize(1600, 1000)) << "the test display's screen";
    }
    void TearDown() override
    {
        app.reset();
        SharedAccountTest::TearDown();
    }

    FakeCratewiseService service;
    std::unique_ptr<CratewiseApp> app;
    QPointer<MainWindow> window;
    QRect area;
};

} // namespace

// Each window opens inside the screen's available area, and can still grow past
// it (maximised, full screen, or on a larger screen): no maximum size is set.
TEST_F(WindowPlacementTest, WindowsOpenInsideTheScreensAvailableArea)
{
    const QSize unbounded(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    EXPECT_EQ(window->size(), MainWindow::kDefaultSize);
    EXPECT_TRUE(area.contains(window->frameGeometry())) << text(window->frameGeometry());
    EXPECT_EQ(window->maximumSize(), unbounded);

    pressKeys(window, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->windows()->browserWindow() != nullptr; }, 10000));
    const QPointer<YouTubeBrowserView> browser = app->windows()->browserWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser, 10000));
    EXPECT_EQ(browser->size(), WindowManager::kBrowserDefaultSize);
    EXPECT_TRUE(area.contains(browser->frameGeometry())) << text(browser->frameGeometry());
    EXPECT_NE(browser->frameGeometry().topLeft(), window->frameGeometry().topLeft())
        << "the browser hides the window it was opened from";
    EXPECT_EQ(browser->maximumSize(), unbounded);

    // Larger than the screen, even at its smallest: shrunk, and inside.
    QWidget large;
    large.setMinimumSize(1800, 1200);
    large.resize(2400, 1500);
    WindowPlacement::place(&large, window);
    large.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&large, 10000));
    EXPECT_TRUE(area.contains(large.frameGeometry())) << text(large.frameGeometry());
    EXPECT_EQ(large.maximumSize(), unbounded);
}

// A sheet belongs to the window it was opened in: a dialog with a title and a close
// button only, modal to that window alone, and inside the available area even when
// it asks for more.
TEST_F(WindowPlacementTest, SheetsAreWindowModalDialogsOfTheirWindow)
{
    auto *home = qobject_cast<HomeView *>(window->rootView()->currentScreen());
    ASSERT_NE(home, nullptr);
    struct Case {
        const char *what;
        std::function<QDialog *()> open;
        // Its content fixes its size; else it may still grow once shown.
        bool fixedSize = true;
    };
    const Case cases[] = {
        {"About", [&] { return openAboutSheet(window); }},
        {"New event",
         [&]() -> QDialog * {
             pressKeys(window, Qt::Key_N, Qt::ControlModifier);
             // The sheet or nothing, which the caller asserts on.
             if (!QTest::qWaitFor([&] { return home->newSessionSheet() != nullptr; }, 10000))
                 return nullptr;
             return home->newSessionSheet();
         }},
        {"Profile", [&] { return openProfileSheet(home); }},
        {"larger than the screen",
         [&]() -> QDialog * {
             auto *sheet = new QDialog(home);
             sheet->setAttribute(Qt::WA_DeleteOnClose);
             sheet->setMinimumSize(2000, 1400);
             WindowPlacement::makeSheet(sheet);
             sheet->open();
             return sheet;
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));
        const QPointer<QDialog> sheet = c.open();
        ASSERT_FALSE(sheet.isNull());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 10000));
        EXPECT_EQ(sheet->windowHandle()->transientParent(), window->windowHandle());
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        const Qt::WindowFlags flags = sheet->windowFlags();
        EXPECT_EQ(sheet->windowType(), Qt::Dialog);
        EXPECT_TRUE(flags.testFlags(Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_TRUE(area.contains(sheet->frameGeometry())) << text(sheet->frameGeometry());
        if (!c.fixedSize) {
            EXPECT_EQ(sheet->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        }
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

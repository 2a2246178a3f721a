#include <algorithm>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/WindowManager.h"
#include "AppBinary.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWDismissButton.h"
#include "Desktop/DesktopIntegration.h"
#include "Desktop/WindowPlacement.h"
#include "Home/SessionRowView.h"
#include "Platform/SingleInstance.h"
#include "ShellTestSupport.h"
#include "Support/Screenshots.h"
#include "Support/WaylandSeatInput.h"
#include "YouTube/YouTubeBrowserView.h"

// The application as a Wayland client of the harness's compositor.

TEST(WaylandShell, TheAppRunsAsAWaylandClientWithoutAWarning)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    const SharedAccountLock lock;
    QProcess app;
    AppBinary::start(app, {}, QStringLiteral("wayland"), QProcess::SeparateChannels);
    ASSERT_TRUE(app.waitForStarted(10000));
    // Listening for later launches: the first window is up.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return SingleInstance::forward(QString()) == SingleInstance::ForwardResult::delivered; }, 30000));
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    // Not a warning from Qt or its Wayland plugin (a missing plugin or decoration included).
    EXPECT_EQ(QString::fromLocal8Bit(app.readAllStandardError()), QString());
}

namespace {

class WaylandWindowsTest : public AppTest {};

} // namespace

// Without a tray, File → Show Requests opens the panel as a frameless tool
// window of the window whose menu it came from, with an edge of its own (a popup
// there would end as a drag from a row starts); from the tray it is a window of
// its own. Either way the compositor places it.
TEST_F(WaylandWindowsTest, ThePanelFromAMainWindowsMenuIsAToolWindowOfThatWindow)
{
    ASSERT_NO_FATAL_FAILURE(startWithoutTray());
    DesktopIntegration *desktop = app->desktop();
    ASSERT_EQ(desktop->panelStyle(), DesktopIntegration::PanelStyle::window);
    QWidget *panel = desktop->panel();
    ASSERT_NE(panel, nullptr);

    app->windows()->openNewMainWindow();
    const QList<MainWindow *> windows = app->windows()->mainWindows();
    ASSERT_EQ(windows.size(), 2);
    for (MainWindow *window : windows) {
        SCOPED_TRACE(windows.indexOf(window));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
        window->findChild<QAction *>(QStringLiteral("showRequests"))->trigger();
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->windowType(), Qt::Tool);
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
        ASSERT_NE(panel->windowHandle(), nullptr);
        EXPECT_EQ(panel->windowHandle()->transientParent(), window->windowHandle());
        EXPECT_EQ(desktop->panelParent(), window);

        const QImage image = panel->grab().toImage();
        const int middle = image.height() / 2;
        EXPECT_NE(image.pixelColor(0, middle), image.pixelColor(4, middle)) << "an edge on the left";
        EXPECT_NE(image.pixelColor(image.width() - 1, middle), image.pixelColor(image.width() - 5, middle))
            << "an edge on the right";
    }

    // The panel goes with its window, and outlives it.
    windows.last()->close();
    EXPECT_FALSE(panel->isVisible());
    flushDeletions();
    ASSERT_EQ(desktop->panel(), panel);

    desktop->showPanel();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowType(), Qt::Window);
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(panel->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(desktop->panelParent(), nullptr);
    desktop->hidePanel();
}

// While the panel from File → Show Requests has the keyboard, the window's keys
// still work, typed on the compositor's seat: Ctrl+Shift+N opens a new window,
// Ctrl+W closes the one the panel hangs from, panel and all, and Ctrl+Q quits once.
TEST_F(WaylandWindowsTest, TheWindowsKeysWorkWhileItsPanelHasTheKeyboard)
{
    ASSERT_TRUE(WaylandSeatInput::useCompositorSeat());
    ASSERT_NO_FATAL_FAILURE(startWithoutTray());
    QWidget *panel = app->desktop()->panel();
    ASSERT_NE(panel, nullptr);
    WindowManager *windows = app->windows();
    // From the File menu, as a person opens it.
    auto openPanelFrom = [&](MainWindow *window) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
        const std::optional<QPoint> origin = WaylandSeatInput::locate(window);
        ASSERT_TRUE(origin) << "the window is on the compositor's output";
        QAction *show = window->findChild<QAction *>(QStringLiteral("showRequests"));
        ASSERT_TRUE(
            WaylandSeatInput::chooseFromMenuBar(window, *origin, window->menuBar()->actions().first()->menu(), show));
        // The focus window has the keys, or the popup that grabs them.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return QTest::qWaitForWindowExposed(panel, 0)
                       && (QGuiApplication::focusWindow() == panel->windowHandle()
                           || QApplication::activePopupWidget() == panel);
            },
            10000))
            << "the panel has the keyboard";
    };

    ASSERT_NO_FATAL_FAILURE(openPanelFrom(windows->mainWindows().first()));
    ASSERT_TRUE(WaylandSeatInput::pressKeys(QStringLiteral("ctrl+shift+n")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows->mainWindows().size() == 2; }, 10000)) << "Ctrl+Shift+N";

    const QPointer<MainWindow> second = windows->mainWindows().last();
    ASSERT_NO_FATAL_FAILURE(openPanelFrom(second));
    ASSERT_TRUE(WaylandSeatInput::pressKeys(QStringLiteral("ctrl+w")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.isNull() && windows->mainWindows().size() == 1; }, 10000))
        << "Ctrl+W";
    EXPECT_FALSE(panel->isVisible());

    QSignalSpy quit(app.get(), &CratewiseApp::quitRequested);
    ASSERT_NO_FATAL_FAILURE(openPanelFrom(windows->mainWindows().first()));
    ASSERT_TRUE(WaylandSeatInput::pressKeys(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(quit.count() > 0 || quit.wait(10000)) << "Ctrl+Q";
    EXPECT_EQ(quit.count(), 1);
}

namespace {

// Keys typed into the window the compositor gave the keyboard to: the one that
// opened last. The compositor marks it active a round trip before Qt moves the
// focus there, and the shortcut map goes by Qt's focus, so that is waited for.
void typeInto(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 10000));
    QTest::keyClick(window->windowHandle(), key, modifiers);
    QCoreApplication::processEvents();
}

} // namespace

// The browser window has no menu bar; the application's keys still reach it.
TEST_F(WaylandWindowsTest, TheBrowserWindowQuitsOnCtrlQ)
{
    ASSERT_EQ(app->start(QString(), QString()), CratewiseApp::StartResult::started);
    MainWindow *window = app->windows()->mainWindows().first();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    ASSERT_NO_FATAL_FAILURE(typeInto(window, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->windows()->browserWindow() != nullptr; }, 10000));
    const QPointer<YouTubeBrowserView> browser = app->windows()->browserWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(browser, 10000));
    QSignalSpy quit(app.get(), &CratewiseApp::quitRequested);
    ASSERT_NO_FATAL_FAILURE(typeInto(browser, Qt::Key_Q, Qt::ControlModifier));
    ASSERT_TRUE(quit.count() > 0 || quit.wait(10000));
    EXPECT_EQ(quit.count(), 1);
}

// Qt's own window frame there always has minimise and maximise: a sheet goes
// without it, with an edge, and stays a modal child of its window.
TEST_F(WaylandWindowsTest, ASheetIsAFramelessModalChildOfItsWindow)
{
    ASSERT_EQ(app->start(QString(), QString()), CratewiseApp::StartResult::started);
    MainWindow *window = app->windows()->mainWindows().first();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    const QPointer<QDialog> sheet = openAboutSheet(window);
    ASSERT_FALSE(sheet.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 10000));
    EXPECT_EQ(sheet->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(sheet->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QImage image = sheet->grab().toImage();
    const int middle = image.height() / 2;
    EXPECT_NE(image.pixelColor(0, middle), image.pixelColor(4, middle)) << "an edge on the left";
    sheet->close();
}

// With no frame from the desktop, the About sheet heads itself with its title and
// a close control that the pointer and Escape both use, in its window's dark colours.
TEST_F(WaylandWindowsTest, TheAboutSheetShowsItsTitleAndClosesInTheWindowsColours)
{
    ASSERT_EQ(app->start(QString(), QString()), CratewiseApp::StartResult::started);
    MainWindow *window = app->windows()->mainWindows().first();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    const QColor base = CWColor::resolve(CWColor::Name::base, Appearance::dark);
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Escape" : "click");
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 10000));
        const QPointer<QDialog> sheet = openAboutSheet(window);
        ASSERT_FALSE(sheet.isNull());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, 10000));
        ASSERT_TRUE(sheet->windowFlags().testFlag(Qt::FramelessWindowHint));

        const QList<QLabel *> labels = sheet->findChildren<QLabel *>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel *label) {
            return label->isVisible() && label->text() == QStringLiteral("About Cratewise");
        }));
        EXPECT_EQ(sheet->palette().color(QPalette::Window), base);
        const QImage image = sheet->grab().toImage();
        // Inside the edge, under the heading's text.
        EXPECT_EQ(image.pixelColor(8, 8), base);
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 8), base);
        if (!byKey) {
            EXPECT_TRUE(Screenshots::save(sheet, QStringLiteral("wayland"), QStringLiteral("about.png")));
        }

        CWDismissButton *close = nullptr;
        for (CWDismissButton *button : sheet->findChildren<CWDismissButton *>()) {
            if (button->isVisible())
                close = button;
        }
        ASSERT_NE(close, nullptr);
        if (byKey)
            ASSERT_NO_FATAL_FAILURE(typeInto(sheet, Qt::Key_Escape, {}));
        else
            QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                flushDeletions();
                return sheet.isNull();
            },
            10000));
    }
}

// The pointer rests on an event row while a sheet of its window opens and is
// closed from the keyboard: Qt told the row it was left as the sheet blocked the
// window, the compositor sends no new enter, and the row under the pointer shows
// its buttons all the same.
TEST(WaylandShell, AnEventRowShowsItsButtonsAgainAfterASheetClosesOverIt)
{
    ASSERT_TRUE(WaylandSeatInput::useCompositorSeat());
    SessionSummary session;
    session.id = QStringLiteral("gala");
    session.eventName = QStringLiteral("Gala");
    session.code = QStringLiteral("CW-1");
    session.expiresAt = QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate);
    QWidget window;
    CWColor::setWindowAppearance(&window, Appearance::dark);
    auto *row = new SessionRowView(session, {}, {}, {}, {});
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(row);
    layout->addStretch();
    window.resize(700, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WaylandSeatInput::kWaitMs));
    const std::optional<QPoint> origin = WaylandSeatInput::locate(&window);
    ASSERT_TRUE(origin) << "the window is on the compositor's output";
    QWidget *cards = row->findChild<QWidget *>(QStringLiteral("tableCardsButton"));
    ASSERT_NE(cards, nullptr);

    // Near the row's start: the compositor puts the sheet over the window's middle,
    // away from the pointer, which the window then never leaves.
    ASSERT_TRUE(WaylandSeatInput::movePointer(*origin + row->mapTo(&window, QPoint(30, row->height() / 2))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards->isVisible(); }, WaylandSeatInput::kWaitMs)) << "hovered";

    auto *sheet = new QDialog(row);
    // Over the whole output, so it lies under the pointer wherever the compositor puts it.
    sheet->resize(240, 120);
    WindowPlacement::makeSheet(sheet);
    sheet->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == sheet->windowHandle(); },
                                WaylandSeatInput::kWaitMs))
        << "the sheet has the keyboard";
    ASSERT_TRUE(WaylandSeatInput::pressKeys(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }, WaylandSeatInput::kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cards->isVisible(); }, 3000)) << "the row under the pointer";
}

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolTip>
#include <QNetworkCookie>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "AppBinary.h"
#include "Auth/AuthFlowView.h"
#include "Auth/Steps/RequestCodeView.h"
#include "DesignSystem/Components/CWField.h"
#include "Home/NewSessionView.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Support/FakeCratewiseService.h"
#include "DesignSystem/Colors.h"
#include "Home/HomeView.h"
#include "ShellTestSupport.h"

namespace {

// Share of pixels darker than a quarter of full brightness.
double darkShare(const QImage &image)
{
    qint64 dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 64 ? 1 : 0;
    }
    return double(dark) / double(qint64(image.width()) * image.height());
}

class FirstWindowTest : public SharedAccountTest {};

} // namespace

TEST_F(FirstWindowTest, ShowsSignInOrTheStoredAccountsHomeOnADarkWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    struct Case {
        const char *what;
        bool storedAccount;
        const char *screenshot;
    };
    const Case cases[] = {
        {"no stored account", false, "main-window-signed-out.png"},
        {"an account in the keyring", true, "main-window-home.png"},
    };
    const QDir screenshots(AppBinary::buildDir() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(screenshots.mkpath(QStringLiteral(".")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.storedAccount) {
            ASSERT_TRUE(await(AccountStore::shared().save(sampleAccount())).ok());
        }
        CratewiseApp app{BundleInfo()};
        app.start(QString(), QString());
        MainWindow *window = app.windows()->mainWindows().first();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
        QWidget *screen = window->rootView()->currentScreen();
        if (c.storedAccount)
            EXPECT_NE(qobject_cast<HomeView *>(screen), nullptr);
        else
            EXPECT_NE(qobject_cast<AuthFlowView *>(screen), nullptr);

        // Paint now and read back what the display shows.
        window->repaint();
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        ASSERT_TRUE(shot.save(screenshots.filePath(QString::fromLatin1(c.screenshot))));
        EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(1180, 760));
        EXPECT_GT(darkShare(shot), 0.9);
        const QColor base = CWColor::resolve(CWColor::Name::base, Appearance::dark);
        // The backdrops tint the base colour by a few levels at most.
        const QColor corner = shot.pixelColor(shot.width() - 4, shot.height() - 4);
        EXPECT_LE(std::abs(corner.red() - base.red()) + std::abs(corner.green() - base.green())
                      + std::abs(corner.blue() - base.blue()),
                  12)
            << corner.name().toStdString();
    }
}

// Menus, context menus, tooltips and the stock dialogs are windows of their own,
// which never take their window's palette: they are dark as the windows are.
TEST_F(FirstWindowTest, PopupsAndStockDialogsAreDarkLikeTheWindows)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    CratewiseApp app{BundleInfo()};
    app.start(QString(), QString());
    MainWindow *window = app.windows()->mainWindows().first();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    auto *field = new QLineEdit(window);
    QPrinter printer;

    struct Case {
        const char *screenshot;
        std::function<QWidget *()> open;
    };
    const Case cases[] = {
        {"popup-file-menu.png",
         [&]() -> QWidget * {
             QMenu *file = window->menuBar()->actions().first()->menu();
             file->popup(window->mapToGlobal(QPoint(20, 20)));
             file->setActiveAction(file->actions().first());
             return file;
         }},
        {"popup-field-context-menu.png",
         [&]() -> QWidget * {
             QMenu *menu = field->createStandardContextMenu();
             menu->setAttribute(Qt::WA_DeleteOnClose);
             menu->popup(window->mapToGlobal(QPoint(40, 40)));
             return menu;
         }},
        {"popup-tooltip.png",
         [&]() -> QWidget * {
             QToolTip::showText(window->mapToGlobal(QPoint(60, 60)), QStringLiteral("Table cards"), window);
             for (QWidget *widget : QApplication::topLevelWidgets()) {
                 if (widget->inherits("QTipLabel") && widget->isVisible())
                     return widget;
             }
             return nullptr;
         }},
        {"dialog-file-chooser.png",
         [&]() -> QWidget * {
             auto *dialog = new QFileDialog(window, QStringLiteral("Choose a photo"));
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
             return dialog;
         }},
        {"dialog-print.png",
         [&]() -> QWidget * {
             auto *dialog = new QPrintDialog(&printer, window);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
             return dialog;
         }},
    };
    const QDir screenshots(AppBinary::buildDir() + QStringLiteral("/screenshots"));
    ASSERT_TRUE(screenshots.mkpath(QStringLiteral(".")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screenshot);
        const QPointer<QWidget> popup = c.open();
        ASSERT_FALSE(popup.isNull());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, 10000));
        const QPalette palette = popup->palette();
        const auto dark = [](CWColor::Name name) { return CWColor::resolve(name, Appearance::dark).name(); };
        EXPECT_EQ(palette.color(QPalette::Window).name(), dark(CWColor::Name::base));
        EXPECT_EQ(palette.color(QPalette::WindowText).name(), dark(CWColor::Name::ink));
        EXPECT_EQ(palette.color(QPalette::Highlight).name(), dark(CWColor::Name::marigold));
        EXPECT_EQ(palette.color(QPalette::ToolTipBase).name(), dark(CWColor::Name::raised));
        popup->repaint();
        ASSERT_TRUE(popup->grab().save(screenshots.filePath(QString::fromLatin1(c.screenshot))));
        popup->close();
        QToolTip::hideText();
        QTest::qWait(50);
        flushDeletions();
    }
}

namespace {

// Keys as the display delivers them: through the window system, to whatever has
// the focus in the active window, with the shortcut map consulted first.
void pressKeys(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(window->windowHandle(), key, modifiers);
    QCoreApplication::processEvents();
}

void typeText(QWidget *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
    QCoreApplication::processEvents();
}

} // namespace

// Right after sign-in the home replaces the flow that held the keyboard focus; every
// shortcut must work at once in that window, as the app builds it.
TEST_F(FirstWindowTest, ShortcutsWorkAsSoonAsTheHomeReplacesTheSignInFlow)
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
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));
    auto *flow = qobject_cast<AuthFlowView *>(window->rootView()->currentScreen());
    ASSERT_NE(flow, nullptr);
    // The DJ types in the flow, which then hands over the account.
    QLineEdit *field = flow->requestCodeView()->emailField()->lineEdit();
    field->setFocus();
    typeText(window, email);
    ASSERT_EQ(field->text(), email);
    window->rootView()->enterHome(sampleAccount(service.baseUrl()));
    auto *home = qobject_cast<HomeView *>(window->rootView()->currentScreen());
    ASSERT_NE(home, nullptr);
    // The focus went with the flow's field to the home, not elsewhere or nowhere.
    QWidget *focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == home || home->isAncestorOf(focus));

    // Ctrl+N: the new-event sheet; Escape closes it.
    pressKeys(window, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->newSessionSheet() != nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(home->newSessionSheet(), 10000));
    pressKeys(home->newSessionSheet(), Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            flushDeletions();
            return home->newSessionSheet() == nullptr;
        },
        10000));

    // Ctrl+Return in the sheet creates the event and opens its console.
    // The window has the keyboard back once the sheet is gone.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));
    pressKeys(window, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->newSessionSheet() != nullptr; }, 10000));
    NewSessionView *sheet = home->newSessionSheet();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, 10000));
    typeText(sheet, QStringLiteral("Gala"));
    EXPECT_EQ(sheet->eventName(), QStringLiteral("Gala"));
    pressKeys(sheet, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->rootView()->appState().kind() == AppState::Kind::inSession; }, 20000));

    // Shift+Ctrl+Y: the browser window; Ctrl+Shift+N: another main window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));
    pressKeys(window, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.windows()->browserWindow() != nullptr; }, 10000));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));
    pressKeys(window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.windows()->mainWindows().size() == 2; }, 10000));
}

#include <gtest/gtest.h>

#include <QCursor>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "Audio/YouTubeAudioEngine.h"
#include "Foundation/AppClock.h"
#include "DesignSystem/Components/CWButton.h"
#include "Console/LiveRequestsHub.h"
#include "MenuBar/MenuBarRequestsView.h"
#include "MenuBar/MenuBarStatusLabel.h"
#include "Desktop/DesktopIntegration.h"
#include "Support/FakeStatusNotifierWatcher.h"
#include "Support/PrivateBus.h"

namespace {

constexpr int kWaitMs = 10000;

// A stand-in for the panel's content: something to focus and to size.
QWidget *samplePanel()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(new QPushButton(QStringLiteral("Open Cratewise")));
    panel->setFixedSize(340, 120);
    return panel;
}

// Qt's tray item talks to the session bus, so this process's session bus is a
// private one, started before anything in the process connects to it; the
// desktop's tray host on it is up to each test.
class DesktopTrayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bus = new PrivateBus;
        if (s_bus->isRunning())
            qputenv("DBUS_SESSION_BUS_ADDRESS", s_bus->address().toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_bus->isRunning());
        // The session bus really is the private one.
        QDBusConnection probe = s_bus->connect(QStringLiteral("probe"));
        const QString name = QStringLiteral("app.cratewise.TrayTestProbe");
        ASSERT_TRUE(probe.registerService(name));
        ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value());
        probe.unregisterService(name);
    }
    void TearDown() override
    {
        desktop.reset();
        watcher.reset();
    }

    // The integration with its tray item and panel, once it has looked for a host.
    void startDesktop()
    {
        desktop = std::make_unique<DesktopIntegration>();
        QSignalSpy checked(desktop.get(), &DesktopIntegration::trayHostChecked);
        panel = samplePanel();
        desktop->showTrayItem(label.icon(), label.toolTip(), panel);
        ASSERT_TRUE(desktop->isTrayHostChecked() || checked.wait(kWaitMs));
    }

    void startWatcher(bool withHost = true,
                      FakeStatusNotifierWatcher::Description description = FakeStatusNotifierWatcher::Description::full)
    {
        watcher = std::make_unique<FakeStatusNotifierWatcher>(s_bus->address(), withHost, description);
        ASSERT_TRUE(watcher->isRegistered());
    }

    static PrivateBus *s_bus;
    MenuBarStatusLabel label{LiveRequestsHub::shared()};
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    std::unique_ptr<DesktopIntegration> desktop;
    QWidget *panel = nullptr;
};

PrivateBus *DesktopTrayTest::s_bus = nullptr;

} // namespace

// The desktop's tray starts after the application: the item registers with it
// then, and the panel leaves the main windows' menus for the tray.
TEST_F(DesktopTrayTest, ATrayThatStartsLaterGetsTheItem)
{
    startDesktop();
    EXPECT_FALSE(desktop->hasTray());
    EXPECT_TRUE(desktop->isPanelOfferedInMenus());
    QSignalSpy offered(desktop.get(), &DesktopIntegration::panelOfferedInMenusChanged);

    startWatcher();
    ASSERT_TRUE(watcher->waitForItem(kWaitMs));
    EXPECT_TRUE(desktop->hasTray());
    EXPECT_FALSE(desktop->isPanelOfferedInMenus());
    ASSERT_EQ(offered.count(), 1);
    EXPECT_FALSE(offered.first().first().toBool());

    // What the host shows is what the label says, and follows it.
    const auto toolTip = watcher->toolTip();
    ASSERT_TRUE(toolTip);
    EXPECT_EQ(toolTip->title, label.toolTip());
    desktop->setTrayToolTip(QStringLiteral("Cratewise, 3 requests"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto now = watcher->toolTip();
            return now && now->title == QLatin1String("Cratewise, 3 requests");
        },
        kWaitMs));
    EXPECT_TRUE(watcher->title().has_value());

    // With a tray, closing the last main window keeps the application.
    QSignalSpy quit(desktop.get(), &DesktopIntegration::quitRequested);
    desktop->setPresence(DesktopIntegration::Presence::trayOnly);
    EXPECT_EQ(quit.count(), 0);
}

// A watcher whose host (the panel that draws the items) comes up later: Qt would
// take "no host" for the whole run, so the item waits for the host.
TEST_F(DesktopTrayTest, AWatcherWithoutAHostYetGetsTheItemOnceTheHostComes)
{
    startWatcher(false);
    startDesktop();
    EXPECT_FALSE(desktop->hasTray());
    EXPECT_TRUE(watcher->items().isEmpty());

    watcher->registerHost();
    ASSERT_TRUE(watcher->waitForItem(kWaitMs));
    EXPECT_TRUE(desktop->hasTray());
    const auto toolTip = watcher->toolTip();
    ASSERT_TRUE(toolTip);
    EXPECT_EQ(toolTip->title, label.toolTip());
}

// A watcher that answers for its properties but does not describe them: Qt finds
// no host there and shows no item, so the panel stays in the main windows' menus.
TEST_F(DesktopTrayTest, AHostThatDoesNotDescribeItsPropertiesLeavesThePanelInTheMenus)
{
    startWatcher(true, FakeStatusNotifierWatcher::Description::withoutProperties);
    startDesktop();
    EXPECT_FALSE(desktop->hasTray());
    EXPECT_TRUE(desktop->isPanelOfferedInMenus());
    EXPECT_TRUE(watcher->items().isEmpty());
}

TEST_F(DesktopTrayTest, WithoutATrayThereIsNoItemAndClosingTheLastWindowQuits)
{
    startDesktop();
    EXPECT_FALSE(desktop->hasTray());
    EXPECT_TRUE(desktop->isPanelOfferedInMenus());
    QSignalSpy quit(desktop.get(), &DesktopIntegration::quitRequested);
    desktop->setPresence(DesktopIntegration::Presence::trayOnly);
    EXPECT_EQ(quit.count(), 1);

    // Offered from a menu, the panel still opens.
    desktop->showPanel();
    EXPECT_TRUE(panel->isVisible());
}

// A click on the item opens the panel at the pointer as a popup, and closes it.
TEST_F(DesktopTrayTest, ActivatingTheItemTogglesThePanelAtThePointer)
{
    startWatcher();
    startDesktop();
    ASSERT_TRUE(watcher->waitForItem(kWaitMs));
    ASSERT_EQ(desktop->panelStyle(), DesktopIntegration::PanelStyle::popup);

    struct Case {
        const char *what;
        QPoint pointer;
        QPoint expected;
    };
    // The test screen is 1600 x 1000; a panel that would leave it is pulled back in.
    const Case cases[] = {
        {"in the open", QPoint(300, 200), QPoint(300, 200)},
        {"at the bottom right corner", QPoint(1590, 990), QPoint(1600 - 340, 990 - 1 - 120 + 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QCursor::setPos(c.pointer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == c.pointer; }, kWaitMs));
        ASSERT_TRUE(watcher->activate(c.pointer.x(), c.pointer.y()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, kWaitMs));
        EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Popup));
        EXPECT_EQ(panel->pos(), c.expected);

        ASSERT_TRUE(watcher->activate(c.pointer.x(), c.pointer.y()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, kWaitMs));
    }
}

TEST_F(DesktopTrayTest, TheItemsMenuOffersThePanel)
{
    startWatcher();
    startDesktop();
    ASSERT_TRUE(watcher->waitForItem(kWaitMs));

    const auto menu = watcher->menu();
    ASSERT_TRUE(menu);
    QStringList labels;
    for (const FakeStatusNotifierWatcher::MenuEntry &entry : *menu) {
        if (entry.visible && !entry.separator)
            labels.append(entry.label);
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Show Requests"), QStringLiteral("Open Cratewise"),
                                   QStringLiteral("Quit Cratewise")}));

    ASSERT_TRUE(watcher->clickMenuEntry(QStringLiteral("Show Requests")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, kWaitMs));

    QSignalSpy openMain(desktop.get(), &DesktopIntegration::openMainWindowRequested);
    ASSERT_TRUE(watcher->clickMenuEntry(QStringLiteral("Open Cratewise")));
    EXPECT_TRUE(openMain.count() == 1 || openMain.wait(kWaitMs));
}

// Where popups need a parent window, the panel is a frameless window of its own
// that closes on Escape and when it loses the focus.
TEST_F(DesktopTrayTest, TheWindowPanelClosesOnEscapeAndOnFocusLoss)
{
    startDesktop();
    desktop->setPanelStyle(DesktopIntegration::PanelStyle::window);
    auto hasFocus = [](QWidget *window) {
        return QTest::qWaitFor([window] { return QGuiApplication::focusWindow() == window->windowHandle(); }, kWaitMs);
    };

    desktop->showPanel();
    ASSERT_TRUE(hasFocus(panel));
    EXPECT_FALSE(panel->windowFlags().testFlag(Qt::Popup));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    QTest::keyClick(panel->focusWidget() ? panel->focusWidget() : panel, Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());

    desktop->showPanel();
    ASSERT_TRUE(hasFocus(panel));
    QWidget other;
    other.setGeometry(800, 500, 200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, kWaitMs));
    other.activateWindow();
    ASSERT_TRUE(hasFocus(&other));
    EXPECT_FALSE(panel->isVisible());
    // The click on the tray item that took the focus away does not reopen it...
    desktop->togglePanel();
    EXPECT_FALSE(panel->isVisible());
    // ...the next one does.
    desktop->togglePanel();
    EXPECT_TRUE(panel->isVisible());
}

// The real panel at a tray at the bottom of the screen, opened while it is
// still empty: as requests arrive it grows upwards, its bottom edge staying at
// the pointer, and never leaves the screen; the list scrolls, the buttons show.
class DesktopTrayPanelTest : public DesktopTrayTest {
protected:
    LiveRequestsHub hub{LiveRequestsHub::Dependencies{AppClock::system(), nullptr, {}}};
    YouTubeAudioEngine engine{QStringLiteral("/nonexistent/share/cratewise")};
};

TEST_F(DesktopTrayPanelTest, ThePanelStaysOnTheScreenAsRequestsArrive)
{
    startWatcher();
    desktop = std::make_unique<DesktopIntegration>();
    QSignalSpy checked(desktop.get(), &DesktopIntegration::trayHostChecked);
    auto *view = new MenuBarRequestsView(&hub, {});
    desktop->showTrayItem(label.icon(), label.toolTip(), view);
    ASSERT_TRUE(desktop->isTrayHostChecked() || checked.wait(kWaitMs));
    ASSERT_TRUE(watcher->waitForItem(kWaitMs));

    const QPoint pointer(800, 999);
    QCursor::setPos(pointer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == pointer; }, kWaitMs));
    ASSERT_TRUE(watcher->activate(pointer.x(), pointer.y()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, kWaitMs));
    const QRect area = view->screen()->availableGeometry();
    ASSERT_EQ(area.bottom(), 999) << "the harness's screen";

    const QString token = QStringLiteral("token-0");
    hub.consoleOpened(
        PairedSession{QUrl(QStringLiteral("http://127.0.0.1:9")), token, QStringLiteral("Summer Gala"), {}, {}},
        &engine, ConsolePayload{}, {});
    ConsolePayload payload;
    auto onScreen = [&](const QWidget *widget) {
        return area.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    };
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i + 1);
        QueueCard card;
        card.trackKey = QStringLiteral("https://youtu.be/Ab3_x-9Qr%1").arg(i, 2, 10, QLatin1Char('0'));
        card.title = QStringLiteral("Song %1").arg(i);
        card.artist = QStringLiteral("The Night Owls");
        card.requests = 1;
        card.firstRequestedAt = QStringLiteral("2026-01-01T20:00:00Z");
        payload.pending.append(card);
        hub.consoleUpdated(token, payload);
        ASSERT_EQ(view->rows().size(), i + 1);
        const int height = view->sizeHint().height();
        // The window system answers the resize and the move in its own time.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return view->height() == height && view->frameGeometry().bottom() == pointer.y() - 1; }, kWaitMs))
            << "bottom at " << view->frameGeometry().bottom();
        EXPECT_TRUE(area.contains(view->frameGeometry()));
        EXPECT_TRUE(onScreen(view->openButton()));
        EXPECT_TRUE(onScreen(view->quitButton()));
    }
    EXPECT_TRUE(view->isScrolling());
}

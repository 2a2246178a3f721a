#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QPixmap>
#include <QSignalSpy>
#include <QWidget>

#include "Desktop/DesktopIntegration.h"
#include "Support/FakeStatusNotifierWatcher.h"
#include "Support/PrivateBus.h"

// The tray item of a native Wayland client, with this process's session bus a
// private one (set before anything in the process connects to it).

namespace {

constexpr int kWaitMs = 10000;

} // namespace

// A watcher that answers for its properties but does not describe them: Qt finds
// no host there, and the item it would show is not made (Qt would warn it cannot
// watch for an X11 tray); the panel stays in the main windows' menus.
TEST(WaylandDesktopTray, AHostThatDoesNotDescribeItsPropertiesLeavesThePanelInTheMenus)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QDBusConnection probe = bus.connect(QStringLiteral("probe"));
    const QString name = QStringLiteral("app.cratewise.WaylandTrayTestProbe");
    ASSERT_TRUE(probe.registerService(name));
    ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value())
        << "the session bus is the private one";
    probe.unregisterService(name);

    FakeStatusNotifierWatcher watcher(bus.address(), true, FakeStatusNotifierWatcher::Description::withoutProperties);
    ASSERT_TRUE(watcher.isRegistered());
    DesktopIntegration desktop;
    QSignalSpy checked(&desktop, &DesktopIntegration::trayHostChecked);
    QPixmap face(22, 22);
    face.fill(Qt::white);
    desktop.showTrayItem(QIcon(face), QStringLiteral("Cratewise"), new QWidget);
    ASSERT_TRUE(desktop.isTrayHostChecked() || checked.wait(kWaitMs));
    EXPECT_FALSE(desktop.hasTray());
    EXPECT_TRUE(desktop.isPanelOfferedInMenus());
    EXPECT_TRUE(watcher.items().isEmpty());
}

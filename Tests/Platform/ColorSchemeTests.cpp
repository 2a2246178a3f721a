/*
 * Checks that ColorSchemeSetting turns the desktop portal's value into light or dark, at the first
 * read and on later changes, and that the tray panel follows it. The tests run on a private bus,
 * with the fake portal on one connection and the setting on another, so the real desktop's
 * preference plays no part. The portal's value is set before the setting is created, so that the
 * first read finds it. Later changes arrive over the bus, so the tests wait for them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include "DesignSystem/Colors.h"
#include "Console/LiveRequestsHub.h"
#include "MenuBar/MenuBarRequestsView.h"
#include "Platform/ColorSchemeSetting.h"
#include "Desktop/DesktopIntegration.h"
#include "Support/FakeSettingsPortal.h"
#include "Support/PrivateBus.h"

namespace {

const QString kNamespace = QString::fromLatin1(ColorSchemeSetting::kNamespace);
const QString kKey = QString::fromLatin1(ColorSchemeSetting::kKey);
using Scheme = ColorSchemeSetting::Scheme;

constexpr uint kNoPreference = 0;
constexpr uint kPrefersDark = 1;
constexpr uint kPrefersLight = 2;

// A setting read from `bus`, once its first read has been answered.
std::unique_ptr<ColorSchemeSetting> loadedSetting(const QDBusConnection &bus)
{
    auto setting = std::make_unique<ColorSchemeSetting>(bus);
    QSignalSpy loaded(setting.get(), &ColorSchemeSetting::loaded);
    // The answer may already be in, and waiting for a signal that has passed would last the full
    // ten seconds. After a timeout the setting is returned all the same, so checking isLoaded is
    // left to the caller.
    if (!setting->isLoaded())
        loaded.wait(10000);
    return setting;
}

// Writes `widget` as a PNG into the build folder.
void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("CRATEWISE_BUILD_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

TEST(ColorSchemeSetting, ReadsThePortalAtStart)
{
    struct Case {
        const char *what;
        // Empty for a portal that does not know the setting.
        std::optional<QVariant> value;
        bool doubleWrapped;
        bool hasReadOne;
        Scheme scheme;
    };
    // Only the unsigned value kPrefersLight gives light, whichever way the portal wraps it and
    // whichever read method it has. No preference, 7, a string that reads prefer-light and a
    // missing setting all fall back to dark.
    const Case cases[] = {
        {"prefers light, from ReadOne", QVariant(kPrefersLight), true, true, Scheme::light},
        {"prefers light, from an older portal's Read", QVariant(kPrefersLight), true, false, Scheme::light},
        {"prefers light, Read answered without the extra variant", QVariant(kPrefersLight), false, false,
         Scheme::light},
        {"prefers dark", QVariant(kPrefersDark), true, true, Scheme::dark},
        {"no preference", QVariant(kNoPreference), true, true, Scheme::dark},
        {"a value of another type", QVariant(QStringLiteral("prefer-light")), true, true, Scheme::dark},
        {"an unknown value", QVariant(uint(7)), true, true, Scheme::dark},
        {"a portal without the setting", std::nullopt, true, true, Scheme::dark},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new bus for each row keeps one portal variant from meeting the registration of the one
        // before.
        PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        FakeSettingsPortal portal(bus.connect(QStringLiteral("portal")), c.doubleWrapped, c.hasReadOne);
        ASSERT_TRUE(portal.isRegistered());
        portal.setValue(kNamespace, kKey, c.value);

        const auto setting = loadedSetting(bus.connect(QStringLiteral("app")));
        EXPECT_TRUE(setting->isLoaded());
        EXPECT_EQ(setting->scheme(), c.scheme);
    }
}

TEST(ColorSchemeSetting, WithoutAPortalTheSchemeIsDark)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // With nobody to answer, the read still has to finish, so the setting must report itself
    // loaded here too.
    const auto setting = loadedSetting(bus.connect(QStringLiteral("app")));
    EXPECT_TRUE(setting->isLoaded());
    EXPECT_EQ(setting->scheme(), Scheme::dark);
}

TEST(ColorSchemeSetting, FollowsThePortalsChanges)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeSettingsPortal portal(bus.connect(QStringLiteral("portal")), true, true);
    ASSERT_TRUE(portal.isRegistered());
    portal.setValue(kNamespace, kKey, QVariant(kPrefersDark));
    const auto setting = loadedSetting(bus.connect(QStringLiteral("app")));
    // Made after the first read, so that only later changes are counted.
    QSignalSpy changes(setting.get(), &ColorSchemeSetting::schemeChanged);

    portal.change(kNamespace, kKey, QVariant(kPrefersLight));
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(setting->scheme(), Scheme::light);

    // Other settings, and the same value again, change nothing; "no preference"
    // behind them is dark again, in order.
    portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"),
                  QVariant(QStringLiteral("prefer-dark")));
    // The right key in another namespace: were it accepted, the scheme would go dark here and
    // light again on the next line, adding two changes.
    portal.change(QStringLiteral("org.gnome.desktop.a11y"), kKey, QVariant(kPrefersDark));
    portal.change(kNamespace, kKey, QVariant(kPrefersLight));
    portal.change(kNamespace, kKey, QVariant(kNoPreference));
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_EQ(setting->scheme(), Scheme::dark);
    // Dark to light, then light to dark. The portal's signals arrive in the order sent, so once
    // the last has taken effect the ignored ones have been handled as well.
    EXPECT_EQ(changes.count(), 2);
}

// The tray panel takes the desktop's scheme and changes with it; the main
// windows stay dark.
TEST(ColorSchemeSetting, TheTrayPanelFollowsTheDesktop)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeSettingsPortal portal(bus.connect(QStringLiteral("portal")), true, true);
    ASSERT_TRUE(portal.isRegistered());
    portal.setValue(kNamespace, kKey, QVariant(kPrefersLight));

    QWidget mainWindow;
    CWColor::setWindowAppearance(&mainWindow, Appearance::dark);
    // The setting is already loaded when it is handed over, so the panel can be checked for light
    // below without a wait.
    DesktopIntegration desktop(loadedSetting(bus.connect(QStringLiteral("app"))).release());
    auto *panel = new MenuBarRequestsView(LiveRequestsHub::shared(), [] {});
    desktop.showTrayItem(QIcon(), QStringLiteral("Cratewise"), panel);
    panel->adjustSize();

    EXPECT_EQ(CWColor::appearanceOf(panel), Appearance::light);
    EXPECT_EQ(panel->palette().color(QPalette::Window), CWColor::resolve(CWColor::Name::base, Appearance::light));
    saveScreenshot(panel, QStringLiteral("tray-panel-light"));

    portal.change(kNamespace, kKey, QVariant(kPrefersDark));
    // The change crosses the bus, so the panel turns dark only once the event loop has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CWColor::appearanceOf(panel) == Appearance::dark; }, 10000));
    EXPECT_EQ(panel->palette().color(QPalette::Window), CWColor::resolve(CWColor::Name::base, Appearance::dark));
    saveScreenshot(panel, QStringLiteral("tray-panel-dark"));

    portal.change(kNamespace, kKey, QVariant(kPrefersLight));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CWColor::appearanceOf(panel) == Appearance::light; }, 10000));
    // After two changes of the desktop's scheme the main window still has the appearance it was
    // given at the start.
    EXPECT_EQ(CWColor::appearanceOf(&mainWindow), Appearance::dark);
}

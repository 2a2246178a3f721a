/*
 * Checks how the reduce-motion setting is read from a settings portal and followed as it changes.
 * The tests each start a PrivateBus, and the code under test reads through its "app" connection;
 * all but one put a FakeSettingsPortal on a "portal" connection. The portal gets its value before
 * the reader is built, because building the reader starts the first read.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "Platform/ReducedMotionMonitor.h"
#include "Platform/ReduceMotionSetting.h"
#include "Support/FakeSettingsPortal.h"
#include "Support/PrivateBus.h"

namespace {

const QString kNamespace = QString::fromLatin1(ReduceMotionSetting::kNamespace);
const QString kKey = QString::fromLatin1(ReduceMotionSetting::kKey);

// A setting read from `bus`, once its first read has been answered.
std::unique_ptr<ReduceMotionSetting> loadedSetting(const QDBusConnection &bus)
{
    auto setting = std::make_unique<ReduceMotionSetting>(bus);
    QSignalSpy loaded(setting.get(), &ReduceMotionSetting::loaded);
    // Wait only while the answer is still due: once loaded has been emitted, wait() would sit out
    // its ten seconds. A timeout still returns the setting, so a caller that needs the answer
    // checks isLoaded().
    if (!setting->isLoaded())
        loaded.wait(10000);
    return setting;
}

} // namespace

TEST(ReduceMotionSetting, ReadsThePortalAtStart)
{
    struct Case {
        const char *what;
        std::optional<QVariant> animations;
        bool doubleWrapped;
        bool reduced;
    };
    // The portal says whether animations are on, so reduced is its inverse. Only a boolean false
    // reduces motion; the string "false" or a missing setting leaves it on.
    const Case cases[] = {
        {"animations on", QVariant(true), true, false},
        {"animations off", QVariant(false), true, true},
        {"animations off, answered by a newer portal", QVariant(false), false, true},
        {"a value of another type", QVariant(QStringLiteral("false")), true, false},
        {"a portal without the setting", std::nullopt, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared first, so it is destroyed last, after the portal and the setting. Its
        // destructor frees the names "portal" and "app" for the next case.
        PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        FakeSettingsPortal portal(bus.connect(QStringLiteral("portal")), c.doubleWrapped);
        ASSERT_TRUE(portal.isRegistered());
        portal.setValue(kNamespace, kKey, c.animations);

        const auto setting = loadedSetting(bus.connect(QStringLiteral("app")));
        EXPECT_TRUE(setting->isLoaded());
        EXPECT_EQ(setting->isReduced(), c.reduced);
    }
}

TEST(ReduceMotionSetting, WithoutAPortalMotionIsNotReduced)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // Nobody answers on this bus, yet loading must still finish.
    const auto setting = loadedSetting(bus.connect(QStringLiteral("app")));
    EXPECT_TRUE(setting->isLoaded());
    EXPECT_FALSE(setting->isReduced());
}

TEST(ReducedMotionMonitor, FollowsThePortalsChanges)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeSettingsPortal portal(bus.connect(QStringLiteral("portal")), true);
    ASSERT_TRUE(portal.isRegistered());
    portal.setValue(kNamespace, kKey, QVariant(true));

    // The setting has loaded before the monitor gets it, so the spy below counts only later
    // changes.
    ReducedMotionMonitor monitor(loadedSetting(bus.connect(QStringLiteral("app"))).release());
    EXPECT_FALSE(monitor.isReduced());
    QSignalSpy changes(&monitor, &ReducedMotionMonitor::isReducedChanged);

    portal.change(kNamespace, kKey, QVariant(false));
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_TRUE(monitor.isReduced());

    // Another setting, then the same value again: neither is a change. The value
    // switched back afterwards arrives behind them, in order.
    portal.change(kNamespace, QStringLiteral("color-scheme"), QVariant(QStringLiteral("prefer-dark")));
    portal.change(QStringLiteral("org.gnome.desktop.a11y"), kKey, QVariant(true));
    portal.change(kNamespace, kKey, QVariant(false));
    portal.change(kNamespace, kKey, QVariant(true));
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_FALSE(monitor.isReduced());
    // Five changes were sent and two count: the first switch to false and the last one to true.
    EXPECT_EQ(changes.count(), 2);
}

// The DJ turns animations off while a slow portal has yet to answer the first
// read: its late answer, read before the change, does not undo the change.
TEST(ReduceMotionSetting, AChangeBeforeTheFirstAnswerWins)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeSettingsPortal portal(bus.connect(QStringLiteral("portal")), true, true);
    ASSERT_TRUE(portal.isRegistered());
    portal.setValue(kNamespace, kKey, QVariant(true));
    portal.holdReads();

    ReduceMotionSetting setting(bus.connect(QStringLiteral("app")));
    QSignalSpy loaded(&setting, &ReduceMotionSetting::loaded);
    QSignalSpy changes(&setting, &ReduceMotionSetting::reducedChanged);
    // The read must have reached the portal before the change is sent; otherwise its answer would
    // not be older than the change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return portal.heldReads() == 1; }, 10000));
    portal.change(kNamespace, kKey, QVariant(false));
    ASSERT_TRUE(changes.wait(10000));
    EXPECT_TRUE(setting.isReduced());

    portal.releaseReads();
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(setting.isReduced());
    // The late answer completes the loading but emits no second reducedChanged.
    EXPECT_EQ(changes.count(), 1);
}

#pragma once

#include <memory>

#include <QSignalSpy>
#include <QVariant>

#include "Platform/ReducedMotionMonitor.h"
#include "Platform/ReduceMotionSetting.h"
#include "Support/FakeSettingsPortal.h"
#include "Support/PrivateBus.h"

// A desktop with its animations turned off, as the DJ sets it: a settings portal
// on a private bus, and the application's monitor of it once the setting has
// loaded. setAnimations() changes the desktop's setting and tells the bus.
class ReducedMotionDesktop {
public:
    ReducedMotionDesktop()
        : m_portal(m_bus.connect(QStringLiteral("portal")), true)
    {
        if (!m_bus.isRunning() || !m_portal.isRegistered())
            return;
        m_portal.setValue(nameSpace(), key(), QVariant(false));
        auto *setting = new ReduceMotionSetting(m_bus.connect(QStringLiteral("app")));
        QSignalSpy loaded(setting, &ReduceMotionSetting::loaded);
        const bool isLoaded = setting->isLoaded() || loaded.wait(10'000);
        m_monitor = std::make_unique<ReducedMotionMonitor>(setting);
        m_ready = isLoaded && m_monitor->isReduced();
    }

    // The bus and portal run, and the monitor has read "animations off".
    bool isReady() const { return m_ready; }
    ReducedMotionMonitor *monitor() const { return m_monitor.get(); }
    void setAnimations(bool on) { m_portal.change(nameSpace(), key(), QVariant(on)); }

private:
    static QString nameSpace() { return QString::fromLatin1(ReduceMotionSetting::kNamespace); }
    static QString key() { return QString::fromLatin1(ReduceMotionSetting::kKey); }

    PrivateBus m_bus;
    FakeSettingsPortal m_portal;
    std::unique_ptr<ReducedMotionMonitor> m_monitor;
    bool m_ready = false;
};

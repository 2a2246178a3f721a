#pragma once

#include <QDBusConnection>
#include <QObject>

class PortalSetting;

// The desktop's "reduce motion" choice, read from the settings portal
// (org.gnome.desktop.interface / enable-animations: reduced when false) and kept
// current through its SettingChanged signal. Without a portal, or without the
// setting, motion is not reduced.
//
// Owner: ReducedMotionMonitor. Thread: GUI thread only. The first read is
// asynchronous (see PortalSetting) so a slow portal never delays a window; until
// it answers the value is "not reduced". Destroying the object drops the pending
// read.
class ReduceMotionSetting final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReduceMotionSetting)

public:
    static constexpr char kNamespace[] = "org.gnome.desktop.interface";
    static constexpr char kKey[] = "enable-animations";

    explicit ReduceMotionSetting(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    bool isReduced() const { return m_reduced; }
    // Whether the first read has been answered (or has failed).
    bool isLoaded() const;

Q_SIGNALS:
    void reducedChanged(bool reduced);
    void loaded();

private:
    void setReduced(bool reduced);

    PortalSetting *m_portal;
    bool m_reduced = false;
};

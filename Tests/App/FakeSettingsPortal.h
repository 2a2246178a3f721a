#pragma once

#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

// The desktop settings portal as the app uses it: Read of one namespace/key and
// the SettingChanged signal. Registered under the portal's well-known name on the
// connection it is given (a private bus).
class FakeSettingsPortal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // `doubleWrapped`: answer Read as today's portals do, the value inside one more variant.
    FakeSettingsPortal(QDBusConnection bus, bool doubleWrapped);
    ~FakeSettingsPortal() override;

    bool isRegistered() const { return m_registered; }

    // The value of org.gnome.desktop.interface / enable-animations; none: not known
    // (Read answers the portal's NotFound error).
    void setAnimations(std::optional<QVariant> value) { m_animations = std::move(value); }
    // Changes the value and tells the bus.
    void change(const QString &nameSpace, const QString &key, const QVariant &value);

public Q_SLOTS:
    QDBusVariant Read(const QString &nameSpace, const QString &key, const QDBusMessage &message);

Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    QDBusConnection m_bus;
    bool m_doubleWrapped;
    bool m_registered = false;
    std::optional<QVariant> m_animations;
};

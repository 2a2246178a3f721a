#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariant>

class QDBusPendingCallWatcher;
class QDBusVariant;

// One setting of the desktop's settings portal (namespace and key), read once
// and kept current through the portal's SettingChanged signal. Values arrive
// unwrapped: Read answers inside one more variant than its signature says,
// ReadOne and SettingChanged do not.
//
// Owner: the setting that reads through it (ColorSchemeSetting,
// ReduceMotionSetting). Thread: GUI thread only. The first read is asynchronous
// (ReadOne, then Read on a portal that predates it) so a slow portal never
// delays a window. A change signalled before that read answers wins over the
// answer. Destroying the object drops the pending read.
class PortalSetting final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalSetting)

public:
    static constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
    static constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
    static constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";

    PortalSetting(const QDBusConnection &bus, QString nameSpace, QString key, QObject *parent = nullptr);

    // Whether the first read has been answered (or has failed).
    bool isLoaded() const { return m_loaded; }

Q_SIGNALS:
    // The value read at first or signalled since; not emitted for a read that
    // failed (no portal, or a portal without the setting).
    void valueArrived(const QVariant &value);
    // The first read is over; after its valueArrived, if any.
    void loaded();

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &method);
    void onReadFinished(QDBusPendingCallWatcher *watcher, const QString &method);

    QDBusConnection m_bus;
    QString m_nameSpace;
    QString m_key;
    bool m_loaded = false;
    bool m_changedBeforeLoad = false;
};

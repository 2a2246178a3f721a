#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusPendingCallWatcher;
class QDBusVariant;

// The desktop's colour-scheme preference, read from the settings portal
// (org.freedesktop.appearance / color-scheme: 1 prefers dark, 2 prefers light,
// 0 no preference) and kept current through its SettingChanged signal. Dark
// without a portal, without the setting, or without a preference.
//
// Owner: DesktopIntegration. Thread: GUI thread only. The first read is
// asynchronous (ReadOne, then Read on a portal that predates it) so a slow portal
// never delays a window; until it answers the scheme is dark. Destroying the
// object drops the pending read.
class ColorSchemeSetting final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColorSchemeSetting)

public:
    enum class Scheme { dark, light };
    Q_ENUM(Scheme)

    static constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
    static constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
    static constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
    static constexpr char kNamespace[] = "org.freedesktop.appearance";
    static constexpr char kKey[] = "color-scheme";

    explicit ColorSchemeSetting(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                QObject *parent = nullptr);

    Scheme scheme() const { return m_scheme; }
    // Whether the first read has been answered (or has failed).
    bool isLoaded() const { return m_loaded; }

Q_SIGNALS:
    void schemeChanged(ColorSchemeSetting::Scheme scheme);
    void loaded();

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &method);
    void onReadFinished(QDBusPendingCallWatcher *watcher, const QString &method);
    void setScheme(Scheme scheme);

    QDBusConnection m_bus;
    Scheme m_scheme = Scheme::dark;
    bool m_loaded = false;
    // A change signalled before the first read answers wins over that answer.
    bool m_changedBeforeLoad = false;
};

#pragma once

#include <QDBusConnection>
#include <QObject>

class PortalSetting;

// The desktop's colour-scheme preference, read from the settings portal
// (org.freedesktop.appearance / color-scheme: 1 prefers dark, 2 prefers light,
// 0 no preference) and kept current through its SettingChanged signal. Dark
// without a portal, without the setting, or without a preference.
//
// Owner: DesktopIntegration. Thread: GUI thread only. The first read is
// asynchronous (see PortalSetting) so a slow portal never delays a window; until
// it answers the scheme is dark. Destroying the object drops the pending read.
class ColorSchemeSetting final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColorSchemeSetting)

public:
    enum class Scheme { dark, light };
    Q_ENUM(Scheme)

    static constexpr char kNamespace[] = "org.freedesktop.appearance";
    static constexpr char kKey[] = "color-scheme";

    explicit ColorSchemeSetting(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    Scheme scheme() const { return m_scheme; }
    // Whether the first read has been answered (or has failed).
    bool isLoaded() const;

Q_SIGNALS:
    void schemeChanged(ColorSchemeSetting::Scheme scheme);
    void loaded();

private:
    void setScheme(Scheme scheme);

    PortalSetting *m_portal;
    Scheme m_scheme = Scheme::dark;
};

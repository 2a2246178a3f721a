#include "Platform/ColorSchemeSetting.h"

#include "Platform/PortalSetting.h"

namespace {

constexpr uint kPrefersLight = 2;

// Anything but "prefers light" is dark.
ColorSchemeSetting::Scheme schemeFrom(const QVariant &value)
{
    const bool light = value.metaType() == QMetaType::fromType<uint>() && value.toUInt() == kPrefersLight;
    return light ? ColorSchemeSetting::Scheme::light : ColorSchemeSetting::Scheme::dark;
}

} // namespace

ColorSchemeSetting::ColorSchemeSetting(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_portal(new PortalSetting(bus, QString::fromLatin1(kNamespace), QString::fromLatin1(kKey), this))
{
    connect(m_portal, &PortalSetting::valueArrived, this,
            [this](const QVariant &value) { setScheme(schemeFrom(value)); });
    connect(m_portal, &PortalSetting::loaded, this, &ColorSchemeSetting::loaded);
}

bool ColorSchemeSetting::isLoaded() const
{
    return m_portal->isLoaded();
}

void ColorSchemeSetting::setScheme(Scheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Q_EMIT schemeChanged(scheme);
}

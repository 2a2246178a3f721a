#include "Platform/ReduceMotionSetting.h"

#include "Platform/PortalSetting.h"

ReduceMotionSetting::ReduceMotionSetting(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_portal(new PortalSetting(bus, QString::fromLatin1(kNamespace), QString::fromLatin1(kKey), this))
{
    // Another value type is not "animations off".
    connect(m_portal, &PortalSetting::valueArrived, this, [this](const QVariant &value) {
        setReduced(value.metaType() == QMetaType::fromType<bool>() && !value.toBool());
    });
    connect(m_portal, &PortalSetting::loaded, this, &ReduceMotionSetting::loaded);
}

bool ReduceMotionSetting::isLoaded() const
{
    return m_portal->isLoaded();
}

void ReduceMotionSetting::setReduced(bool reduced)
{
    if (reduced == m_reduced)
        return;
    m_reduced = reduced;
    Q_EMIT reducedChanged(reduced);
}

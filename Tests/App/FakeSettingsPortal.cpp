#include "FakeSettingsPortal.h"

#include "Platform/ReduceMotionSetting.h"

FakeSettingsPortal::FakeSettingsPortal(QDBusConnection bus, bool doubleWrapped)
    : m_bus(std::move(bus))
    , m_doubleWrapped(doubleWrapped)
{
    m_registered = m_bus.registerObject(QString::fromLatin1(ReduceMotionSetting::kPortalPath), this,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        && m_bus.registerService(QString::fromLatin1(ReduceMotionSetting::kPortalService));
}

FakeSettingsPortal::~FakeSettingsPortal()
{
    m_bus.unregisterService(QString::fromLatin1(ReduceMotionSetting::kPortalService));
    m_bus.unregisterObject(QString::fromLatin1(ReduceMotionSetting::kPortalPath));
}

void FakeSettingsPortal::change(const QString &nameSpace, const QString &key, const QVariant &value)
{
    if (nameSpace == QLatin1String(ReduceMotionSetting::kNamespace) && key == QLatin1String(ReduceMotionSetting::kKey))
        m_animations = value;
    Q_EMIT SettingChanged(nameSpace, key, QDBusVariant(value));
}

QDBusVariant FakeSettingsPortal::Read(const QString &nameSpace, const QString &key, const QDBusMessage &message)
{
    if (nameSpace != QLatin1String(ReduceMotionSetting::kNamespace) || key != QLatin1String(ReduceMotionSetting::kKey)
        || !m_animations) {
        message.setDelayedReply(true);
        m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                            QStringLiteral("Requested setting not found")));
        return {};
    }
    if (m_doubleWrapped)
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*m_animations)));
    return QDBusVariant(*m_animations);
}

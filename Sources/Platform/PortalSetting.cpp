#include "Platform/PortalSetting.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalSetting::PortalSetting(const QDBusConnection &bus, QString nameSpace, QString key, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_nameSpace(std::move(nameSpace))
    , m_key(std::move(key))
{
    // The slot's QDBusVariant must be a known type before QtDBus matches it.
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                  QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

void PortalSetting::read(const QString &method)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                       QString::fromLatin1(kSettingsInterface), method);
    call << m_nameSpace << m_key;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher *finished) { onReadFinished(finished, method); });
}

void PortalSetting::onReadFinished(QDBusPendingCallWatcher *watcher, const QString &method)
{
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    // A portal older than ReadOne still has Read.
    if (reply.isError() && reply.error().type() == QDBusError::UnknownMethod && method != QLatin1String("Read")) {
        read(QStringLiteral("Read"));
        return;
    }
    if (!reply.isError() && !m_changedBeforeLoad)
        Q_EMIT valueArrived(unwrapped(reply.argumentAt(0)));
    m_loaded = true;
    Q_EMIT loaded();
}

void PortalSetting::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (nameSpace != m_nameSpace || key != m_key)
        return;
    if (!m_loaded)
        m_changedBeforeLoad = true;
    Q_EMIT valueArrived(unwrapped(value.variant()));
}

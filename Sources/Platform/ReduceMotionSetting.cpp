#include "Platform/ReduceMotionSetting.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

// The portal's Read wraps the value in one more variant than its signature says;
// ReadOne and SettingChanged do not. Unwrap whatever arrives.
bool reducedFrom(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.metaType() == QMetaType::fromType<bool>() && !value.toBool();
}

} // namespace

ReduceMotionSetting::ReduceMotionSetting(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    const QString service = QString::fromLatin1(kPortalService);
    const QString path = QString::fromLatin1(kPortalPath);
    const QString interface = QString::fromLatin1(kSettingsInterface);

    // The slot's QDBusVariant must be a known type before QtDBus matches it.
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString,QString,QDBusVariant)));

    QDBusMessage read = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    read << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &ReduceMotionSetting::onReadFinished);
}

void ReduceMotionSetting::onReadFinished(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    // No portal, an older portal without the key, or another value type: not reduced.
    if (!reply.isError())
        setReduced(reducedFrom(reply.argumentAt(0)));
    m_loaded = true;
    Q_EMIT loaded();
}

void ReduceMotionSetting::onSettingChanged(const QString &nameSpace, const QString &key,
                                           const QDBusVariant &value)
{
    if (nameSpace == QLatin1String(kNamespace) && key == QLatin1String(kKey))
        setReduced(reducedFrom(QVariant::fromValue(value)));
}

void ReduceMotionSetting::setReduced(bool reduced)
{
    if (reduced == m_reduced)
        return;
    m_reduced = reduced;
    Q_EMIT reducedChanged(reduced);
}

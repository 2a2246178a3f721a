#include "Platform/ColorSchemeSetting.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

constexpr uint kPrefersLight = 2;

// Read wraps the value in one more variant than its signature says; ReadOne and
// SettingChanged do not. Unwrap whatever arrives; anything but "prefers light" is dark.
ColorSchemeSetting::Scheme schemeFrom(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    const bool light = value.metaType() == QMetaType::fromType<uint>() && value.toUInt() == kPrefersLight;
    return light ? ColorSchemeSetting::Scheme::light : ColorSchemeSetting::Scheme::dark;
}

} // namespace

ColorSchemeSetting::ColorSchemeSetting(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    // The slot's QDBusVariant must be a known type before QtDBus matches it.
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                  QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString,QString,QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

void ColorSchemeSetting::read(const QString &method)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService),
                                                       QString::fromLatin1(kPortalPath),
                                                       QString::fromLatin1(kSettingsInterface), method);
    call << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher *finished) { onReadFinished(finished, method); });
}

void ColorSchemeSetting::onReadFinished(QDBusPendingCallWatcher *watcher, const QString &method)
{
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    // A portal older than ReadOne still has Read.
    if (reply.isError() && reply.error().type() == QDBusError::UnknownMethod
        && method != QLatin1String("Read")) {
        read(QStringLiteral("Read"));
        return;
    }
    // No portal, a portal without the key, or another value type: dark.
    if (!reply.isError() && !m_changedBeforeLoad)
        setScheme(schemeFrom(reply.argumentAt(0)));
    m_loaded = true;
    Q_EMIT loaded();
}

void ColorSchemeSetting::onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value)
{
    if (nameSpace != QLatin1String(kNamespace) || key != QLatin1String(kKey))
        return;
    if (!m_loaded)
        m_changedBeforeLoad = true;
    setScheme(schemeFrom(QVariant::fromValue(value)));
}

void ColorSchemeSetting::setScheme(Scheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    Q_EMIT schemeChanged(scheme);
}

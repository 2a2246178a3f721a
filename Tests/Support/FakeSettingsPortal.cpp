#include "Support/FakeSettingsPortal.h"

#include <utility>

FakeSettingsPortal::FakeSettingsPortal(QDBusConnection bus, bool doubleWrapped, bool hasReadOne)
    : m_bus(std::move(bus))
    , m_doubleWrapped(doubleWrapped)
    , m_hasReadOne(hasReadOne)
{
    m_registered = m_bus.registerObject(QString::fromLatin1(kPath), this,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
                   && m_bus.registerService(QString::fromLatin1(kService));
}

FakeSettingsPortal::~FakeSettingsPortal()
{
    m_bus.unregisterService(QString::fromLatin1(kService));
    m_bus.unregisterObject(QString::fromLatin1(kPath));
}

void FakeSettingsPortal::setValue(const QString &nameSpace, const QString &key, std::optional<QVariant> value)
{
    if (value)
        m_values.insert({nameSpace, key}, *value);
    else
        m_values.remove({nameSpace, key});
}

void FakeSettingsPortal::change(const QString &nameSpace, const QString &key, const QVariant &value)
{
    m_values.insert({nameSpace, key}, value);
    Q_EMIT SettingChanged(nameSpace, key, QDBusVariant(value));
}

QDBusVariant FakeSettingsPortal::Read(const QString &nameSpace, const QString &key, const QDBusMessage &message)
{
    const std::optional<QVariant> value = valueOf(nameSpace, key, message);
    if (!value)
        return {};
    if (m_doubleWrapped)
        return answer(message, QDBusVariant(QVariant::fromValue(QDBusVariant(*value))));
    return answer(message, QDBusVariant(*value));
}

QDBusVariant FakeSettingsPortal::ReadOne(const QString &nameSpace, const QString &key, const QDBusMessage &message)
{
    if (!m_hasReadOne) {
        replyError(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                   QStringLiteral("No such method ReadOne"));
        return {};
    }
    const std::optional<QVariant> value = valueOf(nameSpace, key, message);
    return value ? answer(message, QDBusVariant(*value)) : QDBusVariant();
}

QDBusVariant FakeSettingsPortal::answer(const QDBusMessage &message, QDBusVariant value)
{
    if (!m_holding)
        return value;
    message.setDelayedReply(true);
    m_held.append({message, std::move(value)});
    return {};
}

void FakeSettingsPortal::releaseReads()
{
    m_holding = false;
    for (const auto &[message, value] : std::exchange(m_held, {}))
        m_bus.send(message.createReply(QVariant::fromValue(value)));
}

std::optional<QVariant> FakeSettingsPortal::valueOf(const QString &nameSpace, const QString &key,
                                                    const QDBusMessage &message)
{
    const auto found = m_values.constFind({nameSpace, key});
    if (found == m_values.cend()) {
        replyError(message, QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                   QStringLiteral("Requested setting not found"));
        return std::nullopt;
    }
    return *found;
}

void FakeSettingsPortal::replyError(const QDBusMessage &message, const QString &name, const QString &text)
{
    message.setDelayedReply(true);
    m_bus.send(message.createErrorReply(name, text));
}

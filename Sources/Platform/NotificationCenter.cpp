#include "Platform/NotificationCenter.h"

#include <QDBusPendingReply>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QVariantMap>

#include <QCoroDBusPendingReply>
#include <QCoroSignal>

#include "BuildConfig.h"
#include "NotificationsProxy.h"

namespace {

const QString kAuthorizedValue = QStringLiteral("authorized");
// Let the server choose how long a notification stays.
constexpr int kServerDefaultTimeout = -1;

QString applicationName()
{
    return QStringLiteral("Cratewise");
}

// The desktop entry and the icon the package installs share the application's id:
// the server groups, names and lets the user configure our notifications by it.
QString applicationId()
{
    return QString::fromLatin1(BuildConfig::appId);
}

bool readsBodyMarkup(const QStringList &capabilities)
{
    return capabilities.contains(QStringLiteral("body-markup"));
}

QVariantMap hintsFor(bool playsSound)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), applicationId());
    if (playsSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    return hints;
}

} // namespace

NotificationCenter::NotificationCenter(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    // The proxy is used without checking isValid(): the server may be started on
    // demand by the bus when the first call arrives.
    , m_proxy(new NotificationsProxy(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
                                     connection, this))
{
    connect(m_proxy, &NotificationsProxy::NotificationClosed, this, [this](uint id, uint) { forget(id); });
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter::AuthorizationStatus NotificationCenter::authorizationStatus() const
{
    return m_settings.value(QString::fromLatin1(kAuthorizationKey)).toString() == kAuthorizedValue
        ? AuthorizationStatus::authorized
        : AuthorizationStatus::notDetermined;
}

QCoro::Task<bool> NotificationCenter::requestAuthorization()
{
    return requestAuthorizationTask();
}

QCoro::Task<bool> NotificationCenter::add(Notification notification)
{
    return addTask(std::move(notification));
}

std::optional<uint> NotificationCenter::serverId(const QString &identifier) const
{
    const auto found = m_serverIds.constFind(identifier);
    if (found == m_serverIds.cend())
        return std::nullopt;
    return *found;
}

QCoro::Task<bool> NotificationCenter::requestAuthorizationTask()
{
    QPointer<NotificationCenter> self(this);
    const QDBusPendingReply<QString, QString, QString, QString> reply = co_await m_proxy->GetServerInformation();
    if (!self)
        co_return false;
    if (!reply.isError())
        markAuthorized();
    co_return authorizationStatus() == AuthorizationStatus::authorized;
}

QCoro::Task<bool> NotificationCenter::addTask(Notification notification)
{
    if (authorizationStatus() != AuthorizationStatus::authorized)
        co_return false;

    QPointer<NotificationCenter> self(this);
    if (!m_bodyMarkup) {
        const QDBusPendingReply<QStringList> capabilities = co_await m_proxy->GetCapabilities();
        if (!self)
            co_return false;
        if (capabilities.isError())
            co_return false;
        m_bodyMarkup = readsBodyMarkup(capabilities.value());
    }

    // A second notification under an identifier whose first is still on its way
    // waits for that one's id, so it replaces it instead of showing beside it.
    while (m_notifying.contains(notification.identifier)) {
        co_await qCoro(this, &NotificationCenter::notificationAnswered);
        if (!self)
            co_return false;
    }

    // A server that reads markup in the body would otherwise lay out, or link,
    // whatever a guest typed into a song title.
    const QString body = *m_bodyMarkup ? notification.body.toHtmlEscaped() : notification.body;
    const uint replacesId = m_serverIds.value(notification.identifier, 0);
    m_notifying.insert(notification.identifier);
    const QDBusPendingReply<uint> reply =
        co_await m_proxy->Notify(applicationName(), replacesId, applicationId(), notification.title, body,
                                 QStringList(), hintsFor(notification.playsSound), kServerDefaultTimeout);
    if (!self)
        co_return false;
    m_notifying.remove(notification.identifier);
    const bool shown = !reply.isError();
    if (shown)
        m_serverIds.insert(notification.identifier, reply.value());
    Q_EMIT notificationAnswered(notification.identifier, shown);
    co_return shown;
}

void NotificationCenter::markAuthorized()
{
    if (authorizationStatus() == AuthorizationStatus::authorized)
        return;
    m_settings.setValue(QString::fromLatin1(kAuthorizationKey), kAuthorizedValue);
    Q_EMIT authorizationStatusChanged();
}

void NotificationCenter::forget(uint id)
{
    for (auto it = m_serverIds.begin(); it != m_serverIds.end();) {
        if (it.value() == id)
            it = m_serverIds.erase(it);
        else
            ++it;
    }
}

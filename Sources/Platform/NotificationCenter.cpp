#include "Platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDBusPendingReply>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <QCoroDBusPendingReply>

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

// Resumes a waiting post from the event loop, never from inside the post handing
// its turn over, and even when the centre is gone: the post then sees that and ends.
void resumeLater(std::coroutine_handle<> handle)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [handle] { handle.resume(); });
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

// Suspends a post until no other post of its identifier is on its way, then holds
// the identifier for it until passTurn().
class NotificationCenter::TurnAwaiter {
public:
    TurnAwaiter(NotificationCenter *center, QString identifier)
        : m_center(center)
        , m_identifier(std::move(identifier))
    {}

    bool await_ready()
    {
        if (m_center->m_notifying.contains(m_identifier))
            return false;
        m_center->m_notifying.insert(m_identifier, {});
        return true;
    }
    // The post before hands its turn over; the identifier stays held meanwhile.
    void await_suspend(std::coroutine_handle<> handle) { m_center->m_notifying[m_identifier].append(handle); }
    void await_resume() const {}

private:
    NotificationCenter *m_center;
    QString m_identifier;
};

NotificationCenter::NotificationCenter(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    // The proxy is used without checking isValid(): the server may be started on
    // demand by the bus when the first call arrives.
    , m_proxy(
          new NotificationsProxy(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath), connection, this))
{
    connect(m_proxy, &NotificationsProxy::NotificationClosed, this, [this](uint id, uint) { forget(id); });
}

NotificationCenter::~NotificationCenter()
{
    for (const QList<std::coroutine_handle<>> &waiting : std::as_const(m_notifying)) {
        for (const std::coroutine_handle<> handle : waiting)
            resumeLater(handle);
    }
}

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
    co_await TurnAwaiter(this, notification.identifier);
    if (!self)
        co_return false;

    // A server that reads markup in the body would otherwise lay out, or link,
    // whatever a guest typed into a song title.
    const QString body = *m_bodyMarkup ? notification.body.toHtmlEscaped() : notification.body;
    const uint replacesId = m_serverIds.value(notification.identifier, 0);
    const QDBusPendingReply<uint> reply =
        co_await m_proxy->Notify(applicationName(), replacesId, applicationId(), notification.title, body,
                                 QStringList(), hintsFor(notification.playsSound), kServerDefaultTimeout);
    if (!self)
        co_return false;
    const bool shown = !reply.isError();
    if (shown)
        m_serverIds.insert(notification.identifier, reply.value());
    passTurn(notification.identifier);
    Q_EMIT notificationAnswered(notification.identifier, shown);
    co_return shown;
}

void NotificationCenter::passTurn(const QString &identifier)
{
    const auto found = m_notifying.find(identifier);
    if (found == m_notifying.end())
        return;
    if (found->isEmpty())
        m_notifying.erase(found);
    else
        resumeLater(found->takeFirst());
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

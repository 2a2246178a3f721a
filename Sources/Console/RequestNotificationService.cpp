#include "Console/RequestNotificationService.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QPointer<RequestNotificationService> s_shared;

const QString kOpenQuote = QStringLiteral("\u201C");
const QString kCloseQuote = QStringLiteral("\u201D");
const QString kDash = QStringLiteral(" \u2014 ");

} // namespace

RequestNotificationService *RequestNotificationService::shared()
{
    if (!s_shared)
        s_shared = new RequestNotificationService(QCoreApplication::instance());
    return s_shared;
}

RequestNotificationService::RequestNotificationService(QObject *parent)
    : QObject(parent)
    , m_center(new NotificationCenter(QDBusConnection::sessionBus(), this))
{
}

QCoro::Task<> RequestNotificationService::askPermissionIfNotDetermined()
{
    return askPermissionTask();
}

QCoro::Task<> RequestNotificationService::askPermissionTask()
{
    QPointer<NotificationCenter> center(m_center);
    if (center->authorizationStatus() == NotificationCenter::AuthorizationStatus::notDetermined)
        co_await center->requestAuthorization();
}

void RequestNotificationService::postNewRequest(const QueueCard &card, qint64 requestCount,
                                                const QString &sessionToken)
{
    m_center->add(newRequestNotification(card, requestCount, sessionToken));
}

void RequestNotificationService::postAudioReady(const QueueCard &card, bool isInDownloads,
                                                const QString &sessionToken)
{
    m_center->add(audioReadyNotification(card, isInDownloads, sessionToken));
}

NotificationCenter::Notification RequestNotificationService::newRequestNotification(const QueueCard &card,
                                                                                    qint64 requestCount,
                                                                                    const QString &sessionToken)
{
    const QString quoted = kOpenQuote + card.title + kCloseQuote + kDash + card.artist;
    NotificationCenter::Notification notification;
    notification.identifier = QStringLiteral("request.") + sessionToken + QLatin1Char('.') + card.trackKey
        + QLatin1Char('.') + QString::number(requestCount);
    notification.title = tr("New song request");
    notification.body = requestCount < 2
        ? quoted
        // The two-argument arg() fills both places at once, so a title holding
        // "%1" stays as typed.
        : tr("%1 guests requested %2.").arg(QString::number(requestCount), quoted);
    return notification;
}

NotificationCenter::Notification RequestNotificationService::audioReadyNotification(const QueueCard &card,
                                                                                    bool isInDownloads,
                                                                                    const QString &sessionToken)
{
    const QString quoted = kOpenQuote + card.title + kCloseQuote;
    NotificationCenter::Notification notification;
    notification.identifier = QStringLiteral("ready.") + sessionToken + QLatin1Char('.') + card.trackKey;
    notification.title = tr("Audio ready");
    notification.body = isInDownloads ? tr("%1 is in your Downloads folder.").arg(quoted)
                                      : tr("%1 is downloaded and ready to play.").arg(quoted);
    return notification;
}

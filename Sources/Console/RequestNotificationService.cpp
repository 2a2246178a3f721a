#include "Console/RequestNotificationService.h"

#include <QCoreApplication>
#include <QPointer>

#include "Models/DisplayText.h"

namespace {

QPointer<RequestNotificationService> s_shared;

const QString kOpenQuote = QStringLiteral("\u201C");
const QString kCloseQuote = QStringLiteral("\u201D");
const QString kDash = QStringLiteral(" \u2014 ");

// A guest's text as one piece of a notification.
QString shown(const QString &text)
{
    return DisplayText::isolated(
        DisplayText::elided(DisplayText::withoutControls(text), RequestNotificationService::kMaxGuestTextLength));
}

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
{}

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

void RequestNotificationService::postNewRequest(const QueueCard &card, qint64 requestCount, const QString &sessionToken)
{
    m_center->add(newRequestNotification(card, requestCount, sessionToken));
}

void RequestNotificationService::postAudioReady(const QueueCard &card, bool isInDownloads, const QString &sessionToken)
{
    m_center->add(audioReadyNotification(card, isInDownloads, sessionToken));
}

void RequestNotificationService::postNewRequests(const QList<QueueCard> &cards, const QString &sessionToken)
{
    for (NotificationCenter::Notification &notification : newRequestsNotifications(cards, sessionToken))
        m_center->add(std::move(notification));
}

QList<NotificationCenter::Notification>
RequestNotificationService::newRequestsNotifications(const QList<QueueCard> &cards, const QString &sessionToken)
{
    // One more than the single ones would leave a summary of one: that one is told as it is.
    const qsizetype singles = cards.size() <= kMaxSingleAnnouncements + 1 ? cards.size() : kMaxSingleAnnouncements;
    QList<NotificationCenter::Notification> notifications;
    notifications.reserve(singles + 1);
    for (qsizetype i = 0; i < singles; ++i)
        notifications.append(newRequestNotification(cards.at(i), cards.at(i).requests, sessionToken));
    if (const qsizetype rest = cards.size() - singles; rest > 0) {
        NotificationCenter::Notification summary;
        // Each burst's summary stands beside the earlier ones: one replacing another
        // would leave the requests it counted counted nowhere. It is named after the
        // first card it counts at that card's count, as a single announcement is.
        const QueueCard &first = cards.at(singles);
        summary.identifier = QStringLiteral("requests.") + sessionToken + QLatin1Char('.') + first.trackKey
                             + QLatin1Char('.') + QString::number(first.requests);
        summary.title = tr("%1 new requests").arg(rest);
        summary.body = tr("More guests just asked for songs.");
        notifications.append(summary);
    }
    for (qsizetype i = 1; i < notifications.size(); ++i)
        notifications[i].playsSound = false;
    return notifications;
}

NotificationCenter::Notification RequestNotificationService::newRequestNotification(const QueueCard &card,
                                                                                    qint64 requestCount,
                                                                                    const QString &sessionToken)
{
    const QString quoted = kOpenQuote + shown(card.title) + kCloseQuote + kDash + shown(card.artist);
    NotificationCenter::Notification notification;
    notification.identifier = QStringLiteral("request.") + sessionToken + QLatin1Char('.') + card.trackKey
                              + QLatin1Char('.') + QString::number(requestCount);
    notification.title = tr("New song request");
    notification.body = requestCount < 2 ? quoted
                                         // The two-argument arg() fills both places at once, so a title holding
                                         // "%1" stays as typed.
                                         : tr("%1 guests requested %2.").arg(QString::number(requestCount), quoted);
    return notification;
}

NotificationCenter::Notification RequestNotificationService::audioReadyNotification(const QueueCard &card,
                                                                                    bool isInDownloads,
                                                                                    const QString &sessionToken)
{
    const QString quoted = kOpenQuote + shown(card.title) + kCloseQuote;
    NotificationCenter::Notification notification;
    notification.identifier = QStringLiteral("ready.") + sessionToken + QLatin1Char('.') + card.trackKey;
    notification.title = tr("Audio ready");
    notification.body = isInDownloads ? tr("%1 is in your Downloads folder.").arg(quoted)
                                      : tr("%1 is downloaded and ready to play.").arg(quoted);
    return notification;
}

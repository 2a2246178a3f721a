#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include "Models/ConsoleModels.h"
#include "Platform/NotificationCenter.h"

// The one poster of user notifications: "New song request" when a guest asks
// for a song (or asks again) and "Audio ready" when its audio has been prepared.
// It never asks for permission by itself; the console window and the events home
// do, through askPermissionIfNotDetermined().
//
// Guests write the texts: each is shown without control characters or direction
// marks, cut to kMaxGuestTextLength and isolated, so it can neither run on for
// pages nor reorder the rest of the body. Many requests in one state are told in
// a few notifications and one sound.
//
// Owner: shared() creates the process's instance on first use, a child of the
// application object. Thread: GUI thread only. Cancellation: a post is handed to
// the notification centre and forgotten; nothing is retried or reported.
class RequestNotificationService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestNotificationService)

public:
    // Longer titles and artists are cut; a notification shows a few lines at most.
    static constexpr qsizetype kMaxGuestTextLength = 120;
    // A state with more new requests than this announces this many one by one and
    // the rest in one notification.
    static constexpr qsizetype kMaxSingleAnnouncements = 3;

    static RequestNotificationService *shared();

    NotificationCenter *center() const { return m_center; }

    // Asks for permission only while it is not determined; the answer is ignored.
    QCoro::Task<> askPermissionIfNotDetermined();

    // Return at once; shown only while notifications are authorized.
    void postNewRequest(const QueueCard &card, qint64 requestCount, const QString &sessionToken);
    // The requests that grew in one state of an event, each at its card's count.
    void postNewRequests(const QList<QueueCard> &cards, const QString &sessionToken);
    void postAudioReady(const QueueCard &card, bool isInDownloads, const QString &sessionToken);

    // The notifications those posts hand to the centre.
    static NotificationCenter::Notification newRequestNotification(const QueueCard &card, qint64 requestCount,
                                                                   const QString &sessionToken);
    // What postNewRequests() hands to the centre: only the first plays a sound, and
    // a summary of the rest stands beside any summary of an earlier burst.
    static QList<NotificationCenter::Notification> newRequestsNotifications(const QList<QueueCard> &cards,
                                                                            const QString &sessionToken);
    static NotificationCenter::Notification audioReadyNotification(const QueueCard &card, bool isInDownloads,
                                                                   const QString &sessionToken);

private:
    explicit RequestNotificationService(QObject *parent);

    QCoro::Task<> askPermissionTask();

    NotificationCenter *m_center;
};

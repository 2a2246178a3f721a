#pragma once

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
// Owner: shared() creates the process's instance on first use, a child of the
// application object. Thread: GUI thread only. Cancellation: a post is handed to
// the notification centre and forgotten; nothing is retried or reported.
class RequestNotificationService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestNotificationService)

public:
    static RequestNotificationService *shared();

    NotificationCenter *center() const { return m_center; }

    // Asks for permission only while it is not determined; the answer is ignored.
    QCoro::Task<> askPermissionIfNotDetermined();

    // Return at once; shown only while notifications are authorized.
    void postNewRequest(const QueueCard &card, qint64 requestCount, const QString &sessionToken);
    void postAudioReady(const QueueCard &card, bool isInDownloads, const QString &sessionToken);

    // The notifications those posts hand to the centre.
    static NotificationCenter::Notification newRequestNotification(const QueueCard &card, qint64 requestCount,
                                                                   const QString &sessionToken);
    static NotificationCenter::Notification audioReadyNotification(const QueueCard &card, bool isInDownloads,
                                                                   const QString &sessionToken);

private:
    explicit RequestNotificationService(QObject *parent);

    QCoro::Task<> askPermissionTask();

    NotificationCenter *m_center;
};

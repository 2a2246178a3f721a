#pragma once

#include <optional>

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>

#include <QCoroTask>

class NotificationsProxy;

// Desktop notifications through the freedesktop notification server
// (org.freedesktop.Notifications). A notification is addressed by an identifier:
// showing one under an identifier already shown replaces it on screen.
//
// Permission: the desktop asks the user nothing, so the state is "not determined"
// until a notification server has answered once, then "authorized" for good (kept
// in the settings). Without a server, asking changes nothing and nothing is shown.
//
// Owner: whoever creates it (RequestNotificationService holds the app's one).
// Thread: the thread it lives on, normally the GUI thread. Cancellation: calls on
// the bus cannot be taken back; one that answers after the centre is gone is ignored,
// and posts still waiting for their turn then end unshown.
class NotificationCenter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationCenter)
    Q_PROPERTY(AuthorizationStatus authorizationStatus READ authorizationStatus NOTIFY authorizationStatusChanged)

public:
    enum class AuthorizationStatus { notDetermined, authorized };
    Q_ENUM(AuthorizationStatus)

    struct Notification {
        QString identifier;
        QString title; // plain text
        QString body;  // plain text; escaped for servers that read markup
        bool playsSound = true;

        bool operator==(const Notification &) const = default;
    };

    static constexpr char kServiceName[] = "org.freedesktop.Notifications";
    static constexpr char kObjectPath[] = "/org/freedesktop/Notifications";
    static constexpr char kAuthorizationKey[] = "Notifications/authorization";

    explicit NotificationCenter(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                                QObject *parent = nullptr);
    ~NotificationCenter() override;

    AuthorizationStatus authorizationStatus() const;

    // Asks the notification server who it is; its first answer authorizes.
    // Returns whether notifications are authorized afterwards.
    QCoro::Task<bool> requestAuthorization();

    // Shows `notification` in place of the one last shown under its identifier.
    // Posts of one identifier reach the server one at a time, in the order made.
    // Dropped while not authorized. Returns whether the server took it.
    QCoro::Task<bool> add(Notification notification);

    // The server's id of what is on screen for `identifier`, if anything.
    std::optional<uint> serverId(const QString &identifier) const;

Q_SIGNALS:
    void authorizationStatusChanged();
    // The server has answered for a notification that add() handed to it.
    void notificationAnswered(const QString &identifier, bool shown);

private:
    class TurnAwaiter;

    QCoro::Task<bool> requestAuthorizationTask();
    QCoro::Task<bool> addTask(Notification notification);
    void passTurn(const QString &identifier);
    void markAuthorized();
    void forget(uint id);

    NotificationsProxy *m_proxy;
    QHash<QString, uint> m_serverIds; // identifier -> id of what the server shows
    // Identifiers with a Notify call on its way -> posts of it waiting for their
    // turn, oldest first.
    QHash<QString, QList<std::coroutine_handle<>>> m_notifying;
    std::optional<bool> m_bodyMarkup; // asked once per centre
    // Kept open: a new settings object reads its file's status on every post. Other
    // settings objects of the process see its writes at once, and it sees theirs.
    mutable QSettings m_settings;
};

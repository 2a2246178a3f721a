#pragma once

#include <optional>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A desktop notification server that records every Notify call it answers.
// register() puts it on a bus under the freedesktop name and path.
class RecordingNotificationServer final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
    Q_DISABLE_COPY_MOVE(RecordingNotificationServer)

public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0; // the answer
    };

    explicit RecordingNotificationServer(QObject *parent = nullptr);

    bool registerOn(QDBusConnection connection);
    void unregister();
    // The user closes a notification.
    void dismiss(uint id);
    // Sends every answer held back by holdsAnswers in one go, and returns once the
    // bus has handed them all to the callers' connections (false if a caller did not
    // confirm that).
    bool releaseAnswers();

    QList<Call> calls;
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("sound")};
    int serverInformationCalls = 0;
    // Notify calls are recorded at once but answered only by releaseAnswers().
    bool holdsAnswers = false;

public Q_SLOTS:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expire_timeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &spec_version);
    void CloseNotification(uint id);

Q_SIGNALS:
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString &action_key);
    // Not on the bus: a Notify call has been recorded.
    void notified();

private:
    std::optional<QDBusConnection> m_connection;
    uint m_nextId = 1;
    QList<uint> m_shown;
    QList<QDBusMessage> m_heldAnswers;
};

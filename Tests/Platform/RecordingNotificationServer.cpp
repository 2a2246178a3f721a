/*
 * Plays the server side of the freedesktop notification protocol in the test process, keeping each
 * Notify call for the tests to inspect. registerOn() has to succeed before calls can arrive, and
 * the list of shown ids then decides whether a Notify reuses an id or takes the next one. Closing
 * or dismissing removes an id from that list, so a later request to replace it counts as new. When
 * answers are held, Notify stores prepared replies that releaseAnswers() sends together.
 */
#include "RecordingNotificationServer.h"

#include <utility>

#include <QSet>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

RecordingNotificationServer::RecordingNotificationServer(QObject *parent)
    : QObject(parent)
{}

bool RecordingNotificationServer::registerOn(QDBusConnection connection)
{
    // Only scriptable signals are exported, which keeps notified() off the bus. If the name cannot
    // be taken, the object is withdrawn again, so a failed call leaves nothing registered.
    if (!connection.registerObject(kPath, this,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportScriptableSignals))
        return false;
    if (!connection.registerService(kService)) {
        connection.unregisterObject(kPath);
        return false;
    }
    m_connection = connection;
    return true;
}

void RecordingNotificationServer::unregister()
{
    // Does nothing when the server is not on a bus, so it may be called twice.
    if (!m_connection)
        return;
    m_connection->unregisterService(kService);
    m_connection->unregisterObject(kPath);
    m_connection.reset();
}

uint RecordingNotificationServer::Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                                         const QString &summary, const QString &body, const QStringList &actions,
                                         const QVariantMap &hints, int expire_timeout)
{
    // As servers do: a replaced notification keeps its id, anything else gets a new one.
    const uint id = m_shown.contains(replaces_id) ? replaces_id : m_nextId++;
    // Ids start at 1, so a replaces_id of 0 is not found here and gets a new id. After ids 1 and
    // 2, replacing 1 gives 1 again, but once 1 is closed the same request gives 3.
    if (!m_shown.contains(id))
        m_shown.append(id);
    calls.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
    if (holdsAnswers) {
        // With a delayed reply Qt ignores the returned value, so the reply is built now, while
        // message() still refers to this call, and kept.
        setDelayedReply(true);
        m_heldAnswers.append(message().createReply(id));
    }
    Q_EMIT notified();
    return id;
}

QStringList RecordingNotificationServer::GetCapabilities()
{
    return capabilities;
}

QString RecordingNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &spec_version)
{
    ++serverInformationCalls;
    vendor = QStringLiteral("Cratewise tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    // The returned name is the first value of the D-Bus reply; the reference parameters follow it
    // in order.
    return QStringLiteral("recording-server");
}

void RecordingNotificationServer::CloseNotification(uint id)
{
    // Reason 3 means closed by a CloseNotification call. An id that is not shown emits nothing.
    if (m_shown.removeAll(id) > 0)
        Q_EMIT NotificationClosed(id, 3);
}

bool RecordingNotificationServer::releaseAnswers()
{
    // The list is emptied before anything is sent, so each answer goes out once. The server has to
    // be on a bus if answers are held; with none held the result is true.
    const QList<QDBusMessage> answers = std::exchange(m_heldAnswers, {});
    QSet<QString> callers;
    for (const QDBusMessage &answer : answers) {
        m_connection->send(answer);
        callers.insert(answer.service());
    }
    // A connection takes in what the bus hands it in order, so once a caller's
    // connection has answered a ping sent after the answers, it has taken them all
    // in, and the caller's event loop meets them together.
    bool delivered = true;
    for (const QString &caller : std::as_const(callers)) {
        const QDBusMessage pong = m_connection->call(
            QDBusMessage::createMethodCall(caller, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"),
                                           QStringLiteral("Ping")),
            QDBus::Block);
        // The ping comes before this test, so the remaining callers are still pinged after one has
        // failed.
        delivered = delivered && pong.type() == QDBusMessage::ReplyMessage;
    }
    return delivered;
}

void RecordingNotificationServer::dismiss(uint id)
{
    // Reason 2 means dismissed by the user, which is all that sets this apart from
    // CloseNotification.
    if (m_shown.removeAll(id) > 0)
        Q_EMIT NotificationClosed(id, 2);
}

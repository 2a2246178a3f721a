#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A D-Bus daemon of the test's own, with no services to activate: what is on it is
// exactly what the test puts there.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    Q_DISABLE_COPY_MOVE(PrivateBus)

    bool isRunning() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }
    // A new connection to the bus under a name of the test's choosing.
    QDBusConnection connect(const QString &connectionName);

private:
    QProcess m_daemon;
    QString m_configPath;
    QString m_address;
    QStringList m_connections;
};

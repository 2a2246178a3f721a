/*
 * Runs a dbus-daemon from a generated config and hands out connections to it. The constructor
 * writes the config, launches the daemon and reads the address it prints; a step that fails
 * returns early and leaves the address empty, which is what isRunning() tests. The destructor
 * closes the connections by the names connect() recorded, then stops the daemon.
 */
#include "PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

constexpr char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateBus::PrivateBus()
{
    m_configPath = QDir::temp().filePath(QStringLiteral("private-bus-%1.conf")
                                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    QFile config(m_configPath);
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QString::fromLatin1(kConfig).arg(QDir::tempPath()).toUtf8());
    config.close();

    // --nofork keeps the daemon as the child QProcess tracks, so terminate() reaches it;
    // --print-address=1 writes the address to stdout.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + m_configPath, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000))
        return;
    // One read may bring only part of the line, so wait until a whole one is buffered.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(10000))
            return;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QFile::remove(m_configPath);
}

QDBusConnection PrivateBus::connect(const QString &connectionName)
{
    m_connections.append(connectionName);
    return QDBusConnection::connectToBus(m_address, connectionName);
}

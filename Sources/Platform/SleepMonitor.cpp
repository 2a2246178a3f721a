#include "Platform/SleepMonitor.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
QPointer<SleepMonitor> s_shared;

const QString kSignal = QStringLiteral("PrepareForSleep");
} // namespace

SleepMonitor *SleepMonitor::shared()
{
    if (!s_shared)
        s_shared = new SleepMonitor(QDBusConnection::systemBus(), QCoreApplication::instance());
    return s_shared;
}

SleepMonitor::SleepMonitor(QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
{
    // Only logind itself may say the machine woke: the match names its service,
    // so another peer on the bus sending the same signal is not heard.
    m_listening = m_connection.isConnected()
                  && m_connection.connect(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
                                          QString::fromLatin1(kInterface), kSignal, this, SLOT(prepareForSleep(bool)));
}

SleepMonitor::~SleepMonitor()
{
    if (m_listening)
        m_connection.disconnect(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
                                QString::fromLatin1(kInterface), kSignal, this, SLOT(prepareForSleep(bool)));
}

void SleepMonitor::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        Q_EMIT resumed();
}

#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the machine wakes from suspend, from logind's PrepareForSleep(false)
// on the system bus. Without a system bus (containers, some test machines) it
// never says anything; nothing else depends on it being there.
//
// Owner: shared() is the process's one monitor, a child of the application
// object; tests make their own on a private bus. Thread: GUI thread only.
class SleepMonitor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SleepMonitor)

public:
    static constexpr char kServiceName[] = "org.freedesktop.login1";
    static constexpr char kObjectPath[] = "/org/freedesktop/login1";
    static constexpr char kInterface[] = "org.freedesktop.login1.Manager";

    static SleepMonitor *shared();

    explicit SleepMonitor(QDBusConnection connection, QObject *parent = nullptr);
    ~SleepMonitor() override;

    // Whether the monitor listens on a connected bus.
    bool isListening() const { return m_listening; }

Q_SIGNALS:
    void resumed();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection m_connection;
    bool m_listening = false;
};

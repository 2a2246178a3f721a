#pragma once

#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QVariant>

// The desktop settings portal as the app uses it: Read (and, from version 2,
// ReadOne) of one namespace/key, and the SettingChanged signal. Registered under
// the portal's well-known name on the connection it is given (a private bus).
class FakeSettingsPortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    static constexpr char kService[] = "org.freedesktop.portal.Desktop";
    static constexpr char kPath[] = "/org/freedesktop/portal/desktop";

    // `doubleWrapped`: answer Read as today's portals do, the value inside one more
    // variant. `hasReadOne`: a version 2 portal; an older one does not know ReadOne.
    FakeSettingsPortal(QDBusConnection bus, bool doubleWrapped, bool hasReadOne = false);
    ~FakeSettingsPortal() override;

    bool isRegistered() const { return m_registered; }

    // None: not known (reads answer the portal's NotFound error).
    void setValue(const QString &nameSpace, const QString &key, std::optional<QVariant> value);
    // Changes the value and tells the bus.
    void change(const QString &nameSpace, const QString &key, const QVariant &value);
    // Holding, a read is answered only at releaseReads(), with the value it found
    // when it arrived: a slow portal's late reply.
    void holdReads() { m_holding = true; }
    qsizetype heldReads() const { return m_held.size(); }
    void releaseReads();

public Q_SLOTS:
    QDBusVariant Read(const QString &nameSpace, const QString &key, const QDBusMessage &message);
    QDBusVariant ReadOne(const QString &nameSpace, const QString &key, const QDBusMessage &message);

Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    std::optional<QVariant> valueOf(const QString &nameSpace, const QString &key, const QDBusMessage &message);
    QDBusVariant answer(const QDBusMessage &message, QDBusVariant value);
    void replyError(const QDBusMessage &message, const QString &name, const QString &text);

    QDBusConnection m_bus;
    bool m_doubleWrapped;
    bool m_hasReadOne;
    bool m_registered = false;
    bool m_holding = false;
    QList<QPair<QDBusMessage, QDBusVariant>> m_held;
    QHash<QPair<QString, QString>, QVariant> m_values;
};

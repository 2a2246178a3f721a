#pragma once

#include <QObject>

// Whether the application is the one the user is working in (one of its
// windows is active). The core library has no GUI, so the widgets side feeds
// the state in from QGuiApplication::applicationStateChanged; everything else
// only reads it. Inactive until told otherwise.
//
// Owner: shared() is the process's one instance, a child of the application
// object; tests may make their own. Thread: GUI thread only.
class ApplicationActivity final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApplicationActivity)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)

public:
    static ApplicationActivity *shared();

    explicit ApplicationActivity(QObject *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);

Q_SIGNALS:
    void isActiveChanged();
    // Inactive to active.
    void becameActive();

private:
    bool m_active = false;
};

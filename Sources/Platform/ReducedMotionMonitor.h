#pragma once

#include <QObject>

class ReduceMotionSetting;

// Publishes the desktop's reduce-motion choice to the views of the main windows,
// which show still frames instead of animation while it is set.
// Owner: the application object (one per process). Thread: GUI thread only.
class ReducedMotionMonitor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ReducedMotionMonitor)
    Q_PROPERTY(bool isReduced READ isReduced NOTIFY isReducedChanged)

public:
    // Watches the session bus's settings portal.
    explicit ReducedMotionMonitor(QObject *parent = nullptr);
    // Watches `setting`, taking ownership of it.
    explicit ReducedMotionMonitor(ReduceMotionSetting *setting, QObject *parent = nullptr);

    bool isReduced() const { return m_isReduced; }

Q_SIGNALS:
    void isReducedChanged(bool isReduced);

private:
    void setReduced(bool reduced);

    bool m_isReduced = false;
    ReduceMotionSetting *m_setting;
};

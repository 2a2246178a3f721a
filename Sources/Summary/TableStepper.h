#pragma once

#include <QSpinBox>
#include <QTimer>

// The summary sheet's table-count stepper. It reports a count only once the DJ
// is done with it: each step of the arrows (buttons, Up/Down, wheel) at once, a
// typed number on Enter, when focus leaves, or after a short pause after the
// last key. A count shown from code is not reported.
// Owner: its parent. Thread: GUI thread only.
class TableStepper final : public QSpinBox {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableStepper)

public:
    static constexpr int kTypingPauseMs = 800;
    static constexpr int kMinimum = 1;

    explicit TableStepper(QWidget *parent = nullptr);

    // Shows `count` (clamped to at least `kMinimum`) without reporting it; the maximum
    // grows to hold it and never shrinks, so the DJ can step back to it.
    void showCount(qint64 count);
    // Lets the DJ reach `count` without showing it.
    void allowCount(qint64 count);

Q_SIGNALS:
    void countChosen(int count);

private:
    void typingPaused();

    QTimer m_typingPause;
};

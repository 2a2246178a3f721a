#pragma once

#include <QAbstractButton>

// A checkable switch: its label on the left, a track with a sliding knob on
// the right, marigold while on. Dimmed while disabled.
class CWSwitch final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWSwitch)

public:
    explicit CWSwitch(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

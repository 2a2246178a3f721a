#pragma once

#include <QTimer>
#include <QWidget>

// A small spinning arc, 16 by 16, in the muted colour. It turns only while shown.
class CWBusyIndicator final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWBusyIndicator)

public:
    explicit CWBusyIndicator(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

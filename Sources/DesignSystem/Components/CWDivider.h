#pragma once

#include <QWidget>

// A soft hairline separator: 1 pixel high, as wide as its container.
class CWDivider final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWDivider)

public:
    explicit CWDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

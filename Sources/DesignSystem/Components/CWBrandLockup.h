#pragma once

#include <QWidget>

class CWBrandMark;
class QLabel;

// The brand mark beside the name "Cratewise", read out as one element.
class CWBrandLockup final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWBrandLockup)

public:
    explicit CWBrandLockup(int markSize, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyColors();

    CWBrandMark *m_mark = nullptr;
    QLabel *m_name = nullptr;
};

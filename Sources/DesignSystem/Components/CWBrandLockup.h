#pragma once

#include <QWidget>

class CWBrandMark;
class CWLabel;

// The brand mark beside the name "Cratewise", read out as one element.
class CWBrandLockup final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWBrandLockup)

public:
    explicit CWBrandLockup(int markSize, QWidget *parent = nullptr);

private:
    CWBrandMark *m_mark = nullptr;
    CWLabel *m_name = nullptr;
};

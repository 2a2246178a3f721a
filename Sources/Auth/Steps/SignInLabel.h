#pragma once

#include <QLabel>

#include "DesignSystem/Colors.h"

// A plain-text label of the sign-in screens in one palette colour, re-tinted
// whenever its window's appearance or palette changes.
class SignInLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInLabel)

public:
    SignInLabel(const QString &text, qreal pixelSize, QFont::Weight weight, CWColor::Name color,
                QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyColor();

    CWColor::Name m_color;
};

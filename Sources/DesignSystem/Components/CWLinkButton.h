#pragma once

#include <QFont>
#include <QPushButton>
#include <QString>

#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWThemed.h"

// A button that reads as a line of text: no frame or fill, left-aligned unless
// centred, its text in a named palette colour that follows the window's
// appearance. It is never a dialog's default button.
class CWLinkButton final : public CWThemed<QPushButton> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWLinkButton)

public:
    CWLinkButton(const QString &text, const QFont &font, CWColor::Name color, int verticalPadding,
                 QWidget *parent = nullptr);

    // Where the text stands across the button: left by default, or centred.
    void setCentred(bool centred);

protected:
    void applyColors() override;

private:
    CWColor::Name m_color;
    int m_verticalPadding;
    bool m_centred = false;
};

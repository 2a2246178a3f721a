#include "DesignSystem/Components/CWLinkButton.h"

CWLinkButton::CWLinkButton(const QString &text, const QFont &font, CWColor::Name color, int verticalPadding,
                           QWidget *parent)
    : CWThemed(parent)
    , m_color(color)
    , m_verticalPadding(verticalPadding)
{
    setText(text);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFont(font);
    applyColors();
}

void CWLinkButton::applyColors()
{
    setThemedStyleSheet(QStringLiteral("QPushButton { border: none; padding: %1px 0px; text-align: left; color: %2; }")
                            .arg(m_verticalPadding)
                            .arg(CWColor::of(m_color, this).name()));
}

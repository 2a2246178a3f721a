/*
 * Shows text in a palette colour that applyColors() passes on by name, both at construction and
 * when the colour changes.
 */
#include "DesignSystem/Components/CWLabel.h"

#include "DesignSystem/CWFont.h"

CWLabel::CWLabel(const QString &text, qreal size, QFont::Weight weight, CWColor::Name color, QWidget *parent)
    : CWLabel(text, CWFont::font(size, weight), color, parent)
{}

CWLabel::CWLabel(const QString &text, const QFont &font, CWColor::Name color, QWidget *parent)
    : CWThemed(parent)
    , m_color(color)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    // Called here because a base class constructor cannot reach this override.
    applyColors();
}

void CWLabel::setColor(CWColor::Name color)
{
    if (color == m_color)
        return;
    m_color = color;
    applyColors();
}

void CWLabel::applyColors()
{
    setTextColor(m_color);
}

/*
 * Shows a tinted icon as a label's pixmap, rendered again whenever the symbol, its colour or the
 * resolved palette may have changed.
 */
#include "DesignSystem/Components/CWSymbol.h"

#include "DesignSystem/CWIcon.h"

CWSymbol::CWSymbol(const QString &symbol, int side, CWColor::Name color, QWidget *parent)
    : CWThemed(parent)
    , m_symbol(symbol)
    , m_side(side)
    , m_color(color)
{
    setFixedSize(side, side);
    setAlignment(Qt::AlignCenter);
    applyColors();
}

void CWSymbol::setSymbol(const QString &symbol, CWColor::Name color)
{
    // Setting the same symbol and colour again costs no new pixmap.
    if (symbol == m_symbol && color == m_color)
        return;
    m_symbol = symbol;
    m_color = color;
    applyColors();
}

void CWSymbol::applyColors()
{
    setPixmap(CWIcon::pixmap(m_symbol, m_side, CWColor::of(m_color, this), devicePixelRatioF()));
}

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
    followWindowPalette();
    applyColors();
}

void CWLinkButton::applyColors()
{
    // A style sheet keeps the colours it was given, so it is made again in the
    // window's current ones.
    const QString sheet = QStringLiteral("QPushButton { border: none; padding: %1px 0px; text-align: left; color: %2; }")
                              .arg(m_verticalPadding)
                              .arg(CWColor::of(m_color, this).name());
    // Setting a sheet repolishes, which changes the palette once more.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
}

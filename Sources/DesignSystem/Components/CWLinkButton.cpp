/*
 * Styles a push button as a line of text. Padding, alignment and colour share one style sheet, so
 * applyColors() rebuilds all of it when one of them changes.
 */
#include "DesignSystem/Components/CWLinkButton.h"

CWLinkButton::CWLinkButton(const QString &text, const QFont &font, CWColor::Name color, int verticalPadding,
                           QWidget *parent)
    : CWThemed(parent)
    , m_color(color)
    , m_verticalPadding(verticalPadding)
{
    setText(text);
    setFlat(true);
    // A link is never what Return presses in a dialog.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setFont(font);
    applyColors();
}

void CWLinkButton::setCentred(bool centred)
{
    if (centred == m_centred)
        return;
    m_centred = centred;
    applyColors();
}

void CWLinkButton::applyColors()
{
    // A padding of 4 without centring gives "padding: 4px 0px; text-align: left". The colour goes
    // in as #rrggbb, without its alpha.
    setThemedStyleSheet(QStringLiteral("QPushButton { border: none; padding: %1px 0px; text-align: %2; color: %3; }")
                            .arg(m_verticalPadding)
                            .arg(m_centred ? QStringLiteral("center") : QStringLiteral("left"))
                            .arg(CWColor::of(m_color, this).name()));
}

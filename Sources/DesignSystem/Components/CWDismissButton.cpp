/*
 * Presets a CWButton; as it shows no text, screen readers need the accessible name.
 */
#include "DesignSystem/Components/CWDismissButton.h"

#include <QKeySequence>

CWDismissButton::CWDismissButton(QWidget *parent)
    : CWButton(ButtonStyle::icon, QString(), QStringLiteral("xmark"), parent)
{
    setShortcut(QKeySequence(Qt::Key_Escape));
    setToolTip(tr("Close"));
    setAccessibleName(tr("Close"));
}

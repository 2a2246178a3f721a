/*
 * Makes an icon-style button with no text, setting the accessible name and the tooltip only when
 * the caller gives them.
 */
#include "DesignSystem/Components/CWIconButton.h"

#include "DesignSystem/Components/CWButton.h"

namespace CWIconButton {

CWButton *make(const QString &symbol, const Words &words, QWidget *parent)
{
    auto *button = new CWButton(ButtonStyle::icon, QString(), symbol, parent);
    if (!words.name.isEmpty())
        button->setAccessibleName(words.name);
    if (!words.toolTip.isEmpty())
        button->setToolTip(words.toolTip);
    return button;
}

} // namespace CWIconButton

/*
 * Keeps markup characters in outside text from being interpreted by Qt.
 */
#include "DesignSystem/PlainText.h"

#include <QLabel>

namespace CWText {

QString toolTip(const QString &text)
{
    // Wrapping an empty string would make it non-empty, and Qt would no longer treat it as no
    // tooltip.
    if (text.isEmpty())
        return {};
    return QStringLiteral("<qt style=\"white-space:pre-wrap\">%1</qt>").arg(text.toHtmlEscaped());
}

void setPlainText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

} // namespace CWText

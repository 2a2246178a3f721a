#pragma once

#include <QString>

class QLabel;

// Text from the service or the user is shown as it is: never interpreted as
// markup by labels or tooltips.
namespace CWText {

// A tooltip string that shows `text` literally (tooltips guess rich text from
// the string, so it is escaped and marked as rich text explicitly).
QString toolTip(const QString &text);

// Puts `text` into `label` as plain text.
void setPlainText(QLabel *label, const QString &text);

} // namespace CWText

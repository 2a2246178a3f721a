#pragma once

#include <QSize>
#include <QString>

class QDialog;
class QVBoxLayout;

namespace CWSheet {

// Sets up a fixed-size sheet: its window title, its size, the base colour
// behind it, and the column its header, body and footer stand in (no margins,
// no spacing), which it returns.
QVBoxLayout *setUp(QDialog *sheet, const QString &title, QSize size);

} // namespace CWSheet

/*
 * Prepares a dialog as a fixed-size sheet and returns the layout that fills it edge to edge.
 */
#include "DesignSystem/Components/CWSheet.h"

#include <QDialog>
#include <QVBoxLayout>

#include "DesignSystem/Colors.h"

namespace CWSheet {

QVBoxLayout *setUp(QDialog *sheet, const QString &title, QSize size)
{
    sheet->setWindowTitle(title);
    sheet->setFixedSize(size);
    sheet->setAutoFillBackground(true);
    QPalette palette = sheet->palette();
    // The colour is resolved once, for the appearance the sheet has during this call.
    palette.setColor(QPalette::Window, CWColor::of(CWColor::Name::base, sheet));
    sheet->setPalette(palette);

    auto *root = new QVBoxLayout(sheet);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    return root;
}

} // namespace CWSheet

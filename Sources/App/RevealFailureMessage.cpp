#include "App/RevealFailureMessage.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

QMessageBox *RevealFailureMessage::show(const QString &filePath)
{
    static QPointer<QMessageBox> shown;
    if (!shown) {
        QWidget *near = QApplication::activeWindow();
        // A popup (the tray panel) closes at the next click and would take the message along.
        if (near && near->windowType() == Qt::Popup)
            near = nullptr;
        shown =
            new QMessageBox(QMessageBox::Warning, QString(),
                            QApplication::translate("RevealFailureMessage", "Couldn't show the file in its folder."),
                            QMessageBox::Ok, near);
        shown->setAttribute(Qt::WA_DeleteOnClose);
        shown->setWindowModality(Qt::NonModal);
        shown->setTextFormat(Qt::PlainText);
    }
    shown->setInformativeText(filePath);
    // The path is outside text: never rich text.
    if (auto *label = shown->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
}

#include "Platform/ShareMenu.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include "Platform/FileManager.h"

namespace {

// Images to share are small; anything larger is not one of ours.
constexpr qint64 kMaxCopyBytes = 64 * 1024 * 1024;

} // namespace

ShareMenu::ShareMenu(QString filePath, QWidget *parent)
    : QMenu(parent)
    , m_filePath(std::move(filePath))
{
    setAttribute(Qt::WA_DeleteOnClose);
    const QString path = m_filePath;
    // Dialogs outlive the menu, so they belong to its window.
    const QPointer<QWidget> window = parent ? parent->window() : nullptr;
    addAction(tr("Copy Image"), this, [path] { copyImage(path); })->setObjectName(QStringLiteral("copyImage"));
    addAction(tr("Save As…"), this, [path, window] { saveAs(path, window); })->setObjectName(QStringLiteral("saveAs"));
    addAction(tr("Open with Default Application"), this, [path] {
        openWithDefaultApplication(path);
    })->setObjectName(QStringLiteral("openWithDefaultApplication"));
    addAction(tr("Show in Folder"), this, [path] {
        showInFolder(path);
    })->setObjectName(QStringLiteral("showInFolder"));
}

ShareMenu *ShareMenu::popUp(const QString &filePath, QWidget *anchor)
{
    auto *menu = new ShareMenu(filePath, anchor);
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen *screen = anchor->screen()) {
        const QSize size = menu->sizeHint();
        if (at.y() + size.height() > screen->availableGeometry().bottom())
            at = anchor->mapToGlobal(QPoint(0, -size.height()));
    }
    menu->popup(at);
    return menu;
}

bool ShareMenu::copyImage(const QString &filePath)
{
    const QImage image(filePath);
    if (image.isNull())
        return false;
    auto *data = new QMimeData;
    data->setImageData(image);
    data->setUrls({QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath())});
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

QWidget *ShareMenu::saveAs(const QString &filePath, QWidget *parent)
{
    // The pictures folder is named even where it was never made; a folder that
    // does not exist would leave the dialog in the folder the app started in.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const bool hasPictures = !pictures.isEmpty() && QFileInfo(pictures).isDir();
    auto *dialog = new QFileDialog(parent, tr("Save As"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QFileInfo(filePath).suffix());
    dialog->setDirectory(hasPictures ? pictures : QDir::homePath());
    dialog->selectFile(QFileInfo(filePath).fileName());
    const QPointer<QWidget> window = parent;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [filePath, window](const QString &destination) {
        QString error;
        if (saveCopy(filePath, destination, &error))
            return;
        auto *box = new QMessageBox(QMessageBox::Warning, tr("Save As"), tr("The image could not be saved."),
                                    QMessageBox::Ok, window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(error);
        // The reason names a file; never rich text.
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
        box->open();
    });
    dialog->open();
    return dialog;
}

bool ShareMenu::saveCopy(const QString &filePath, const QString &destination, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (QFileInfo(filePath).absoluteFilePath() == QFileInfo(destination).absoluteFilePath())
        return true;
    QFile source(filePath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(source.errorString());
    if (source.size() > kMaxCopyBytes)
        return fail(tr("The file is too large."));
    const QByteArray data = source.readAll();
    QSaveFile target(destination);
    if (!target.open(QIODevice::WriteOnly))
        return fail(target.errorString());
    if (target.write(data) != data.size()) {
        const QString why = target.errorString();
        target.cancelWriting();
        return fail(why);
    }
    if (!target.commit())
        return fail(target.errorString());
    return true;
}

void ShareMenu::openWithDefaultApplication(const QString &filePath)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()));
}

void ShareMenu::showInFolder(const QString &filePath)
{
    FileManager::shared().showInFolder(filePath);
}

/*
 * Covers the ways a QR image leaves the app: onto the clipboard, into a copied file, and through
 * the Save As dialog. Each test writes a small JPEG into a temporary folder of its own. saveAs()
 * hands back the open dialog without waiting for it, so a test plays the user by emitting the
 * dialog's signal and then looks at the files or at the message box. The tests also touch shared
 * state: the clipboard, the current folder and folders under the home folder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/ShareMenu.h"

namespace {

// The clipboard test expects this 30 by 20 size. JPEG is lossy, so tests compare sizes or whole
// files, not pixels; different colours make the files differ.
QString writeImage(const QTemporaryDir &folder, const QString &name, const QColor &color)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(color);
    const QString path = folder.filePath(name);
    image.save(path, "JPEG", 95);
    return path;
}

// An unreadable file gives an empty array, which is how a lost file shows up in the checks.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ShareMenu, CopyImagePutsTheImageAndItsFileOnTheClipboard)
{
    QTemporaryDir folder;
    const QString path = writeImage(folder, QStringLiteral("Cratewise QR - Table 3.jpg"), Qt::red);
    QClipboard *clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(ShareMenu::copyImage(path));
    const QMimeData *data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    // The clipboard carries both forms, as programs differ in what they paste: an image editor
    // takes the pixels, a file manager the file's URL.
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(30, 20));
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});

    // No image, no change.
    clipboard->setText(QStringLiteral("keep me"));
    // Two ways to fail, a missing file and one that is no JPEG. The text put on the clipboard just
    // before must survive both.
    EXPECT_FALSE(ShareMenu::copyImage(folder.filePath(QStringLiteral("missing.jpg"))));
    QFile notImage(folder.filePath(QStringLiteral("broken.jpg")));
    ASSERT_TRUE(notImage.open(QIODevice::WriteOnly));
    notImage.write("not a jpeg");
    notImage.close();
    EXPECT_FALSE(ShareMenu::copyImage(notImage.fileName()));
    EXPECT_EQ(clipboard->text(), QStringLiteral("keep me"));
}

TEST(ShareMenu, SaveCopyReplacesTheDestinationOrSaysWhyNot)
{
    QTemporaryDir folder;
    const QString source = writeImage(folder, QStringLiteral("source.jpg"), Qt::blue);
    const QString destination = folder.filePath(QStringLiteral("copy.jpg"));
    // The destination already exists with other content, so equal bytes afterwards prove a
    // replacement. A plain QFile::copy() would refuse here.
    writeImage(folder, QStringLiteral("copy.jpg"), Qt::green);
    QString error;
    EXPECT_TRUE(ShareMenu::saveCopy(source, destination, &error)) << error.toStdString();
    EXPECT_EQ(contents(destination), contents(source));
    // Saving onto itself keeps the file.
    EXPECT_TRUE(ShareMenu::saveCopy(source, source, &error));
    // Source and destination are the same file, so removing the destination before copying would
    // have destroyed the image.
    EXPECT_FALSE(contents(source).isEmpty());

    struct Case {
        QString source;
        QString destination;
    };
    const Case cases[] = {
        {folder.filePath(QStringLiteral("missing.jpg")), folder.filePath(QStringLiteral("a.jpg"))},
        {source, folder.filePath(QStringLiteral("no/such/folder/a.jpg"))},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so a message left by the previous one cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(ShareMenu::saveCopy(c.source, c.destination, &error)) << c.destination.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(c.destination));
    }
}

// Save As starts in the pictures folder the desktop names, or at home where that
// folder does not exist; never in the folder the app happened to start in.
TEST(ShareMenu, SaveAsStartsInThePicturesFolderOrAtHome)
{
    QTemporaryDir folder;
    const QString source = writeImage(folder, QStringLiteral("Cratewise QR - Bar.jpg"), Qt::blue);
    const QString home = QDir::homePath();
    // On Linux desktops this file names the user's folders, and QStandardPaths reads the pictures
    // folder from it.
    const QString userDirs =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/user-dirs.dirs");
    struct Case {
        const char *what;
        const char *xdgPictures; // as in user-dirs.dirs; none: the default ~/Pictures
        const char *made;        // the folder that exists, under home
        QString expected;
    };
    const Case cases[] = {
        {"no pictures folder", nullptr, nullptr, home},
        {"~/Pictures", nullptr, "Pictures", home + QStringLiteral("/Pictures")},
        {"a pictures folder of the desktop's", "$HOME/Bilder", "Bilder", home + QStringLiteral("/Bilder")},
        {"the desktop's pictures folder is missing", "$HOME/Fotos", nullptr, home},
    };
    // Makes the current folder differ from each expected one, so a dialog that falls back to it
    // fails the test.
    ASSERT_TRUE(QDir::setCurrent(folder.path())) << "the folder the app was started in";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(userDirs);
        // Each case starts without the settings file and without ~/Pictures, whatever the one
        // before made. This deletes the folder with its contents, so the test has to run with a
        // scratch home folder. "Bilder" is left behind, which is why the last case names "Fotos".
        QDir(home + QStringLiteral("/Pictures")).removeRecursively();
        if (c.xdgPictures) {
            QFile dirs(userDirs);
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write(QByteArray("XDG_PICTURES_DIR=\"") + c.xdgPictures + "\"\n");
        }
        if (c.made) {
            ASSERT_TRUE(QDir(home).mkpath(QString::fromLatin1(c.made)));
        }
        QWidget window;
        auto *dialog = qobject_cast<QFileDialog *>(ShareMenu::saveAs(source, &window));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath(), c.expected);
        dialog->close();
    }
    // Later tests get the default folders again.
    QFile::remove(userDirs);
}

TEST(ShareMenu, SaveAsAsksWhereAndReportsAFailure)
{
    QTemporaryDir folder;
    const QString source = writeImage(folder, QStringLiteral("Cratewise QR - DJ Booth.jpg"), Qt::blue);
    QWidget window;
    auto *dialog = qobject_cast<QFileDialog *>(ShareMenu::saveAs(source, &window));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    const QString saved = folder.filePath(QStringLiteral("saved.jpg"));
    // Stands in for the user picking a name. The copy is made while the signal is being emitted,
    // so the file can be compared on the next line.
    Q_EMIT dialog->fileSelected(saved);
    EXPECT_EQ(contents(saved), contents(source));
    dialog->close();

    dialog = qobject_cast<QFileDialog *>(ShareMenu::saveAs(source, &window));
    Q_EMIT dialog->fileSelected(folder.filePath(QStringLiteral("no/such/folder/x.jpg")));
    // The box is looked up among the window's children, which works because it is shown without
    // blocking the test.
    auto *box = window.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("The image could not be saved."));
    // Plain text keeps Qt from reading the message as markup.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    box->close();
    dialog->close();
}

} // namespace

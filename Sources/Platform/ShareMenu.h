#pragma once

#include <QMenu>
#include <QString>

// What the desktop can do with one file, offered as a menu in place of a
// sharing picker: copy the image, save a copy elsewhere, open it with the
// default application, show it in its folder.
//
// Owner: the menu deletes itself once closed; the dialogs it starts belong to
// the menu's parent window. Thread: the GUI thread.
class ShareMenu final : public QMenu {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShareMenu)

public:
    ShareMenu(QString filePath, QWidget *parent);

    const QString &filePath() const { return m_filePath; }

    // Opens a ShareMenu for `filePath` under `anchor` (above it where there is
    // no room below).
    static ShareMenu *popUp(const QString &filePath, QWidget *anchor);

    // Puts the image and the file's URL on the clipboard. False when the file
    // is no image (the clipboard is then left alone).
    static bool copyImage(const QString &filePath);

    // Asks where to save a copy (a file dialog of `parent`, starting in the pictures
    // folder, or the home folder where there is none), then saves it there; a
    // failure is shown in a message box. Returns the dialog.
    static QWidget *saveAs(const QString &filePath, QWidget *parent);

    // Replaces `destination` with a copy of `filePath`; on failure `error` says why.
    static bool saveCopy(const QString &filePath, const QString &destination, QString *error = nullptr);

    static void openWithDefaultApplication(const QString &filePath);
    static void showInFolder(const QString &filePath);

private:
    QString m_filePath;
};

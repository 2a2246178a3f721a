#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "Profile/AvatarPhotoCropItem.h"

class ProfilePhotoCropView;
class QDialog;
class QWidget;

// Taking a photo for the profile picture: the file chooser, the read off the GUI
// thread and the crop sheet, shared by the screens that offer a photo next to the
// portraits. The host keeps the chosen filename and shows the messages.
//
// Owner: the host widget, its parent; the file chooser and the crop sheet open
// over it. Thread: GUI. A newer import supersedes an older one, and one still
// reading when the host goes away is dropped; either stops decoding at its next
// read.
class ProfilePhotoPicker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfilePhotoPicker)

public:
    explicit ProfilePhotoPicker(QWidget *host);
    ~ProfilePhotoPicker() override;

    // Opens the file chooser for a picture.
    void choosePhoto();
    // Reads a picked file off the GUI thread, then opens the crop sheet.
    void importPhoto(const QString &path);

    std::optional<AvatarPhotoCropItem> pendingPhotoCrop() const { return m_pendingPhotoCrop; }
    ProfilePhotoCropView *cropView() const;

Q_SIGNALS:
    // The file could not be read as a picture.
    void importFailed(const QString &description);
    // The picture was read; the crop sheet opens next.
    void importSucceeded();
    // An import ended: the crop sheet opened or importFailed was said.
    void importFinished();
    // The crop sheet saved the photo under this filename.
    void photoCropped(const QString &filename);

private:
    QCoro::Task<> runImport(QString path, int generation, std::shared_ptr<const std::atomic<bool>> stop);
    void stopImport();
    void showCropSheet();
    void closeCropSheet();

    QWidget *m_host;
    std::optional<AvatarPhotoCropItem> m_pendingPhotoCrop;
    int m_importGeneration = 0;
    // Set to stop the import under way.
    std::shared_ptr<std::atomic<bool>> m_importStop;
    QPointer<QDialog> m_cropDialog;
    QPointer<ProfilePhotoCropView> m_cropView;
};

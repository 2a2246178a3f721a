#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "DesignSystem/Components/CWThemed.h"
#include "Profile/AvatarPhotoCropItem.h"
#include "Profile/AvatarPreference.h"

class AccountAvatarView;
class AvatarPhotoRowButton;
class AvatarPortraitCell;
class HumanAvatarView;
class ProfilePhotoCropView;
class ProfilePhotoPicker;
class QLabel;
class QScrollArea;

// The picture editor sheet: the 16 portraits in both editions, the current choice
// next to the DJ-edition portrait the QR cards will carry, and a photo import that
// opens the crop sheet. "Save picture" stores the choice for the account and then
// reports it; the sheet never closes itself.
//
// Owner: the presenter, which closes the sheet in both callbacks. Thread: GUI.
// A photo import decodes on the thread pool; a sheet closed meanwhile drops the
// result, and a newer import supersedes an older one.
class ProfileAvatarEditorView final : public CWThemed<QWidget> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileAvatarEditorView)

public:
    ProfileAvatarEditorView(const QString &accountKey, const QString &initialSeed,
                            const std::optional<QString> &initialPhotoFilename, std::function<void()> onCancel,
                            std::function<void(const AvatarPreference &)> onSave, QWidget *parent = nullptr);
    ~ProfileAvatarEditorView() override;

    // A cell is selected when no photo is in force and its seed names the same
    // portrait index and edition as the selected seed.
    static bool isCellSelected(const QString &cellSeed, const QString &selectedSeed,
                               const std::optional<QString> &photoFilename);

    QString selectedSeed() const { return m_selectedSeed; }
    std::optional<QString> photoFilename() const { return m_photoFilename; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    std::optional<AvatarPhotoCropItem> pendingPhotoCrop() const;
    // The caption under "Your profile picture".
    QString choiceCaption() const;

    // A portrait's action: its seed becomes the choice and photo mode ends.
    void pickPortrait(const QString &seed);
    // Opens the file chooser for a picture.
    void choosePhoto();
    // Reads a picked file off the GUI thread, then opens the crop sheet.
    void importPhoto(const QString &path);
    void save();
    void cancel();

    QList<AvatarPortraitCell *> cells() const { return m_cells; }
    ProfilePhotoCropView *cropView() const;
    // The scrolled content holding both grids, the photo row and the notes.
    QWidget *gridContent() const;

Q_SIGNALS:
    // An import ended: the crop sheet opened or the message is shown.
    void photoImportFinished();

protected:
    void applyColors() override;

private:
    void refresh();

    QString m_accountKey;
    QString m_selectedSeed;
    std::optional<QString> m_photoFilename;
    std::optional<QString> m_errorMessage;
    std::function<void()> m_onCancel;
    std::function<void(const AvatarPreference &)> m_onSave;
    ProfilePhotoPicker *m_photoPicker;

    AccountAvatarView *m_currentAvatar;
    QLabel *m_currentCaption;
    HumanAvatarView *m_qrPreview;
    QScrollArea *m_scrollArea;
    QList<AvatarPortraitCell *> m_cells;
    AvatarPhotoRowButton *m_photoRow;
    QLabel *m_errorLabel;
};

#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "DesignSystem/Components/CWThemed.h"
#include "Profile/AvatarChoice.h"
#include "Profile/AvatarPhotoCropItem.h"
#include "Profile/AvatarPreference.h"

class AccountAvatarView;
class AvatarPhotoRowButton;
class AvatarPortraitCell;
class HumanAvatarView;
class ProfilePhotoCropView;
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

    // The cells' and the photo row's choice, and the message under it.
    AvatarChoice *avatarChoice() const { return m_choice; }
    QString selectedSeed() const { return m_choice->seed(); }
    std::optional<QString> photoFilename() const { return m_choice->photoFilename(); }
    std::optional<QString> errorMessage() const { return m_choice->errorMessage(); }
    std::optional<AvatarPhotoCropItem> pendingPhotoCrop() const { return m_choice->pendingPhotoCrop(); }
    // The caption under "Your profile picture".
    QString choiceCaption() const;

    void save();
    void cancel();

    QList<AvatarPortraitCell *> cells() const { return m_cells; }
    ProfilePhotoCropView *cropView() const { return m_choice->cropView(); }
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
    std::function<void()> m_onCancel;
    std::function<void(const AvatarPreference &)> m_onSave;
    AvatarChoice *m_choice;

    AccountAvatarView *m_currentAvatar;
    QLabel *m_currentCaption;
    HumanAvatarView *m_qrPreview;
    QScrollArea *m_scrollArea;
    QList<AvatarPortraitCell *> m_cells;
    AvatarPhotoRowButton *m_photoRow;
    QLabel *m_errorLabel;
};

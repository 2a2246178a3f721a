#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <QCoroTask>

#include "Models/AccountModels.h"
#include "Profile/AvatarPreference.h"
#include "Profile/ProfileAvatarEditorView.h"

class AccountAvatarView;
class CWButton;
class CWField;
class CWPanel;
class QAbstractButton;
class QLabel;
class QStackedWidget;
class ReviewLinksEditor;

// The "Profile & settings" sheet: who is signed in, the public profile kept by
// the service (loaded when the sheet opens, saved only on request), the picture
// editor and sign-out. A new picture is handed to `onAvatarChanged` at once and
// is never part of the profile save. The display name of a save the service
// took is handed to `onDisplayNameSaved` (empty for none), also when the sheet
// has closed meanwhile.
//
// The form stays disabled until a load has succeeded: saving the empty form
// after a failed load would wipe the stored profile. "Try again" loads again.
//
// Owner: the events home. Thread: GUI thread. Cancellation: a load or save that
// answers after the sheet is gone changes nothing; a running save is not
// cancelled when the sheet closes.
class ProfileView final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileView)

public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 640;
    static constexpr int kMaxReviewLinks = 6;

    // The form's text fields, by the profile field they edit.
    enum class Field { displayName, instagram, website, tipLink, tipHandle };

    ProfileView(QUrl baseURL, QString accountKey, QString avatarSeed, std::optional<QString> avatarPhotoFilename,
                std::function<void(const AvatarPreference &)> onAvatarChanged,
                std::function<void(const QString &)> onDisplayNameSaved, std::function<void()> onLogout,
                QWidget *parent = nullptr);
    ~ProfileView() override;

    // The display name with outer white space trimmed, or "DJ account" when blank.
    static QString profileDisplayName(const ProfilePayload &profile);
    // What a text field stores: nothing for an empty text, else the text as typed.
    static std::optional<QString> storedText(const QString &typed);

    const ProfilePayload &profile() const { return m_profile; }
    bool isLoading() const { return m_isLoading; }
    bool hasLoaded() const { return m_hasLoaded; }
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<QDateTime> &savedAt() const { return m_savedAt; }
    QString currentAvatarSeed() const { return m_currentAvatarSeed; }
    std::optional<QString> currentAvatarPhotoFilename() const { return m_currentAvatarPhotoFilename; }

    // Fetches the profile; the first showing starts it. Does nothing while a load runs.
    QCoro::Task<> load();
    // Posts the form; does nothing before a successful load or while a save runs.
    void save();
    // Dismisses the sheet; unsaved edits are dropped.
    void cancel();
    void logOut();
    void showAvatarEditor();

    CWField *field(Field field) const;
    QAbstractButton *tipPromptSwitch() const;
    ReviewLinksEditor *reviewLinksEditor() const { return m_reviewLinks; }
    CWButton *saveButton() const { return m_saveButton; }
    QAbstractButton *tryAgainButton() const;
    QAbstractButton *avatarButton() const { return m_avatarButton; }
    ProfileAvatarEditorView *avatarEditor() const { return m_avatarEditor; }
    // The header's "Saved …" text; empty when nothing was saved.
    QString savedText() const;
    QString identityName() const;

Q_SIGNALS:
    void loadFinished();
    void saveFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> loadTask(QUrl baseURL);
    QCoro::Task<> saveTask(QUrl baseURL, ProfilePayload profile, std::function<void(const QString &)> onNameSaved);
    void fillForm();
    void setField(Field field, const std::optional<QString> &text);
    void setError(std::optional<QString> message);
    void updateState();
    void closeAvatarEditor();

    QUrl m_baseURL;
    QString m_accountKey;
    std::function<void(const AvatarPreference &)> m_onAvatarChanged;
    std::function<void(const QString &)> m_onDisplayNameSaved;
    std::function<void()> m_onLogout;

    ProfilePayload m_profile = ProfilePayload::empty();
    bool m_isLoading = false;
    bool m_hasLoaded = false;
    bool m_loadStarted = false;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
    std::optional<QDateTime> m_savedAt;
    QString m_currentAvatarSeed;
    std::optional<QString> m_currentAvatarPhotoFilename;

    QWidget *m_savedRow;
    QLabel *m_savedLabel;
    QStackedWidget *m_body;
    QWidget *m_form;
    QLabel *m_identityName;
    AccountAvatarView *m_avatar;
    QAbstractButton *m_avatarButton;
    QList<CWField *> m_fields;
    QAbstractButton *m_tipPrompt;
    ReviewLinksEditor *m_reviewLinks;
    CWPanel *m_errorBox;
    QLabel *m_errorText;
    CWButton *m_tryAgain;
    CWButton *m_saveButton;
    QPointer<QDialog> m_avatarDialog;
    QPointer<ProfileAvatarEditorView> m_avatarEditor;
};

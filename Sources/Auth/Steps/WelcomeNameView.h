#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include "Profile/AvatarChoice.h"
#include "Profile/AvatarPreference.h"

class CWButton;
class CWField;
class QDialog;
class QPushButton;
class QHBoxLayout;
class SignInAvatarButton;
class CWLabel;

// The first-sign-in step: the DJ picks the display name and picture guests see.
// Continue posts the name, stores the picture choice for the account and hands
// both back.
// Owner: the sign-in flow. Thread: GUI thread only. A save still in flight when
// the step goes away completes: once the name is saved, the last picture choice is
// stored all the same, and nothing is handed back. A photo import still in flight
// completes and is dropped.
class WelcomeNameView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WelcomeNameView)

public:
    using DoneHandler = std::function<void(const QString &displayName, const AvatarPreference &preference)>;

    WelcomeNameView(QUrl baseURL, QString accountKey, DoneHandler onDone, QWidget *parent = nullptr);
    ~WelcomeNameView() override;

    // The five portraits offered: indices 0–3, then 4 or the chosen one beyond it,
    // all in the chosen seed's edition.
    static QStringList characterSeeds(const QString &accountKey, const QString &selectedSeed);
    QStringList characterSeeds() const;

    QString displayName() const;
    // The portraits' and the photo button's choice, and the message under it.
    AvatarChoice *avatarChoice() const { return m_choice; }
    QString selectedSeed() const { return m_choice->seed(); }
    std::optional<QString> photoFilename() const { return m_choice->photoFilename(); }
    bool isSaving() const { return m_isSaving; }
    std::optional<QString> errorMessage() const { return m_choice->errorMessage(); }

    // The portrait browser.
    void browsePortraits();
    // The Continue button's and the Return key's action.
    void save();

    CWField *nameField() const { return m_nameField; }
    CWButton *continueButton() const { return m_continueButton; }
    QList<SignInAvatarButton *> portraitButtons() const { return m_portraitButtons; }
    SignInAvatarButton *photoButton() const { return m_photoButton; }
    QPushButton *browseButton() const { return m_browseButton; }

Q_SIGNALS:
    void savingChanged(bool isSaving);
    void photoImportFinished();

private:
    QCoro::Task<> runSave(QUrl baseURL, QString accountKey, QString name);
    void closeSheet(QPointer<QDialog> &sheet);
    void refresh();

    QUrl m_baseURL;
    QString m_accountKey;
    DoneHandler m_onDone;
    AvatarChoice *m_choice;
    bool m_isSaving = false;
    // Shared with the save in flight, which reads the choice from here once the step has gone.
    std::shared_ptr<AvatarPreference> m_choiceForSave;

    CWField *m_nameField;
    QHBoxLayout *m_pictureRow;
    QList<SignInAvatarButton *> m_portraitButtons;
    SignInAvatarButton *m_photoButton;
    QPushButton *m_browseButton;
    CWLabel *m_errorLabel;
    CWButton *m_continueButton;
    QPointer<QDialog> m_browser;
};

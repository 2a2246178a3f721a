#include "Auth/Steps/WelcomeNameView.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "Auth/Steps/SignInAvatarButton.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWField.h"
#include "DesignSystem/Components/CWLabel.h"
#include "DesignSystem/Components/CWLinkButton.h"
#include "Networking/AccountClient.h"
#include "Desktop/WindowPlacement.h"
#include "Profile/AvatarPreferenceStore.h"
#include "Profile/HumanAvatarCatalog.h"
#include "Profile/ProfileAvatarEditorView.h"

namespace {

constexpr int kFieldMinHeight = 44;
constexpr int kOfferedPortraits = 5;

// Spaces and tabs only: a name made of them is no name; line breaks are not blanks here.
bool isBlankName(const QString &name)
{
    for (const QChar c : name) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c.category() != QChar::Separator_Space)
            return false;
    }
    return true;
}

} // namespace

WelcomeNameView::WelcomeNameView(QUrl baseURL, QString accountKey, DoneHandler onDone, QWidget *parent)
    : QWidget(parent)
    , m_baseURL(std::move(baseURL))
    , m_accountKey(std::move(accountKey))
    , m_onDone(std::move(onDone))
    , m_nameField(new CWField(tr("DJ Quillon"), false, kFieldMinHeight, this))
    , m_pictureRow(new QHBoxLayout)
    , m_photoButton(new SignInAvatarButton(SignInAvatarButton::Kind::photo, this))
    , m_browseButton(new CWLinkButton(tr("Browse %1 portraits + DJ editions").arg(16),
                                      CWFont::font(13, QFont::DemiBold), CWColor::Name::ink, 4, this))
    , m_errorLabel(new CWLabel(QString(), 11, QFont::Normal, CWColor::Name::marigold, this))
    , m_continueButton(new CWButton(ButtonStyle::authPrimary, tr("Continue"), this))
{
    m_choice = new AvatarChoice(AvatarPreferenceStore::preference(m_accountKey)
                                    .value_or(AvatarPreference{m_accountKey + QStringLiteral("|character|0")}),
                                this);

    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_nameField->setText(QStringLiteral("DJ "));
    m_continueButton->setObjectName(QStringLiteral("continueButton"));
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setWordWrap(true);

    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(7);
    nameColumn->addWidget(new CWLabel(tr("Display name"), 13, QFont::DemiBold, CWColor::Name::ink, this));
    nameColumn->addWidget(m_nameField);
    nameColumn->addWidget(
        new CWLabel(tr("You can change this later in Profile."), 11, QFont::Normal, CWColor::Name::faint, this));

    auto *heading = new QVBoxLayout;
    heading->setSpacing(3);
    heading->addWidget(new CWLabel(tr("Profile picture"), 13, QFont::DemiBold, CWColor::Name::ink, this));
    auto *hint = new CWLabel(tr("Choose a 3D human portrait, or add your own photo."), 11, QFont::Normal,
                             CWColor::Name::faint, this);
    hint->setWordWrap(true);
    heading->addWidget(hint);

    m_pictureRow->setSpacing(10);
    for (int i = 0; i < kOfferedPortraits; ++i) {
        auto *button = new SignInAvatarButton(SignInAvatarButton::Kind::portrait, this);
        connect(button, &SignInAvatarButton::clicked, this, [this, button] { m_choice->pickPortrait(button->seed()); });
        m_portraitButtons.append(button);
        m_pictureRow->addWidget(button, 0, Qt::AlignVCenter);
    }
    m_photoButton->setToolTip(tr("Choose a photo"));
    m_pictureRow->addWidget(m_photoButton, 0, Qt::AlignVCenter);
    m_pictureRow->addStretch();
    connect(m_photoButton, &SignInAvatarButton::clicked, m_choice, &AvatarChoice::choosePhoto);
    connect(m_choice, &AvatarChoice::changed, this, &WelcomeNameView::refresh);
    connect(m_choice, &AvatarChoice::photoImportFinished, this, &WelcomeNameView::photoImportFinished);

    m_browseButton->setObjectName(QStringLiteral("browseButton"));
    m_browseButton->setIcon(CWIcon::icon(QStringLiteral("square.grid.2x2"), CWColor::of(CWColor::Name::ink, this)));
    connect(m_browseButton, &QPushButton::clicked, this, &WelcomeNameView::browsePortraits);

    auto *pictureColumn = new QVBoxLayout;
    pictureColumn->setSpacing(10);
    pictureColumn->addLayout(heading);
    pictureColumn->addLayout(m_pictureRow);
    pictureColumn->addWidget(m_browseButton, 0, Qt::AlignLeft);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addLayout(nameColumn);
    layout->addLayout(pictureColumn);
    layout->addWidget(m_errorLabel);
    layout->addWidget(m_continueButton);

    connect(m_nameField, &CWField::textChanged, this, &WelcomeNameView::refresh);
    connect(m_nameField, &CWField::returnPressed, this, &WelcomeNameView::save);
    connect(m_continueButton, &CWButton::clicked, this, &WelcomeNameView::save);
    refresh();
}

WelcomeNameView::~WelcomeNameView()
{
    // The choice is the DJ's: a save still out stores it as it stands now.
    if (m_choiceForSave)
        *m_choiceForSave = m_choice->preference();
    closeSheet(m_browser);
}

QStringList WelcomeNameView::characterSeeds(const QString &accountKey, const QString &selectedSeed)
{
    const int chosen = HumanAvatarCatalog::index(selectedSeed);
    const AvatarEdition edition =
        HumanAvatarCatalog::isDJEditionSeed(selectedSeed) ? AvatarEdition::dj : AvatarEdition::original;
    QStringList seeds;
    for (int i = 0; i < kOfferedPortraits; ++i) {
        const int index = (i == kOfferedPortraits - 1 && chosen >= kOfferedPortraits) ? chosen : i;
        seeds.append(HumanAvatarCatalog::seed(accountKey, index, edition));
    }
    return seeds;
}

QStringList WelcomeNameView::characterSeeds() const
{
    return characterSeeds(m_accountKey, m_choice->seed());
}

QString WelcomeNameView::displayName() const
{
    return m_nameField->text();
}

void WelcomeNameView::browsePortraits()
{
    closeSheet(m_browser);
    auto *dialog = new QDialog(this, Qt::Dialog);
    dialog->setWindowTitle(tr("Profile picture"));
    WindowPlacement::makeSheet(dialog);
    auto *dialogLayout = new QVBoxLayout(dialog);
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    auto *editor = new ProfileAvatarEditorView(
        m_accountKey, m_choice->seed(), m_choice->photoFilename(), [this] { closeSheet(m_browser); },
        [this](const AvatarPreference &preference) {
            m_choice->setPreference(preference);
            closeSheet(m_browser);
        },
        dialog);
    dialogLayout->addWidget(editor);
    m_browser = dialog;
    dialog->open();
}

void WelcomeNameView::closeSheet(QPointer<QDialog> &sheet)
{
    // The sheet's own button may be asking: it goes when control returns.
    if (QDialog *dialog = sheet.data()) {
        sheet.clear();
        dialog->hide();
        dialog->deleteLater();
    }
}

void WelcomeNameView::save()
{
    // Read once: the post and the hand-back carry the same name.
    const QString name = displayName();
    if (isBlankName(name) || m_isSaving)
        return;
    m_isSaving = true;
    m_choice->setErrorMessage(std::nullopt);
    Q_EMIT savingChanged(true);
    runSave(m_baseURL, m_accountKey, name);
}

QCoro::Task<> WelcomeNameView::runSave(QUrl baseURL, QString accountKey, QString name)
{
    QPointer<WelcomeNameView> self(this);
    const std::shared_ptr<AvatarPreference> leftChoice = std::make_shared<AvatarPreference>();
    m_choiceForSave = leftChoice;
    const AccountClient client(baseURL);
    const ServiceBodyResult result = co_await client.saveDisplayName(name);
    if (!self) {
        if (result.ok())
            AvatarPreferenceStore::save(*leftChoice, accountKey);
        co_return;
    }
    m_choiceForSave.reset();
    if (result.ok()) {
        // The picture as chosen now: it may have changed while the post was out.
        const AvatarPreference preference = m_choice->preference();
        AvatarPreferenceStore::save(preference, m_accountKey);
        if (m_onDone)
            m_onDone(name, preference);
        if (!self)
            co_return;
    } else {
        m_choice->setErrorMessage(result.errorDescription());
    }
    m_isSaving = false;
    refresh();
    Q_EMIT savingChanged(false);
}

void WelcomeNameView::refresh()
{
    const QStringList seeds = characterSeeds();
    const QString &selectedSeed = m_choice->seed();
    const std::optional<QString> &photoFilename = m_choice->photoFilename();
    const int chosen = HumanAvatarCatalog::index(selectedSeed);
    for (int i = 0; i < m_portraitButtons.size(); ++i) {
        SignInAvatarButton *button = m_portraitButtons.at(i);
        const QString &seed = seeds.at(i);
        const int index = HumanAvatarCatalog::index(seed);
        button->setSeed(seed);
        button->setChosen(!photoFilename && index == chosen);
        button->setAccessibleName(tr("Choose ") + HumanAvatarCatalog::names().value(index) + tr(" portrait"));
    }
    m_photoButton->setSeed(selectedSeed);
    m_photoButton->setPhotoFilename(photoFilename);
    m_photoButton->setChosen(photoFilename.has_value());
    m_photoButton->setAccessibleName(photoFilename ? tr("Change selected profile photo")
                                                   : tr("Choose a profile photo"));

    m_continueButton->setBusy(m_isSaving);
    m_continueButton->setText(m_isSaving ? tr("Saving…") : tr("Continue"));
    m_continueButton->setEnabled(!m_isSaving && !isBlankName(displayName()));
    const std::optional<QString> &errorMessage = m_choice->errorMessage();
    m_errorLabel->setText(errorMessage.value_or(QString()));
    m_errorLabel->setVisible(errorMessage.has_value());
}

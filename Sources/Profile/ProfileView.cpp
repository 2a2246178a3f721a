#include "Profile/ProfileView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "DesignSystem/ButtonStyles.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDismissButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWField.h"
#include "DesignSystem/Components/CWHeader.h"
#include "DesignSystem/Components/CWLabel.h"
#include "DesignSystem/Components/CWLinkButton.h"
#include "DesignSystem/Components/CWPanel.h"
#include "DesignSystem/Components/CWSheet.h"
#include "DesignSystem/Components/CWStatusLabel.h"
#include "DesignSystem/Components/CWSwitch.h"
#include "DesignSystem/Components/CWSymbol.h"
#include "Networking/AccountClient.h"
#include "Desktop/WindowPlacement.h"
#include "Profile/AccountAvatarView.h"
#include "Profile/ProfileAvatarButton.h"
#include "Profile/ProfileAvatarEditorView.h"
#include "Profile/ReviewLinksEditor.h"

namespace {

using CWColor::Name;

QString hostOf(const QUrl &url)
{
    return url.host().isEmpty() ? url.toString() : url.host();
}

const char *fieldName(ProfileView::Field field)
{
    switch (field) {
    case ProfileView::Field::displayName:
        return "displayName";
    case ProfileView::Field::instagram:
        return "instagram";
    case ProfileView::Field::website:
        return "website";
    case ProfileView::Field::tipLink:
        return "tipLink";
    case ProfileView::Field::tipHandle:
        return "tipHandle";
    }
    return "";
}

std::optional<QString> &member(ProfilePayload &profile, ProfileView::Field field)
{
    switch (field) {
    case ProfileView::Field::displayName:
        return profile.displayName;
    case ProfileView::Field::instagram:
        return profile.instagram;
    case ProfileView::Field::website:
        return profile.website;
    case ProfileView::Field::tipLink:
        return profile.tipLink;
    case ProfileView::Field::tipHandle:
        break;
    }
    return profile.tipHandle;
}

} // namespace

ProfileView::ProfileView(QUrl baseURL, QString accountKey, QString avatarSeed,
                         std::optional<QString> avatarPhotoFilename,
                         std::function<void(const AvatarPreference &)> onAvatarChanged,
                         std::function<void(const QString &)> onDisplayNameSaved, std::function<void()> onLogout,
                         QWidget *parent)
    : QDialog(parent)
    , m_baseURL(std::move(baseURL))
    , m_accountKey(std::move(accountKey))
    , m_onAvatarChanged(std::move(onAvatarChanged))
    , m_onDisplayNameSaved(std::move(onDisplayNameSaved))
    , m_onLogout(std::move(onLogout))
    , m_currentAvatarSeed(std::move(avatarSeed))
    , m_currentAvatarPhotoFilename(std::move(avatarPhotoFilename))
{
    QVBoxLayout *root = CWSheet::setUp(this, tr("Profile & settings"), QSize(kWidth, kHeight));

    // Header.
    {
        auto *header = new CWHeader(CWHeader::Style::band, tr("Profile & settings"),
                                    tr("Defaults copied into each new event"), this);
        header->setFixedHeight(70);
        m_savedRow = new QWidget(header);
        auto *saved = new QHBoxLayout(m_savedRow);
        saved->setContentsMargins(0, 0, 8, 0);
        saved->setSpacing(4);
        saved->addWidget(new CWSymbol(QStringLiteral("checkmark"), 11, Name::muted, m_savedRow));
        m_savedLabel = new CWLabel({}, 11, QFont::Medium, Name::muted, m_savedRow);
        m_savedLabel->setObjectName(QStringLiteral("savedAt"));
        saved->addWidget(m_savedLabel);
        header->addTrailing(m_savedRow);
        auto *dismiss = new CWDismissButton(header);
        connect(dismiss, &QAbstractButton::clicked, this, &ProfileView::cancel);
        header->addTrailing(dismiss);
        root->addWidget(header);
    }
    root->addWidget(new CWDivider(this));

    m_body = new QStackedWidget(this);
    {
        auto *loading = new QWidget(m_body);
        auto *layout = new QVBoxLayout(loading);
        auto *spinner = new QProgressBar(loading);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedWidth(120);
        layout->addWidget(spinner, 0, Qt::AlignCenter);
        m_body->addWidget(loading);
    }

    auto *scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(26);

    // Identity card.
    {
        auto *card = new CWPanel(18, Name::raised, content);
        card->setFillOpacity(0.5);
        card->setOutline(Name::line);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(18, 18, 18, 18);
        row->setSpacing(18);
        m_avatar = new AccountAvatarView(m_currentAvatarSeed, m_currentAvatarPhotoFilename,
                                         ProfileAvatarButton::kAvatarSize, false);
        auto *avatarButton = new ProfileAvatarButton(m_avatar, card);
        avatarButton->setObjectName(QStringLiteral("avatarButton"));
        avatarButton->setToolTip(tr("Change profile picture"));
        avatarButton->setAccessibleName(tr("Change profile picture"));
        connect(avatarButton, &QAbstractButton::clicked, this, &ProfileView::showAvatarEditor);
        m_avatarButton = avatarButton;
        row->addWidget(avatarButton, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        m_identityName = new CWLabel(profileDisplayName(m_profile),
                                     CWFont::font(22, QFont::DemiBold, CWFont::Design::serif), Name::ink, card);
        m_identityName->setObjectName(QStringLiteral("identityName"));
        texts->addWidget(m_identityName);
        texts->addWidget(new CWLabel(hostOf(m_baseURL), 11, QFont::Normal, Name::faint, card));
        texts->addWidget(new CWStatusLabel(tr("Signed in"), QStringLiteral("checkmark.circle.fill"), false, card), 0,
                         Qt::AlignLeft);
        row->addLayout(texts, 1);
        column->addWidget(card);
    }

    // The editable sections, disabled until a load succeeds.
    m_form = new QWidget(content);
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(26);
    const auto section = [this, form](const QString &title, const QString &detail) {
        auto *box = new QVBoxLayout;
        box->setSpacing(14);
        auto *heading = new QVBoxLayout;
        heading->setSpacing(3);
        heading->addWidget(new CWLabel(title, 14, QFont::DemiBold, Name::ink, m_form));
        heading->addWidget(new CWLabel(detail, 11, QFont::Normal, Name::muted, m_form));
        box->addLayout(heading);
        form->addLayout(box);
        return box;
    };
    const auto addField = [this](QVBoxLayout *box, Field which, const QString &label, const QString &placeholder) {
        auto *group = new QVBoxLayout;
        group->setSpacing(6);
        group->addWidget(new CWLabel(label, 13, QFont::Medium, Name::muted, m_form));
        auto *field = new CWField(placeholder, false, 34, m_form);
        // Fields keep their full height when the scrolled column is shorter than the sheet.
        field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        field->setObjectName(QString::fromLatin1(fieldName(which)));
        connect(field, &CWField::textChanged, this, [this, which](const QString &text) {
            member(m_profile, which) = storedText(text);
            if (which == Field::displayName)
                m_identityName->setText(profileDisplayName(m_profile));
        });
        group->addWidget(field);
        box->addLayout(group);
        m_fields.append(field);
    };
    {
        QVBoxLayout *box = section(tr("Public identity"), tr("Shown to guests during and after the event."));
        addField(box, Field::displayName, tr("Display name"), tr("DJ Quillon"));
        addField(box, Field::instagram, tr("Instagram"), tr("djquillon"));
        addField(box, Field::website, tr("Website"), QStringLiteral("https://djquillon.example"));
    }
    {
        QVBoxLayout *box = section(tr("Tips"), tr("Payments open directly in your payment app."));
        addField(box, Field::tipLink, tr("Payment link"), QStringLiteral("https://pay.example/u/your-name"));
        addField(box, Field::tipHandle, tr("Tip handle"), tr("@your-handle"));
        auto *tipPrompt = new CWSwitch(tr("Offer the tip link after a song request"), m_form);
        tipPrompt->setObjectName(QStringLiteral("tipPrompt"));
        connect(tipPrompt, &QAbstractButton::toggled, this, [this](bool on) { m_profile.tipPrompt = on; });
        box->addWidget(tipPrompt, 0, Qt::AlignLeft);
        m_tipPrompt = tipPrompt;
    }
    {
        QVBoxLayout *box = section(tr("Reviews"), tr("Add up to six places where guests can leave a review."));
        m_reviewLinks = new ReviewLinksEditor(m_profile.reviewLinks, false, kMaxReviewLinks, m_form);
        connect(m_reviewLinks, &ReviewLinksEditor::linksChanged, this,
                [this](const QList<ReviewLink> &links) { m_profile.reviewLinks = links; });
        box->addWidget(m_reviewLinks);
    }
    column->addWidget(m_form);

    // Error box.
    {
        m_errorBox = new CWPanel(8, Name::marigoldWash, content);
        m_errorBox->setHairlineInset(true);
        m_errorBox->setObjectName(QStringLiteral("errorBox"));
        auto *row = new QHBoxLayout(m_errorBox);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(8);
        row->addWidget(new CWSymbol(QStringLiteral("exclamationmark.triangle"), 12, Name::marigold, m_errorBox), 0,
                       Qt::AlignTop);
        m_errorText = new CWLabel({}, 11, QFont::Medium, Name::marigold, m_errorBox);
        m_errorText->setObjectName(QStringLiteral("errorMessage"));
        m_errorText->setWordWrap(true);
        row->addWidget(m_errorText, 1, Qt::AlignTop);
        m_tryAgain = new CWButton(ButtonStyle::secondary, tr("Try again"), m_errorBox);
        m_tryAgain->setObjectName(QStringLiteral("tryAgain"));
        connect(m_tryAgain, &QAbstractButton::clicked, this, [this] { load(); });
        row->addWidget(m_tryAgain, 0, Qt::AlignTop);
        // A known width lets the wrapped message claim its full height in the scrolled column.
        m_errorText->setFixedWidth(kWidth - 2 * 32 - 2 * 12 - 12 - 2 * 8 - m_tryAgain->sizeHint().width() - 20);
        m_errorBox->setVisible(false);
        column->addWidget(m_errorBox);
    }
    column->addStretch();
    scroll->setWidget(content);
    m_body->addWidget(scroll);
    root->addWidget(m_body, 1);
    root->addWidget(new CWDivider(this));

    // Footer.
    {
        auto *footer = new QWidget(this);
        footer->setFixedHeight(58);
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(32, 0, 32, 0);
        auto *logout = new CWLinkButton(tr("Log out"), CWFont::font(13, QFont::Medium), Name::destructive, 0, footer);
        logout->setCentred(true);
        logout->setFixedSize(logout->fontMetrics().horizontalAdvance(logout->text()) + 4, 32);
        logout->setObjectName(QStringLiteral("logOut"));
        connect(logout, &QAbstractButton::clicked, this, &ProfileView::logOut);
        row->addWidget(logout);
        row->addStretch();
        auto *cancel = new CWButton(ButtonStyle::secondary, tr("Cancel"), footer);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        connect(cancel, &QAbstractButton::clicked, this, &ProfileView::cancel);
        row->addWidget(cancel);
        m_saveButton = new CWButton(ButtonStyle::primary, tr("Save profile"), footer);
        m_saveButton->setObjectName(QStringLiteral("saveButton"));
        // Wide enough for either title, so "Saving" never leaves it cut short.
        m_saveButton->setMinimumWidth(m_saveButton->sizeHint().width());
        m_saveButton->setToolTip(tr("Ctrl+S"));
        connect(m_saveButton, &QAbstractButton::clicked, this, &ProfileView::save);
        row->addWidget(m_saveButton);
        root->addWidget(footer);
    }
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (m_saveButton->isEnabled())
            save();
    });

    updateState();
}

ProfileView::~ProfileView() = default;

QString ProfileView::profileDisplayName(const ProfilePayload &profile)
{
    const QString trimmed = profile.displayName.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? tr("DJ account") : trimmed;
}

std::optional<QString> ProfileView::storedText(const QString &typed)
{
    if (typed.isEmpty())
        return std::nullopt;
    return typed;
}

CWField *ProfileView::field(Field which) const
{
    return m_fields.value(int(which));
}

QAbstractButton *ProfileView::tipPromptSwitch() const
{
    return m_tipPrompt;
}

QAbstractButton *ProfileView::tryAgainButton() const
{
    return m_tryAgain;
}

QString ProfileView::savedText() const
{
    return m_savedLabel->text();
}

QString ProfileView::identityName() const
{
    return m_identityName->text();
}

void ProfileView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    load();
}

QCoro::Task<> ProfileView::load()
{
    m_loadStarted = true;
    if (m_isLoading || m_hasLoaded)
        return []() -> QCoro::Task<> { co_return; }();
    m_isLoading = true;
    updateState();
    return loadTask(m_baseURL);
}

QCoro::Task<> ProfileView::loadTask(QUrl baseURL)
{
    QPointer<ProfileView> self(this);
    const AccountClient client(std::move(baseURL));
    ServiceResult<ProfilePayload> result = co_await client.fetchProfile();
    if (!self)
        co_return;
    m_isLoading = false;
    if (result) {
        m_profile = std::move(result).value();
        m_hasLoaded = true;
        setError(std::nullopt);
        fillForm();
    } else {
        setError(result.errorDescription());
    }
    updateState();
    Q_EMIT loadFinished();
}

void ProfileView::save()
{
    if (m_isSaving || m_isLoading || !m_hasLoaded)
        return;
    m_isSaving = true;
    setError(std::nullopt);
    updateState();
    saveTask(m_baseURL, m_profile, m_onDisplayNameSaved);
}

QCoro::Task<> ProfileView::saveTask(QUrl baseURL, ProfilePayload profile,
                                    std::function<void(const QString &)> onNameSaved)
{
    QPointer<ProfileView> self(this);
    const AccountClient client(std::move(baseURL));
    const ServiceBodyResult result = co_await client.saveProfile(profile);
    // The name the service now holds is the one to show, whether or not the sheet is still up.
    if (result && onNameSaved)
        onNameSaved(profile.displayName.value_or(QString()));
    if (!self)
        co_return;
    m_isSaving = false;
    if (result)
        m_savedAt = QDateTime::currentDateTime();
    else
        setError(result.errorDescription());
    updateState();
    Q_EMIT saveFinished();
}

void ProfileView::cancel()
{
    closeAvatarEditor();
    reject();
}

void ProfileView::logOut()
{
    closeAvatarEditor();
    // Closed first: signing out replaces the screen the sheet belongs to.
    const std::function<void()> onLogout = m_onLogout;
    reject();
    if (onLogout)
        onLogout();
}

void ProfileView::showAvatarEditor()
{
    if (m_avatarDialog) {
        m_avatarDialog->raise();
        return;
    }
    auto *dialog = new QDialog(this, Qt::Dialog);
    dialog->setWindowTitle(tr("Profile picture"));
    WindowPlacement::makeSheet(dialog);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto *editor = new ProfileAvatarEditorView(
        m_accountKey, m_currentAvatarSeed, m_currentAvatarPhotoFilename, [this] { closeAvatarEditor(); },
        [this](const AvatarPreference &preference) {
            m_currentAvatarSeed = preference.seed;
            m_currentAvatarPhotoFilename = preference.photoFilename;
            m_avatar->setSeed(m_currentAvatarSeed);
            m_avatar->setPhotoFilename(m_currentAvatarPhotoFilename);
            if (m_onAvatarChanged)
                m_onAvatarChanged(preference);
            closeAvatarEditor();
        },
        dialog);
    layout->addWidget(editor);
    // Closing the window counts as cancelling.
    connect(dialog, &QDialog::rejected, this, &ProfileView::closeAvatarEditor);
    m_avatarDialog = dialog;
    m_avatarEditor = editor;
    dialog->show();
}

void ProfileView::closeAvatarEditor()
{
    if (!m_avatarDialog)
        return;
    QDialog *dialog = m_avatarDialog;
    m_avatarDialog = nullptr;
    m_avatarEditor = nullptr;
    dialog->hide();
    // Deleted later: the editor may be inside its own callback.
    dialog->deleteLater();
}

void ProfileView::fillForm()
{
    for (Field which : {Field::displayName, Field::instagram, Field::website, Field::tipLink, Field::tipHandle})
        setField(which, member(m_profile, which));
    m_tipPrompt->setChecked(m_profile.tipPrompt);
    m_reviewLinks->setLinks(m_profile.reviewLinks);
    m_identityName->setText(profileDisplayName(m_profile));
}

void ProfileView::setField(Field which, const std::optional<QString> &text)
{
    // Filling shows the stored text; the field's own change handler keeps it as stored.
    const std::optional<QString> stored = text;
    field(which)->setText(stored.value_or(QString()));
    member(m_profile, which) = stored;
}

void ProfileView::setError(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    m_errorText->setText(m_errorMessage.value_or(QString()));
    m_errorBox->setVisible(m_errorMessage.has_value());
}

void ProfileView::updateState()
{
    m_body->setCurrentIndex(m_isLoading ? 0 : 1);
    m_form->setEnabled(m_hasLoaded);
    // "Try again" only where a load failed; a failed save is retried with "Save profile".
    m_tryAgain->setVisible(!m_hasLoaded && !m_isLoading);
    m_saveButton->setText(m_isSaving ? tr("Saving") : tr("Save profile"));
    m_saveButton->setEnabled(!m_isSaving && !m_isLoading && m_hasLoaded);
    if (m_savedAt) {
        const QString time = QLocale().toString(m_savedAt->time(), QLocale::ShortFormat);
        m_savedLabel->setText(tr("Saved ") + time);
        m_savedRow->setVisible(true);
    } else {
        m_savedLabel->clear();
        m_savedRow->setVisible(false);
    }
}

#include "Profile/ProfileAvatarEditorView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDismissButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWHeader.h"
#include "DesignSystem/Components/CWLabel.h"
#include "Profile/AccountAvatarView.h"
#include "Profile/AvatarPhotoRowButton.h"
#include "Profile/AvatarPortraitCell.h"
#include "Profile/AvatarPreferenceStore.h"
#include "Profile/HumanAvatarCatalog.h"
#include "Profile/HumanAvatarView.h"

namespace {

constexpr QSize kSheetSize(560, 660);
constexpr int kFooterHeight = 62;
constexpr int kPadding = 32;
constexpr int kGridColumns = 4;

QString editionTitle(AvatarEdition edition)
{
    return edition == AvatarEdition::dj ? QStringLiteral("DJ editions") : QStringLiteral("Original portraits");
}

} // namespace

ProfileAvatarEditorView::ProfileAvatarEditorView(const QString &accountKey, const QString &initialSeed,
                                                 const std::optional<QString> &initialPhotoFilename,
                                                 std::function<void()> onCancel,
                                                 std::function<void(const AvatarPreference &)> onSave, QWidget *parent)
    : CWThemed(parent)
    , m_accountKey(accountKey)
    , m_onCancel(std::move(onCancel))
    , m_onSave(std::move(onSave))
    , m_choice(new AvatarChoice({initialSeed, initialPhotoFilename}, this))
{
    setFixedSize(kSheetSize);
    connect(m_choice, &AvatarChoice::changed, this, &ProfileAvatarEditorView::refresh);
    connect(m_choice, &AvatarChoice::photoImportFinished, this, &ProfileAvatarEditorView::photoImportFinished);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new CWHeader(CWHeader::Style::band, tr("Profile picture"),
                                tr("Choose a human portrait or upload your photo."), this);
    auto *dismiss = new CWDismissButton(header);
    connect(dismiss, &QAbstractButton::clicked, this, &ProfileAvatarEditorView::cancel);
    header->addTrailing(dismiss);
    layout->addWidget(header);
    layout->addWidget(new CWDivider(this));

    auto *content = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    contentLayout->setSpacing(18);

    auto *choiceRow = new QHBoxLayout;
    choiceRow->setSpacing(16);
    choiceRow->setContentsMargins(0, 0, 0, 6);
    m_currentAvatar = new AccountAvatarView(initialSeed, initialPhotoFilename, 80, false, content);
    choiceRow->addWidget(m_currentAvatar, 0, Qt::AlignVCenter);
    auto *choiceText = new QVBoxLayout;
    choiceText->setSpacing(6);
    choiceText->addStretch();
    choiceText->addWidget(
        new CWLabel(tr("Your profile picture"), CWFont::font(14, QFont::DemiBold), CWColor::Name::ink, content));
    m_currentCaption = new CWLabel(QString(), CWFont::font(13), CWColor::Name::muted, content);
    choiceText->addWidget(m_currentCaption);
    choiceText->addStretch();
    choiceRow->addLayout(choiceText);
    choiceRow->addStretch();
    auto *qrColumn = new QVBoxLayout;
    qrColumn->setSpacing(6);
    m_qrPreview = new HumanAvatarView(initialSeed, 64, false, AvatarEdition::dj, content);
    qrColumn->addWidget(m_qrPreview, 0, Qt::AlignHCenter);
    qrColumn->addWidget(new CWLabel(tr("On your QR cards"), CWFont::font(11), CWColor::Name::muted, content), 0,
                        Qt::AlignHCenter);
    choiceRow->addLayout(qrColumn);
    contentLayout->addLayout(choiceRow);

    m_scrollArea = new QScrollArea(content);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    auto *grids = new QWidget;
    grids->setObjectName(QStringLiteral("portraitGrids"));
    auto *gridsLayout = new QVBoxLayout(grids);
    gridsLayout->setContentsMargins(4, 4, 4, 4);
    gridsLayout->setSpacing(18);
    for (AvatarEdition edition : AvatarEditions::allCases) {
        auto *section = new QVBoxLayout;
        section->setSpacing(14);
        auto *heading = new QHBoxLayout;
        heading->addWidget(
            new CWLabel(editionTitle(edition), CWFont::font(13, QFont::DemiBold), CWColor::Name::muted, grids));
        heading->addStretch();
        heading->addWidget(new CWLabel(tr("%1 portraits").arg(HumanAvatarCatalog::kPortraitCount), CWFont::font(11),
                                       CWColor::Name::muted, grids));
        section->addLayout(heading);
        if (edition == AvatarEdition::dj) {
            section->addWidget(new CWLabel(tr("Matching headphone editions appear automatically on your QR cards."),
                                           CWFont::font(11), CWColor::Name::faint, grids));
        }
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(18);
        for (int index = 0; index < HumanAvatarCatalog::kPortraitCount; ++index) {
            const QString seed = HumanAvatarCatalog::seed(m_accountKey, index, edition);
            auto *cell = new AvatarPortraitCell(seed, grids);
            connect(cell, &QAbstractButton::clicked, this, [this, seed] { m_choice->pickPortrait(seed); });
            grid->addWidget(cell, index / kGridColumns, index % kGridColumns);
            m_cells.append(cell);
        }
        for (int column = 0; column < kGridColumns; ++column)
            grid->setColumnStretch(column, 1);
        section->addLayout(grid);
        gridsLayout->addLayout(section);
    }
    m_photoRow = new AvatarPhotoRowButton(grids);
    connect(m_photoRow, &QAbstractButton::clicked, m_choice, &AvatarChoice::choosePhoto);
    gridsLayout->addWidget(m_photoRow);
    m_errorLabel = new CWLabel(QString(), CWFont::font(11), CWColor::Name::marigold, grids);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    gridsLayout->addWidget(m_errorLabel);
    auto *note =
        new CWLabel(tr("These illustrated portraits work offline. Your uploaded photo stays on this computer."),
                    CWFont::font(11), CWColor::Name::faint, grids);
    note->setWordWrap(true);
    gridsLayout->addWidget(note);
    gridsLayout->addStretch();
    m_scrollArea->setWidget(grids);
    contentLayout->addWidget(m_scrollArea, 1);
    layout->addWidget(content, 1);
    layout->addWidget(new CWDivider(this));

    auto *footer = new QWidget(this);
    footer->setFixedHeight(kFooterHeight);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(kPadding, 0, kPadding, 0);
    footerLayout->addStretch();
    auto *cancelButton = new CWButton(ButtonStyle::secondary, tr("Cancel"), footer);
    connect(cancelButton, &QAbstractButton::clicked, this, &ProfileAvatarEditorView::cancel);
    auto *saveButton = new CWButton(ButtonStyle::primary, tr("Save picture"), footer);
    connect(saveButton, &QAbstractButton::clicked, this, &ProfileAvatarEditorView::save);
    footerLayout->addWidget(cancelButton);
    footerLayout->addWidget(saveButton);
    layout->addWidget(footer);

    setBaseColor(CWColor::Name::base);
    applyColors();
    refresh();
}

ProfileAvatarEditorView::~ProfileAvatarEditorView() = default;

bool ProfileAvatarEditorView::isCellSelected(const QString &cellSeed, const QString &selectedSeed,
                                             const std::optional<QString> &photoFilename)
{
    return !photoFilename && HumanAvatarCatalog::index(cellSeed) == HumanAvatarCatalog::index(selectedSeed)
           && HumanAvatarCatalog::isDJEditionSeed(cellSeed) == HumanAvatarCatalog::isDJEditionSeed(selectedSeed);
}

QString ProfileAvatarEditorView::choiceCaption() const
{
    if (m_choice->photoFilename())
        return QStringLiteral("Your uploaded photo");
    return HumanAvatarCatalog::names().value(HumanAvatarCatalog::index(m_choice->seed()));
}

void ProfileAvatarEditorView::save()
{
    const AvatarPreference preference = m_choice->preference();
    AvatarPreferenceStore::save(preference, m_accountKey);
    if (m_onSave)
        m_onSave(preference);
}

void ProfileAvatarEditorView::cancel()
{
    if (m_onCancel)
        m_onCancel();
}

QWidget *ProfileAvatarEditorView::gridContent() const
{
    return m_scrollArea->widget();
}

void ProfileAvatarEditorView::refresh()
{
    const QString &seed = m_choice->seed();
    const std::optional<QString> &photoFilename = m_choice->photoFilename();
    m_currentAvatar->setSeed(seed);
    m_currentAvatar->setPhotoFilename(photoFilename);
    m_currentCaption->setText(choiceCaption());
    m_qrPreview->setSeed(seed);
    for (AvatarPortraitCell *cell : std::as_const(m_cells))
        cell->setChecked(isCellSelected(cell->seed(), seed, photoFilename));
    m_photoRow->setChoice(seed, photoFilename);
    const std::optional<QString> &errorMessage = m_choice->errorMessage();
    m_errorLabel->setText(errorMessage.value_or(QString()));
    m_errorLabel->setVisible(errorMessage.has_value());
}

void ProfileAvatarEditorView::applyColors()
{
    QPalette scrollPalette = m_scrollArea->palette();
    scrollPalette.setColor(QPalette::Window, CWColor::of(CWColor::Name::base, this));
    m_scrollArea->setPalette(scrollPalette);
    m_scrollArea->viewport()->setPalette(scrollPalette);
    m_scrollArea->widget()->setPalette(scrollPalette);
}

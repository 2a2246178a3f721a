#include "Home/NewSessionView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "DesignSystem/ButtonStyles.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDismissButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWField.h"
#include "DesignSystem/Components/CWHeader.h"
#include "DesignSystem/Components/CWLabel.h"
#include "DesignSystem/Components/CWSheet.h"
#include "DesignSystem/Components/CWSymbol.h"
#include "Home/NewSessionPreviewStage.h"
#include "Home/PlacementChoiceRow.h"
#include "Networking/AccountClient.h"
#include "Models/DisplayText.h"
#include "Networking/CratewiseEndpoints.h"
#include "TableCards/TableCardView.h"

namespace {

using CWColor::Name;

const QString kSampleCode = QStringLiteral("CW-2048");
const QString kSampleTable = QStringLiteral("8");

} // namespace

NewSessionView::NewSessionView(QUrl baseURL, QString avatarSeed,
                               std::function<void(const CreateSessionResult &)> onCreated, QWidget *parent)
    : QDialog(parent)
    , m_baseURL(std::move(baseURL))
    , m_avatarSeed(std::move(avatarSeed))
    , m_onCreated(std::move(onCreated))
{
    QVBoxLayout *root = CWSheet::setUp(this, tr("New event"), QSize(kWidth, kHeight));

    // Header.
    {
        auto *header = new CWHeader(CWHeader::Style::sheet, tr("New event"),
                                    tr("Create the guest code and open a live console."), this);
        auto *dismiss = new CWDismissButton(header);
        connect(dismiss, &QAbstractButton::clicked, this, &QDialog::reject);
        header->addTrailing(dismiss, Qt::AlignTop);
        root->addWidget(header);
    }
    root->addWidget(new CWDivider(this));

    // Body.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    auto *columns = new QHBoxLayout(body);
    columns->setContentsMargins(32, 32, 32, 32);
    columns->setSpacing(38);

    auto *left = new QVBoxLayout;
    left->setSpacing(28);
    {
        auto *nameGroup = new QVBoxLayout;
        nameGroup->setSpacing(7);
        nameGroup->addWidget(new CWLabel(tr("Event name"), 13, QFont::DemiBold, Name::ink, body));
        m_name = new CWField(tr("Spring Gala, Riverside Ballroom"), false, 34, body);
        m_name->setObjectName(QStringLiteral("eventNameField"));
        nameGroup->addWidget(m_name);
        QLabel *note = new CWLabel(tr("This appears on the guest page and printed table cards."), 11, QFont::Normal,
                                   Name::faint, body);
        note->setWordWrap(true);
        nameGroup->addWidget(note);
        left->addLayout(nameGroup);
    }
    {
        auto *placement = new QVBoxLayout;
        placement->setSpacing(9);
        placement->addWidget(new CWLabel(tr("Guest code placement"), 13, QFont::DemiBold, Name::ink, body));
        m_perTableRow =
            new PlacementChoiceRow(tr("One card per table"), tr("See which part of the room each request came from."),
                                   QStringLiteral("rectangle.grid.2x2"), body);
        m_perTableRow->setObjectName(QStringLiteral("perTableRow"));
        m_singleRow = new PlacementChoiceRow(tr("One code at the booth"),
                                             tr("Fast setup when table-level context is not needed."),
                                             QStringLiteral("qrcode"), body);
        m_singleRow->setObjectName(QStringLiteral("singleRow"));
        placement->addWidget(m_perTableRow);
        placement->addWidget(m_singleRow);
        connect(m_perTableRow, &QAbstractButton::clicked, this, [this] { setQrMode(QrMode::perTable); });
        connect(m_singleRow, &QAbstractButton::clicked, this, [this] { setQrMode(QrMode::single); });
        left->addLayout(placement);
    }
    left->addStretch();
    columns->addLayout(left, 1);

    auto *rightWidget = new QWidget(body);
    rightWidget->setFixedWidth(286);
    auto *right = new QVBoxLayout(rightWidget);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(10);
    {
        auto *headerRow = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new CWLabel(tr("Printed card preview"), 13, QFont::DemiBold, Name::ink, rightWidget));
        texts->addWidget(
            new CWLabel(tr("The QR below is a scannable sample"), 11, QFont::Normal, Name::faint, rightWidget));
        headerRow->addLayout(texts);
        headerRow->addStretch();
        m_previewSymbol = new QLabel(rightWidget);
        m_previewSymbol->setObjectName(QStringLiteral("previewSymbol"));
        headerRow->addWidget(m_previewSymbol);
        right->addLayout(headerRow);

        m_stage = new NewSessionPreviewStage(rightWidget);
        m_stage->setMinimumHeight(306);
        m_stageLayout = new QVBoxLayout(m_stage);
        m_stageLayout->setContentsMargins(14, 14, 14, 14);
        right->addWidget(m_stage);
        right->addStretch();
    }
    columns->addWidget(rightWidget, 0, Qt::AlignTop);
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    // Error row.
    m_errorRow = new QWidget(this);
    {
        auto *row = new QHBoxLayout(m_errorRow);
        row->setContentsMargins(32, 0, 32, 12);
        row->setSpacing(8);
        auto *warning = new CWSymbol(QStringLiteral("exclamationmark.triangle"), 12, Name::marigold, m_errorRow);
        // As wide as the sheet's other symbols.
        warning->setFixedWidth(24);
        row->addWidget(warning);
        m_errorText = new CWLabel({}, 11, QFont::Medium, Name::marigold, m_errorRow);
        m_errorText->setObjectName(QStringLiteral("errorMessage"));
        row->addWidget(m_errorText, 1);
    }
    m_errorRow->setVisible(false);
    root->addWidget(m_errorRow);
    root->addWidget(new CWDivider(this));

    // Footer.
    {
        auto *footer = new QWidget(this);
        footer->setFixedHeight(58);
        auto *row = new QHBoxLayout(footer);
        row->setContentsMargins(32, 0, 32, 0);
        row->addWidget(
            new CWLabel(tr("A session closes automatically after 18 hours."), 11, QFont::Normal, Name::faint, footer));
        row->addStretch();
        auto *cancel = new CWButton(ButtonStyle::secondary, tr("Cancel"), footer);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
        row->addWidget(cancel);
        m_createButton = new CWButton(ButtonStyle::primary, tr("Create event"), footer);
        m_createButton->setObjectName(QStringLiteral("createButton"));
        m_createButton->setToolTip(tr("Ctrl+Return"));
        connect(m_createButton, &QAbstractButton::clicked, this, &NewSessionView::create);
        row->addWidget(m_createButton);
        root->addWidget(footer);
    }
    for (const QKeySequence &keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_createButton->isEnabled())
                create();
        });
    }

    connect(m_name, &CWField::textChanged, this, [this] {
        updateCreateButton();
        if (m_card)
            m_card->setEventName(previewName());
    });
    connect(m_name, &CWField::returnPressed, this, &NewSessionView::create);

    // Typing goes to the name as soon as the sheet opens.
    m_name->setFocus();
    m_perTableRow->setChecked(true);
    updatePreview();
    updateCreateButton();
}

NewSessionView::~NewSessionView() = default;

QString NewSessionView::eventName() const
{
    return m_name->text();
}

void NewSessionView::setEventName(const QString &name)
{
    m_name->setText(name);
}

void NewSessionView::setReducedMotion(bool reduced)
{
    m_reducedMotion = reduced;
    m_perTableRow->setAnimated(!reduced);
    m_singleRow->setAnimated(!reduced);
    if (reduced)
        m_stage->finishSwap();
}

bool NewSessionView::isAnimatingPlacement() const
{
    return m_stage->isAnimating() || m_perTableRow->isAnimating() || m_singleRow->isAnimating();
}

void NewSessionView::setQrMode(QrMode mode)
{
    m_perTableRow->setChecked(mode == QrMode::perTable);
    m_singleRow->setChecked(mode == QrMode::single);
    if (mode == m_qrMode)
        return;
    m_qrMode = mode;
    updatePreview();
}

QString NewSessionView::previewName() const
{
    const QString trimmed = eventName().trimmed();
    return trimmed.isEmpty() ? tr("Your event") : trimmed;
}

QString NewSessionView::previewCardLabel() const
{
    return m_qrMode == QrMode::perTable ? QStringLiteral("Table ") + kSampleTable : TableCardView::kBoothLabel;
}

QUrl NewSessionView::previewURL() const
{
    QUrl url = CratewiseEndpoints::builtInWebOrigin();
    QString path = QStringLiteral("/j/") + kSampleCode;
    if (m_qrMode == QrMode::perTable)
        path += QLatin1Char('/') + kSampleTable;
    url.setPath(path);
    return url;
}

void NewSessionView::updatePreview()
{
    m_previewSymbol->setPixmap(
        CWIcon::pixmap(m_qrMode == QrMode::perTable ? QStringLiteral("sparkles") : QStringLiteral("waveform"), 13,
                       CWColor::of(Name::marigold, this), devicePixelRatioF()));
    // A new placement is a new card; the stage draws its shadow.
    const bool animated = m_card && !m_reducedMotion;
    auto *card = new TableCardView(previewName(), previewCardLabel(), previewURL(), m_avatarSeed, m_stage);
    card->setObjectName(QStringLiteral("previewCard"));
    m_stageLayout->addWidget(card, 0, Qt::AlignCenter);
    m_stage->setCard(card, animated);
    delete m_card;
    m_card = card;
}

void NewSessionView::updateCreateButton()
{
    m_createButton->setText(m_isCreating ? tr("Creating") : tr("Create event"));
    m_createButton->setEnabled(!m_isCreating && !DisplayText::trimmedSpacesAndTabs(eventName()).isEmpty());
}

void NewSessionView::setError(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    m_errorText->setText(m_errorMessage.value_or(QString()));
    m_errorRow->setVisible(m_errorMessage.has_value());
}

void NewSessionView::create()
{
    if (m_isCreating)
        return;
    const QString name = eventName().trimmed();
    if (name.isEmpty())
        return;
    m_isCreating = true;
    setError(std::nullopt);
    updateCreateButton();
    createTask(m_baseURL, name, m_qrMode);
}

QCoro::Task<> NewSessionView::createTask(QUrl baseURL, QString name, QrMode mode)
{
    QPointer<NewSessionView> self(this);
    // The event exists once the service says so, even when the sheet was closed
    // meanwhile: the presenter still hears of it.
    const std::function<void(const CreateSessionResult &)> onCreated = m_onCreated;
    const AccountClient client(std::move(baseURL));
    ServiceResult<CreateSessionResult> result = co_await client.createSession(name, mode);
    if (result) {
        if (onCreated)
            onCreated(result.value());
    } else if (self) {
        setError(result.errorDescription());
    }
    if (!self)
        co_return;
    m_isCreating = false;
    updateCreateButton();
}

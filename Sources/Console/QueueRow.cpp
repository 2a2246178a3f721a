#include "Console/QueueRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "Console/ConsoleQueueModel.h"
#include "Console/MixerFileDragSource.h"
#include "Console/QueueRowControls.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Motion.h"
#include "DesignSystem/PlainText.h"
#include "DesignSystem/Components/CWArtwork.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "DesignSystem/Components/CWIconButton.h"
#include "DesignSystem/Components/CWSymbol.h"
#include "Models/DisplayText.h"

namespace {

QLabel *plainLabel(QWidget *parent, qreal size, QFont::Weight weight)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(CWFont::font(size, weight));
    return label;
}

// A one-line label for a guest's text, cut to its box.
CWElidedLabel *guestLabel(QWidget *parent, const QString &name, qreal size, QFont::Weight weight)
{
    auto *label = new CWElidedLabel(1, parent);
    label->setObjectName(name);
    label->setFont(CWFont::font(size, weight));
    return label;
}

// Lays `surface` over `control` and keeps it there.
void coverWith(QWidget *control, QWidget *surface)
{
    surface->setParent(control);
    surface->setGeometry(control->rect());
    surface->raise();
}

} // namespace

QueueRow::QueueRow(QueueRowHost *host, QWidget *parent)
    : QWidget(parent)
    , m_host(host)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    m_selectAnimation = highlightAnimation(&m_selectAmount);
    m_hoverAnimation = highlightAnimation(&m_hoverAmount);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(12);
    m_artwork = new CWArtwork(std::nullopt, 46, 6, this);
    row->addWidget(m_artwork);

    // The texts draw in the Text role the row list's viewport hands down.
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(7);
    m_title = guestLabel(this, QStringLiteral("title"), 14, QFont::DemiBold);
    m_pin = new CWSymbol(QStringLiteral("pin.fill"), 9, CWColor::Name::faint, this);
    m_wave = new CWSymbol(QStringLiteral("waveform"), 11, CWColor::Name::marigold, this);
    m_wave->setObjectName(QStringLiteral("nowPlaying"));
    // The marks follow the title's text; the title only gives up width once the line is full.
    titleLine->addWidget(m_title);
    titleLine->addWidget(m_pin);
    titleLine->addWidget(m_wave);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    m_artist = guestLabel(this, QStringLiteral("artist"), 13, QFont::Normal);
    texts->addWidget(m_artist);
    auto *detail = new QHBoxLayout;
    detail->setSpacing(8);
    m_count = plainLabel(this, 11, QFont::Medium);
    m_count->setFont(CWFont::withMonospacedDigits(m_count->font()));
    m_tables = guestLabel(this, QStringLiteral("tables"), 11, QFont::Medium);
    m_tables->setFont(CWFont::withMonospacedDigits(m_tables->font()));
    detail->addWidget(m_count);
    detail->addWidget(m_tables, 1);
    texts->addLayout(detail);
    row->addLayout(texts, 1);
    row->addSpacing(10);

    m_preview = CWIconButton::make(QStringLiteral("headphones"),
                                   {.toolTip = QStringLiteral("Preview with the local audio engine")}, this);
    // Named with its track's title as it is bound.
    m_mark = CWIconButton::make(QStringLiteral("checkmark"), {.toolTip = QStringLiteral("Mark played")}, this);
    row->addWidget(m_preview);
    row->addWidget(m_mark);

    m_marking = new QueueRowSpinner(QStringLiteral("Marking request played"), this);
    m_saving = new QueueRowSpinner(QStringLiteral("Saving to Downloads"), this);
    m_progress = new DownloadProgressControl(this);
    m_progress->setFont(CWFont::withMonospacedDigits(CWFont::font(11, QFont::DemiBold)));
    m_retry = new CWButton(ButtonStyle::secondary, QStringLiteral("Retry"), QStringLiteral("arrow.clockwise"), this);
    m_chip = new DownloadsChip(this);
    m_save = new CWButton(ButtonStyle::secondary, QStringLiteral("Save to Downloads"),
                          QStringLiteral("arrow.down.to.line"), this);
    m_chipDrag = new MixerFileDragSource(
        {},
        QStringLiteral("Saved in your Downloads folder. Click to show it in its folder, or drag it into your DJ "
                       "software."),
        {}, {}, m_chip);
    coverWith(m_chip, m_chipDrag);
    m_saveDrag = new MixerFileDragSource({}, {}, {}, {}, m_save);
    for (QWidget *control :
         {static_cast<QWidget *>(m_marking), static_cast<QWidget *>(m_saving), static_cast<QWidget *>(m_progress),
          static_cast<QWidget *>(m_retry), static_cast<QWidget *>(m_chip), static_cast<QWidget *>(m_save)}) {
        row->addWidget(control);
        control->hide();
    }

    connect(m_preview, &QAbstractButton::clicked, this, [this] { m_host->preview(m_card); });
    connect(m_mark, &QAbstractButton::clicked, this, [this] { m_host->markPlayed(m_card); });
    connect(m_retry, &QAbstractButton::clicked, this, [this] { m_host->retry(m_card); });
    connect(m_save, &QAbstractButton::clicked, this, [this] { m_host->reveal(m_card); });
    // The actions go through the queue by track key: the row may be re-bound
    // to another card while a drag runs.
    const auto reveal = [this] {
        const QString key = m_card.trackKey;
        if (const int row = m_host->model()->rowOf(key); row >= 0)
            m_host->reveal(m_host->model()->card(row));
    };
    m_chipDrag->setOnClick(reveal);
    m_chip->onActivate = reveal;
    m_saveDrag->setOnClick(reveal);
    // Looked at as a drag starts: since the row was bound, another song's
    // copy may have taken the name of the one it shows.
    const auto currentFile = [this] {
        const int row = m_host->model()->rowOf(m_card.trackKey);
        return row >= 0 ? m_host->audioControl(m_host->model()->card(row)).dragPath : QString();
    };
    m_chipDrag->setFileProvider(currentFile);
    m_saveDrag->setFileProvider(currentFile);
}

void QueueRow::bind(const QueueCard &card, const QueueRowHost::RowState &state)
{
    const bool sameCard = card == m_card;
    // A row taken over by another track shows its highlight at once.
    const bool sameTrack = card.trackKey == m_card.trackKey;
    m_card = card;
    m_selected = state.selected;
    m_hovering = state.hovering;
    moveHighlight(m_selectAnimation, m_selectAmount, state.selected, sameTrack);
    moveHighlight(m_hoverAnimation, m_hoverAmount, state.hovering, sameTrack);
    if (!sameCard) {
        m_artwork->setUrlString(card.artworkUrl);
        m_title->setFullText(card.title);
        m_artist->setFullText(card.artist);
        m_count->setText(QString::number(card.requests)
                         + (card.requests == 1 ? QStringLiteral(" request") : QStringLiteral(" requests")));
        m_tables->setFullText(DisplayText::isolatedList(card.tables, QStringLiteral(", ")));
        m_tables->setVisible(!card.tables.isEmpty());
        m_pin->setVisible(card.pinned);
        m_mark->setAccessibleName(QStringLiteral("Mark ") + card.title + QStringLiteral(" played"));
    }
    m_wave->setVisible(state.playing);
    m_preview->setSymbol(state.playing ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("headphones"));
    m_preview->setVisible(state.hovering || state.selected);
    m_mark->setVisible(state.hovering || state.selected);
    m_mark->setEnabled(state.control.kind != QueueAudioControl::Kind::markingSpinner);
    showControl(state.control);
    update();
}

void QueueRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The selection covers the hover look; both fade in and out.
    const qreal hover = 0.72 * m_hoverAmount * (1 - m_selectAmount);
    if (hover > 0) {
        p.setBrush(CWColor::withOpacity(CWColor::of(CWColor::Name::raised, this), hover));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    if (m_selectAmount > 0) {
        p.setBrush(CWColor::withOpacity(CWColor::of(CWColor::Name::selected, this), m_selectAmount));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    if (m_selectAmount < 1) {
        p.setBrush(CWColor::withOpacity(CWColor::of(CWColor::Name::lineSoft, this), 1 - m_selectAmount));
        p.drawRect(QRectF(12, height() - 1, width() - 24, 1));
    }
}

void QueueRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_host->setSelectedTrack(m_card);
}

void QueueRow::enterEvent(QEnterEvent *)
{
    m_host->setHoveredKey(m_card.trackKey);
}

void QueueRow::leaveEvent(QEvent *)
{
    if (m_host->hoveredKey() == m_card.trackKey)
        m_host->setHoveredKey({});
}

QVariantAnimation *QueueRow::highlightAnimation(qreal *amount)
{
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(CWMotion::kRowHighlightMs);
    animation->setEasingCurve(CWMotion::standardCurve());
    connect(animation, &QVariantAnimation::valueChanged, this, [this, amount](const QVariant &value) {
        *amount = value.toReal();
        update();
    });
    return animation;
}

void QueueRow::moveHighlight(QVariantAnimation *animation, qreal &amount, bool on, bool smoothly)
{
    const qreal target = on ? 1 : 0;
    const bool running = animation->state() == QAbstractAnimation::Running;
    if (smoothly && running && animation->endValue().toReal() == target)
        return;
    animation->stop();
    if (!smoothly || amount == target) {
        amount = target;
        return;
    }
    animation->setStartValue(amount);
    animation->setEndValue(target);
    animation->start();
}

void QueueRow::showControl(const QueueAudioControl &control)
{
    using Kind = QueueAudioControl::Kind;
    m_marking->setVisible(control.kind == Kind::markingSpinner);
    m_saving->setVisible(control.kind == Kind::savingSpinner);
    m_progress->setVisible(control.kind == Kind::progress);
    m_retry->setVisible(control.kind == Kind::retry);
    m_chip->setVisible(control.kind == Kind::inDownloads);
    m_save->setVisible(control.kind == Kind::saveToDownloads);
    const QString key = m_card.trackKey;
    const auto accepted = [host = m_host, key] {
        if (const int row = host->model()->rowOf(key); row >= 0)
            host->markPlayed(host->model()->card(row));
    };
    switch (control.kind) {
    case Kind::progress:
        m_progress->setProgress(control.progress);
        break;
    case Kind::retry:
        m_retry->setToolTip(CWText::toolTip(control.message));
        break;
    case Kind::inDownloads:
        m_chipDrag->setFilePath(control.dragPath);
        m_chipDrag->setOnAccepted(accepted);
        m_chip->setAccessibleName(m_card.title + QStringLiteral(" is in Downloads"));
        m_chip->setAccessibleDescription(QStringLiteral("Shows the file in its folder"));
        break;
    case Kind::saveToDownloads:
        m_save->setToolTip(CWText::toolTip(control.message));
        m_saveDrag->setVisible(!control.dragPath.isEmpty());
        if (!control.dragPath.isEmpty()) {
            coverWith(m_save, m_saveDrag);
            m_saveDrag->setFilePath(control.dragPath);
            m_saveDrag->setHelp(control.message
                                + QStringLiteral(" You can still drag this track into your DJ software."));
            m_saveDrag->setOnAccepted(accepted);
        }
        break;
    default:
        break;
    }
}

void QueueRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_chipDrag->setGeometry(m_chip->rect());
    m_saveDrag->setGeometry(m_save->rect());
}

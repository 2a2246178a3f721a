#include "Console/QueueView.h"

#include <functional>

#include <QAccessibleWidget>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "Audio/AudioDownloadProgress.h"
#include "Audio/YouTubeAudioEngine.h"
#include "Console/ConsoleQueueModel.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleViewModel.h"
#include "Console/MixerFileDragSource.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Motion.h"
#include "DesignSystem/PlainText.h"
#include "DesignSystem/Components/CWArtwork.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "DesignSystem/Components/CWEmptyState.h"
#include "DesignSystem/Components/CWIconButton.h"
#include "DesignSystem/Components/CWLazyRowList.h"
#include "DesignSystem/Components/CWSectionTitle.h"
#include "Models/DisplayText.h"

namespace {

constexpr int kSidePadding = 14;
constexpr int kBottomPadding = 32;
constexpr int kControlHeight = 30;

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

void setColor(QLabel *label, CWColor::Name name)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, CWColor::of(name, label));
    label->setPalette(p);
}

// A small indeterminate spinner that turns only while shown.
class Spinner final : public QWidget {
public:
    explicit Spinner(const QString &accessibleName, QWidget *parent) : QWidget(parent), m_timer(this)
    {
        setFixedSize(112, kControlHeight);
        setAccessibleName(accessibleName);
        m_timer.setInterval(60);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring(QPointF(width() / 2.0 - 7, height() / 2.0 - 7), QSizeF(14, 14));
        p.setPen(QPen(CWColor::of(CWColor::Name::line, this), 2));
        p.drawEllipse(ring);
        p.setPen(QPen(CWColor::of(CWColor::Name::muted, this), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, -m_angle * 16, 90 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// The ring chip of a running preparation: the ring fills with the fraction, the
// text names the stage and the percent.
class DownloadProgressControl final : public QWidget {
public:
    explicit DownloadProgressControl(QWidget *parent) : QWidget(parent) { setFixedHeight(32); }

    void setProgress(double progress)
    {
        m_progress = progress;
        const AudioDownloadProgress p{progress};
        m_text = p.stage() + QStringLiteral(" \u00B7 ") + AudioDownloadProgress::percentText(p.percent());
        setAccessibleName(m_text);
        setAccessibleDescription(QString::number(p.percent()) + QStringLiteral(" percent downloaded"));
        setFixedWidth(5 + 24 + 8 + QFontMetrics(font()).horizontalAdvance(m_text) + 10);
        update();
    }
    const QString &text() const { return m_text; }

protected:
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            setProgress(m_progress);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(CWColor::of(CWColor::Name::line, this), 1));
        p.setBrush(CWColor::withOpacity(CWColor::of(CWColor::Name::raised, this), 0.84));
        p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

        const double c = std::clamp(std::isfinite(m_progress) ? m_progress : 0.0, 0.0, 1.0);
        const QRectF ring(5 + 1.2, height() / 2.0 - 12 + 1.2, 24 - 2.4, 24 - 2.4);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(CWColor::of(CWColor::Name::line, this), 2));
        p.drawEllipse(ring);
        p.setPen(QPen(CWColor::of(CWColor::Name::marigold, this), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ring, 90 * 16, -int(std::max(c, 0.025) * 360 * 16));
        const QRectF symbol(ring.center() - QPointF(4.5, 4.5), QSizeF(9, 9));
        CWIcon::paint(p, symbol, m_progress >= 0.92 ? QStringLiteral("waveform") : QStringLiteral("arrow.down"),
                      CWColor::of(CWColor::Name::ink, this));
        p.setPen(CWColor::of(CWColor::Name::muted, this));
        p.drawText(QRectF(5 + 24 + 8, 0, width() - 47, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    double m_progress = 0;
    QString m_text;
};

// The "In Downloads" capsule; a drag surface lies over it. For accessibility it
// is one button (the surface is not offered) whose press does what a click does.
class DownloadsChip final : public QWidget {
public:
    explicit DownloadsChip(QWidget *parent) : QWidget(parent)
    {
        static const bool accessible = [] {
            QAccessible::installFactory(accessibleChip);
            return true;
        }();
        Q_UNUSED(accessible);
        setFont(CWFont::font(11, QFont::DemiBold));
        const int textWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("In Downloads"));
        setFixedSize(10 + 12 + 5 + textWidth + 10, kControlHeight);
    }

    std::function<void()> onActivate;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(CWColor::of(CWColor::Name::line, this), 1));
        p.setBrush(CWColor::of(CWColor::Name::raised, this));
        p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        const QColor ink = CWColor::of(CWColor::Name::ink, this);
        CWIcon::paint(p, QRectF(10, height() / 2.0 - 6, 12, 12), QStringLiteral("folder"), ink);
        p.setPen(ink);
        p.drawText(QRectF(27, 0, width() - 37, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("In Downloads"));
    }

private:
    class Accessible final : public QAccessibleWidget {
    public:
        explicit Accessible(DownloadsChip *chip) : QAccessibleWidget(chip, QAccessible::Button) {}
        int childCount() const override { return 0; }
        QAccessibleInterface *child(int) const override { return nullptr; }
        int indexOfChild(const QAccessibleInterface *) const override { return -1; }
        QStringList actionNames() const override { return {pressAction()}; }
        QStringList keyBindingsForAction(const QString &) const override { return {}; }
        void doAction(const QString &name) override
        {
            auto *chip = static_cast<DownloadsChip *>(widget());
            if (name == pressAction() && chip->onActivate)
                chip->onActivate();
        }
    };

    // The chip has no meta-object of its own: it is told from other plain widgets by its type.
    static QAccessibleInterface *accessibleChip(const QString &, QObject *object)
    {
        if (auto *chip = dynamic_cast<DownloadsChip *>(object))
            return new Accessible(chip);
        return nullptr;
    }
};

// Lays `surface` over `control` and keeps it there.
void coverWith(QWidget *control, QWidget *surface)
{
    surface->setParent(control);
    surface->setGeometry(control->rect());
    surface->raise();
}

} // namespace

// One request row; bound to a card and the view's state for it each time it is
// placed. It keeps nothing of its own besides what it shows.
class QueueRow final : public QWidget {
public:
    explicit QueueRow(QueueView *queue, QWidget *parent) : QWidget(parent), m_queue(queue)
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

        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *titleLine = new QHBoxLayout;
        titleLine->setSpacing(7);
        m_title = guestLabel(this, QStringLiteral("title"), 14, QFont::DemiBold);
        m_pin = new QLabel(this);
        m_pin->setPixmap(CWIcon::pixmap(QStringLiteral("pin.fill"), 9, CWColor::of(CWColor::Name::faint, this),
                                        devicePixelRatioF()));
        m_wave = new QLabel(this);
        m_wave->setPixmap(CWIcon::pixmap(QStringLiteral("waveform"), 11, CWColor::of(CWColor::Name::marigold, this),
                                         devicePixelRatioF()));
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

        m_marking = new Spinner(QStringLiteral("Marking request played"), this);
        m_saving = new Spinner(QStringLiteral("Saving to Downloads"), this);
        m_progress = new DownloadProgressControl(this);
        m_progress->setFont(CWFont::withMonospacedDigits(CWFont::font(11, QFont::DemiBold)));
        m_retry = new CWButton(ButtonStyle::secondary, QStringLiteral("Retry"), QStringLiteral("arrow.clockwise"), this);
        m_chip = new DownloadsChip(this);
        m_save = new CWButton(ButtonStyle::secondary, QStringLiteral("Save to Downloads"),
                              QStringLiteral("arrow.down.to.line"), this);
        m_chipDrag = new MixerFileDragSource(
            {}, QStringLiteral("Saved in your Downloads folder. Click to show it in Folder, or drag it into your DJ "
                               "software."),
            {}, {}, m_chip);
        coverWith(m_chip, m_chipDrag);
        m_saveDrag = new MixerFileDragSource({}, {}, {}, {}, m_save);
        for (QWidget *control : {static_cast<QWidget *>(m_marking), static_cast<QWidget *>(m_saving),
                                 static_cast<QWidget *>(m_progress), static_cast<QWidget *>(m_retry),
                                 static_cast<QWidget *>(m_chip), static_cast<QWidget *>(m_save)}) {
            row->addWidget(control);
            control->hide();
        }

        connect(m_preview, &QAbstractButton::clicked, this, [this] { m_queue->preview(m_card); });
        connect(m_mark, &QAbstractButton::clicked, this, [this] { m_queue->markPlayed(m_card); });
        connect(m_retry, &QAbstractButton::clicked, this, [this] { m_queue->retry(m_card); });
        connect(m_save, &QAbstractButton::clicked, this, [this] { m_queue->reveal(m_card); });
        // The actions go through the queue by track key: the row may be re-bound
        // to another card while a drag runs.
        const auto reveal = [this] {
            const QString key = m_card.trackKey;
            if (const int row = m_queue->model()->rowOf(key); row >= 0)
                m_queue->reveal(m_queue->model()->card(row));
        };
        m_chipDrag->setOnClick(reveal);
        m_chip->onActivate = reveal;
        m_saveDrag->setOnClick(reveal);
        // Looked at as a drag starts: since the row was bound, another song's
        // copy may have taken the name of the one it shows.
        const auto currentFile = [this] {
            const int row = m_queue->model()->rowOf(m_card.trackKey);
            return row >= 0 ? m_queue->audioControl(m_queue->model()->card(row)).dragPath : QString();
        };
        m_chipDrag->setFileProvider(currentFile);
        m_saveDrag->setFileProvider(currentFile);
    }

    const QueueCard &card() const { return m_card; }

    void bind(const QueueCard &card, bool selected, bool hovering, bool playing, const QueueAudioControl &control)
    {
        const bool sameCard = card == m_card;
        // A row taken over by another track shows its highlight at once.
        const bool sameTrack = card.trackKey == m_card.trackKey;
        m_card = card;
        m_selected = selected;
        m_hovering = hovering;
        moveHighlight(m_selectAnimation, m_selectAmount, selected, sameTrack);
        moveHighlight(m_hoverAnimation, m_hoverAmount, hovering, sameTrack);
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
            setColor(m_title, CWColor::Name::ink);
            setColor(m_artist, CWColor::Name::muted);
            setColor(m_count, CWColor::Name::marigold);
            setColor(m_tables, CWColor::Name::faint);
        }
        m_wave->setVisible(playing);
        m_preview->setSymbol(playing ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("headphones"));
        m_preview->setVisible(hovering || selected);
        m_mark->setVisible(hovering || selected);
        m_mark->setEnabled(control.kind != QueueAudioControl::Kind::markingSpinner);
        showControl(control);
        update();
    }

    QString shownControlName() const
    {
        for (QWidget *w : {static_cast<QWidget *>(m_marking), static_cast<QWidget *>(m_saving),
                           static_cast<QWidget *>(m_progress), static_cast<QWidget *>(m_retry),
                           static_cast<QWidget *>(m_chip), static_cast<QWidget *>(m_save)}) {
            if (!w->isHidden())
                return w->objectName();
        }
        return {};
    }

protected:
    void paintEvent(QPaintEvent *) override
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
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_queue->setSelectedTrack(m_card);
    }
    void enterEvent(QEnterEvent *) override { m_queue->setHoveredKey(m_card.trackKey); }
    void leaveEvent(QEvent *) override
    {
        if (m_queue->m_hoveredKey == m_card.trackKey)
            m_queue->setHoveredKey({});
    }

private:
    QVariantAnimation *highlightAnimation(qreal *amount)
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

    static void moveHighlight(QVariantAnimation *animation, qreal &amount, bool on, bool smoothly)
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

    void showControl(const QueueAudioControl &control)
    {
        using Kind = QueueAudioControl::Kind;
        m_marking->setVisible(control.kind == Kind::markingSpinner);
        m_saving->setVisible(control.kind == Kind::savingSpinner);
        m_progress->setVisible(control.kind == Kind::progress);
        m_retry->setVisible(control.kind == Kind::retry);
        m_chip->setVisible(control.kind == Kind::inDownloads);
        m_save->setVisible(control.kind == Kind::saveToDownloads);
        const QString key = m_card.trackKey;
        const auto accepted = [queue = m_queue, key] {
            if (const int row = queue->model()->rowOf(key); row >= 0)
                queue->markPlayed(queue->model()->card(row));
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

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_chipDrag->setGeometry(m_chip->rect());
        m_saveDrag->setGeometry(m_save->rect());
    }

    QueueView *m_queue;
    QueueCard m_card;
    bool m_selected = false;
    bool m_hovering = false;
    qreal m_selectAmount = 0; // 0 to 1, animated towards m_selected
    qreal m_hoverAmount = 0;
    QVariantAnimation *m_selectAnimation;
    QVariantAnimation *m_hoverAnimation;
    CWArtwork *m_artwork;
    CWElidedLabel *m_title;
    QLabel *m_pin;
    QLabel *m_wave;
    CWElidedLabel *m_artist;
    QLabel *m_count;
    CWElidedLabel *m_tables;
    CWButton *m_preview;
    CWButton *m_mark;
    Spinner *m_marking;
    Spinner *m_saving;
    DownloadProgressControl *m_progress;
    CWButton *m_retry;
    DownloadsChip *m_chip;
    CWButton *m_save;
    MixerFileDragSource *m_chipDrag;
    MixerFileDragSource *m_saveDrag;
};

// The scrolling list: a lazy row list whose rows are kept and re-bound as the
// list scrolls or changes, instead of being made again.
class QueueRowList final : public QScrollArea {
public:
    explicit QueueRowList(QueueView *queue) : QScrollArea(queue), m_queue(queue)
    {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        m_rows = new CWLazyRowList(
            0, [queue](qsizetype, QWidget *parent) { return new QueueRow(queue, parent); }, this);
        m_rows->setUniformRowHeight(QueueView::kRowHeight);
        m_rows->setContentsMargins(kSidePadding, 0, kSidePadding, kBottomPadding);
        m_rows->setRowBinder([this](QWidget *row, qsizetype index, bool moved) {
            const QueueCard &card = m_queue->m_model->card(int(index));
            auto *queueRow = static_cast<QueueRow *>(row);
            if (m_bindAll || moved || !(queueRow->card() == card))
                bind(queueRow, card);
        });
        connect(m_rows, &CWLazyRowList::rowsPlaced, this, [this] {
            followPointer();
            m_queue->resolveVisible(false);
        });
        setWidget(m_rows);
        // The role a plain scroll area's viewport has, which the rows' labels
        // inherit (they draw in the Text role); a QScrollArea clears it.
        viewport()->setBackgroundRole(QPalette::Base);
        viewport()->setAutoFillBackground(false);
        m_rows->setAutoFillBackground(false);
        setAutoFillBackground(false);
        verticalScrollBar()->setSingleStep(24);
    }

    // Places and binds the rows in view; `all` re-binds rows already showing their track.
    void layoutRows(bool all = false)
    {
        m_bindAll = all;
        m_rows->setRowCount(m_queue->m_model->rowCount()); // places them
        m_bindAll = false;
    }

    // Rows re-bound under a pointer at rest (a wheel scroll, a reordered list)
    // get no enter event: the hover goes to the track now under the pointer.
    void followPointer()
    {
        if (!viewport()->underMouse())
            return;
        const QPoint at = m_rows->mapFromGlobal(QCursor::pos());
        QString key;
        for (QWidget *row : m_rows->rowWidgets()) {
            if (row->geometry().contains(at)) {
                if (const QueueCard *card = cardAt(m_rows->indexOf(row)))
                    key = card->trackKey;
                break;
            }
        }
        m_queue->setHoveredKey(key);
    }

    // Binds the rows at the track's place or still showing it to the card at
    // their own place. By place, never by key: a hover that follows the pointer
    // re-binds while a re-order is applied one move at a time, before the
    // model's key index has caught up and while rows may show the order before.
    void rebind(const QString &trackKey)
    {
        for (QWidget *widget : m_rows->rowWidgets()) {
            auto *row = static_cast<QueueRow *>(widget);
            const QueueCard *card = cardAt(m_rows->indexOf(row));
            if (card && (card->trackKey == trackKey || row->card().trackKey == trackKey))
                bind(row, *card);
        }
    }

    // The card at a row's place; none for a place the list no longer has.
    const QueueCard *cardAt(qsizetype index) const
    {
        if (index < 0 || index >= m_queue->m_model->rowCount())
            return nullptr;
        return &m_queue->m_model->card(int(index));
    }

    void bind(QueueRow *row, const QueueCard &card)
    {
        ++m_binds;
        const YouTubeAudioEngine *engine = m_queue->m_engine;
        const bool playing = engine && engine->isPlaying() && engine->activeTrack()
                             && engine->activeTrack()->trackKey == card.trackKey;
        const bool selected = m_queue->m_selected && m_queue->m_selected->trackKey == card.trackKey;
        row->bind(card, selected, m_queue->m_hoveredKey == card.trackKey, playing, m_queue->audioControl(card));
    }

    QList<QueueRow *> shownRows() const
    {
        QList<QueueRow *> out;
        for (QWidget *row : m_rows->rowWidgets())
            out.append(static_cast<QueueRow *>(row));
        return out;
    }

    quint64 binds() const { return m_binds; }

    // The plain scroll area's: the rows' height asks the column for nothing.
    QSize sizeHint() const override { return QAbstractScrollArea::sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        layoutRows(true);
    }
    // Tabbing through the rows' controls leaves the list where it is.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

private:
    QueueView *m_queue;
    CWLazyRowList *m_rows;
    bool m_bindAll = false;
    quint64 m_binds = 0;
};

QueueView::QueueView(ConsoleViewModel *viewModel, YouTubeAudioEngine *engine, ConsoleRequestObserver *observer,
                     QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_engine(engine)
    , m_observer(observer)
    , m_model(new ConsoleQueueModel(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new CWSectionTitle(QStringLiteral("Requests"), 0,
                                 QStringLiteral("Ready files save to your Downloads folder"), this);
    auto *heading = new QVBoxLayout;
    heading->setContentsMargins(32, 24, 32, 16);
    heading->addWidget(m_title);
    column->addLayout(heading);
    column->addWidget(new CWDivider(this));
    m_stack = new QStackedWidget(this);
    m_empty = new CWEmptyState(QStringLiteral("music.note.list"), QStringLiteral("No requests yet"),
                               QStringLiteral("New guest requests will appear here and prepare automatically."),
                               m_stack);
    m_list = new QueueRowList(this);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);
    setMinimumWidth(470);

    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { m_list->layoutRows(); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { m_list->layoutRows(); });
    connect(m_model, &QAbstractItemModel::rowsMoved, this, [this] { m_list->layoutRows(); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from) { rebindKey(m_model->card(from.row()).trackKey); });

    connect(viewModel, &ConsoleViewModel::requestsChanged, this, &QueueView::applyCards);
    if (engine) {
        const auto rebindVideo = [this] { m_list->layoutRows(true); };
        connect(engine, &YouTubeAudioEngine::preparationStatusChanged, this, rebindVideo);
        connect(engine, &YouTubeAudioEngine::downloadsCopyStatusChanged, this, rebindVideo);
        connect(engine, &YouTubeAudioEngine::isPlayingChanged, this, rebindVideo);
        connect(engine, &YouTubeAudioEngine::activeTrackChanged, this, rebindVideo);
        connect(engine, &YouTubeAudioEngine::phaseChanged, this, [this] {
            if (m_engine && m_engine->phase().kind == AudioEnginePhase::Kind::Ready)
                resolveVisible(true);
        });
    }
    if (observer)
        connect(observer, &ConsoleRequestObserver::readyAudioURLsChanged, this, &QueueView::readyFilesChanged);
    applyCards();
}

QueueView::~QueueView() = default;

void QueueView::setSelectedTrack(const std::optional<QueueCard> &card)
{
    if (card == m_selected)
        return;
    const QString before = m_selected ? m_selected->trackKey : QString();
    m_selected = card;
    rebindKey(before);
    if (card)
        rebindKey(card->trackKey);
    Q_EMIT selectedTrackChanged();
}

void QueueView::setHoveredKey(const QString &trackKey)
{
    if (trackKey == m_hoveredKey)
        return;
    const QString before = std::exchange(m_hoveredKey, trackKey);
    rebindKey(before);
    rebindKey(trackKey);
}

QueueAudioControl QueueView::audioControl(const QueueCard &card) const
{
    const TrackState state = m_tracks.value(card.trackKey);
    if (!m_engine)
        return QueueAudioControl::decide({}, std::nullopt, state.cachedPath, state.isMarkingPlayed);
    return QueueAudioControl::decide(m_engine->preparationStatus(card), m_engine->downloadsCopyStatus(card),
                                     localFile(card), state.isMarkingPlayed);
}

bool QueueView::isMarkingPlayed(const QString &trackKey) const { return m_tracks.value(trackKey).isMarkingPlayed; }

QStringList QueueView::visibleKeys() const
{
    QStringList out;
    for (QueueRow *row : m_list->shownRows())
        out.append(row->card().trackKey);
    return out;
}

quint64 QueueView::bindCount() const { return m_list->binds(); }

QWidget *QueueView::rowWidget(const QString &trackKey) const
{
    for (QueueRow *row : m_list->shownRows()) {
        if (row->card().trackKey == trackKey)
            return row;
    }
    return nullptr;
}

bool QueueView::showsEmptyState() const { return m_stack->currentWidget() == m_empty; }

std::optional<QString> QueueView::localFile(const QueueCard &card) const
{
    const TrackState state = m_tracks.value(card.trackKey);
    if (state.cachedPath)
        return state.cachedPath;
    if (m_observer) {
        const auto it = m_observer->readyAudioURLs().constFind(card.trackKey);
        if (it != m_observer->readyAudioURLs().constEnd())
            return *it;
    }
    if (m_engine) {
        const AudioPreparationStatus status = m_engine->preparationStatus(card);
        if (status.kind == AudioPreparationStatus::Kind::Ready)
            return status.path;
    }
    return std::nullopt;
}

void QueueView::applyCards()
{
    const QList<QueueCard> cards = m_viewModel ? m_viewModel->requestCards() : QList<QueueCard>();
    m_model->apply(cards);
    // Per-track state goes with the track.
    for (auto it = m_tracks.begin(); it != m_tracks.end();) {
        if (m_model->rowOf(it.key()) < 0 && !it->isMarkingPlayed)
            it = m_tracks.erase(it);
        else
            ++it;
    }
    m_title->setCount(cards.size());
    m_stack->setCurrentWidget(cards.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
    chooseSelection();
}

void QueueView::chooseSelection()
{
    // The selection follows its track's newest card, so the inspector never shows
    // stale counts; a track that left gives way to the first one.
    if (m_selected) {
        if (const int row = m_model->rowOf(m_selected->trackKey); row >= 0) {
            setSelectedTrack(m_model->card(row));
            return;
        }
    }
    setSelectedTrack(m_model->rowCount() > 0 ? std::optional<QueueCard>(m_model->card(0)) : std::nullopt);
}

void QueueView::readyFilesChanged()
{
    if (!m_observer)
        return;
    // A track the observer made ready takes that file as its found one.
    const QHash<QString, QString> &ready = m_observer->readyAudioURLs();
    for (auto it = ready.constBegin(); it != ready.constEnd(); ++it) {
        if (m_model->rowOf(it.key()) < 0)
            continue;
        TrackState &state = m_tracks[it.key()];
        if (state.cachedPath != *it) {
            state.cachedPath = *it;
            rebindKey(it.key());
        }
    }
}

void QueueView::resolveVisible(bool again)
{
    if (!m_engine)
        return;
    for (QueueRow *row : m_list->shownRows()) {
        const QString key = row->card().trackKey;
        if (!m_tracks.contains(key) || again) {
            TrackState &state = m_tracks[key];
            if (state.resolving)
                continue;
            state.resolving = true;
            resolveCachedAudio(row->card());
        }
    }
}

QCoro::Task<> QueueView::resolveCachedAudio(QueueCard card)
{
    QPointer<QueueView> guard(this);
    const QString key = card.trackKey;
    std::optional<QString> found;
    if (m_observer && m_observer->readyAudioURLs().contains(key)) {
        found = m_observer->readyAudioURLs().value(key);
    } else {
        QPointer<YouTubeAudioEngine> engine = m_engine;
        found = co_await engine->cachedAudioURL(card);
        if (!guard)
            co_return;
    }
    if (m_model->rowOf(key) < 0) {
        m_tracks.remove(key);
        co_return;
    }
    TrackState &state = m_tracks[key];
    state.resolving = false;
    if (state.cachedPath != found) {
        state.cachedPath = found;
        rebindKey(key);
    }
}

void QueueView::rebindKey(const QString &trackKey)
{
    if (!trackKey.isEmpty())
        m_list->rebind(trackKey);
}

void QueueView::preview(const QueueCard &card)
{
    setSelectedTrack(card);
    if (m_engine)
        m_engine->prepareAndPlay(card);
}

void QueueView::reveal(const QueueCard &card)
{
    if (m_engine)
        m_engine->revealInDownloads(card);
}

void QueueView::retry(const QueueCard &card)
{
    if (m_engine)
        runRetry(card);
}

QCoro::Task<> QueueView::runRetry(QueueCard card)
{
    QPointer<YouTubeAudioEngine> engine = m_engine;
    (void)co_await engine->prepare(card, true);
}

void QueueView::markPlayed(const QueueCard &card)
{
    TrackState &state = m_tracks[card.trackKey];
    if (state.isMarkingPlayed || !m_viewModel)
        return;
    state.isMarkingPlayed = true;
    rebindKey(card.trackKey);
    runMarkPlayed(card);
}

QCoro::Task<> QueueView::runMarkPlayed(QueueCard card)
{
    QPointer<QueueView> guard(this);
    QPointer<ConsoleViewModel> model = m_viewModel;
    QPointer<YouTubeAudioEngine> engine = m_engine;
    co_await model->finishAction(model->client().markPlayed(card.serviceKey()));
    if (engine && engine->activeTrack() && engine->activeTrack()->trackKey == card.trackKey)
        engine->stopPlayback(true);
    if (!guard)
        co_return;
    if (m_model->rowOf(card.trackKey) < 0) {
        m_tracks.remove(card.trackKey);
        co_return;
    }
    m_tracks[card.trackKey].isMarkingPlayed = false;
    rebindKey(card.trackKey);
}

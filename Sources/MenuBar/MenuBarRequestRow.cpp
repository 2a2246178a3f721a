/*
 * Draws one request as a painted row with a few child widgets over it, and lets TrayRequestAudio
 * decide what its right side shows. A status change arrives in showStatus, which picks the visible
 * child and lays the children out again; the text, the drag handle and the percentage are painted
 * instead. Both paths take their place from statusRect, so the lines of text end before the status
 * begins. Card and event are stored in TrayRequestAudio and read back from there, while the row
 * keeps the event's cleaned name, whether to show it and the hover state.
 */
#include "MenuBar/MenuBarRequestRow.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "Audio/AudioDownloadProgress.h"
#include "Console/LiveEventFeed.h"
#include "Console/MixerFileDragSource.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/PlainText.h"
#include "DesignSystem/Components/CWArtwork.h"
#include "DesignSystem/Components/CWBusyIndicator.h"
#include "DesignSystem/Components/CWButton.h"
#include "Models/DisplayText.h"
#include "Platform/FileManager.h"

namespace {

constexpr int kOuterPadding = 6;
constexpr int kInnerPadding = 8;
constexpr int kSide = kOuterPadding + kInnerPadding;
constexpr int kArtworkSide = 36;
constexpr int kSpacing = 10;
constexpr int kMinGap = 8;
constexpr int kHandleHeight = 26;
constexpr int kHandlePadding = 9;
constexpr int kSymbolSide = 11;
constexpr int kSymbolGap = 4;
// 14 + 36 + 10 = 60, the left edge of both lines of text.
constexpr int kTextLeft = kSide + kArtworkSide + kSpacing;
constexpr int kCountGap = 6;

QFont titleFont()
{
    return CWFont::font(13, QFont::DemiBold);
}
QFont detailFont()
{
    return CWFont::withMonospacedDigits(CWFont::font(11, QFont::Medium));
}
QFont statusFont()
{
    return CWFont::withMonospacedDigits(CWFont::font(11, QFont::DemiBold));
}

// Symbol, gap and text: the width of a status label.
int labelWidth(const QString &text)
{
    return kSymbolSide + kSymbolGap + QFontMetrics(statusFont()).horizontalAdvance(text);
}

} // namespace

QString MenuBarRequestRow::countText(qint64 requests)
{
    return requests == 1 ? tr("1 request") : tr("%1 requests").arg(requests);
}

MenuBarRequestRow::MenuBarRequestRow(const QueueCard &card, LiveEventFeed *event, bool showsEventName, QWidget *parent)
    : QWidget(parent)
    , m_audio(new TrayRequestAudio(card, event, this))
    , m_showsEventName(showsEventName)
    , m_artwork(new CWArtwork(card.artworkUrl, kArtworkSide, 6, this))
    , m_retry(new CWButton(ButtonStyle::icon, QString(), QStringLiteral("arrow.clockwise"), this))
    , m_saving(new CWBusyIndicator(this))
    , m_drag(new MixerFileDragSource(QString(), kDragHelp, {}, {}, this))
{
    setMinimumHeight(kMinHeight);
    setAttribute(Qt::WA_Hover);
    m_retry->setObjectName(QStringLiteral("retry"));
    m_retry->hide();
    m_saving->hide();
    m_saving->setToolTip(CWText::toolTip(tr("Saving to Downloads")));
    m_drag->hide();
    // Looked at as a drag starts: since the last refresh, another song's copy
    // may have taken the name of the one shown.
    m_drag->setFileProvider([this] { return m_audio->currentStatus().dragPath; });
    m_audio->setShowInFolder([](const QString &path) { FileManager::shared().showInFolder(path); });
    connect(m_audio, &TrayRequestAudio::actionsChanged, this, &MenuBarRequestRow::updateDragActions);
    connect(m_audio, &TrayRequestAudio::statusChanged, this, &MenuBarRequestRow::showStatus);
    connect(m_retry, &QAbstractButton::clicked, m_audio, &TrayRequestAudio::retry);
    updateDragActions();
    followEventName();
    // A status reached while m_audio was being built came before the connections above, so no
    // signal will bring it here.
    if (m_audio->status().kind != Status::Kind::none)
        showStatus();
}

MenuBarRequestRow::~MenuBarRequestRow() = default;

void MenuBarRequestRow::setCard(const QueueCard &card)
{
    if (card == m_audio->card())
        return;
    // Compared before setCard, after which m_audio->card() already returns the new card. An
    // unchanged URL leaves the artwork alone, so a new request count does not set it again.
    const bool artworkChanged = card.artworkUrl != m_audio->card().artworkUrl;
    m_audio->setCard(card);
    if (artworkChanged)
        m_artwork->setUrlString(card.artworkUrl);
    update();
}

void MenuBarRequestRow::setEvent(LiveEventFeed *event)
{
    if (event == m_audio->event())
        return;
    // The old feed must be cut off while m_audio still names it. Left connected, its next
    // nameChanged would put the old event's name on this row. Only connections to the row are
    // removed, not those m_audio has made for itself.
    if (LiveEventFeed *previous = m_audio->event())
        disconnect(previous, nullptr, this, nullptr);
    m_audio->setEvent(event);
    followEventName();
    update();
}

void MenuBarRequestRow::followEventName()
{
    LiveEventFeed *event = m_audio->event();
    m_eventName = event ? GuestText::name(event->name()) : QString();
    if (!event)
        return;
    // The row as context ends the connection with the row. The captured feed pointer is used only
    // while that feed is emitting, so it is valid there.
    connect(event, &LiveEventFeed::nameChanged, this, [this, event] {
        m_eventName = GuestText::name(event->name());
        update();
    });
}

void MenuBarRequestRow::setShowsEventName(bool shows)
{
    if (std::exchange(m_showsEventName, shows) != shows)
        update();
}

void MenuBarRequestRow::setShowInFolder(std::function<void(const QString &)> show)
{
    m_audio->setShowInFolder(std::move(show));
}

QString MenuBarRequestRow::secondLineText() const
{
    return m_showsEventName ? m_eventName : card().artist;
}

// Without a status the text runs to the side padding: at width 340 that is 340 - 14 = 326. With a
// Retry button, 30 wide, statusRect starts at 340 - 14 - 30 = 296 and the text ends 8 before it,
// at 288.
int MenuBarRequestRow::textRight() const
{
    return status().kind == Status::Kind::none ? width() - kSide : statusRect().left() - kMinGap;
}

// The count is served first and the second line gets what is left. With the text ending at 288 and
// a count 60 wide, 288 - (60 + 60 + 6) leaves 162 for the artist or event name.
int MenuBarRequestRow::countColumnWidth() const
{
    const int textWidth = qMax(0, textRight() - kTextLeft);
    return qMin(textWidth, QFontMetrics(detailFont()).horizontalAdvance(countText(card().requests)));
}

QString MenuBarRequestRow::shownTitle() const
{
    const int textWidth = qMax(0, textRight() - kTextLeft);
    // Shortened first and isolated after, so the cut cannot remove the end of the isolate.
    return DisplayText::isolated(QFontMetrics(titleFont()).elidedText(card().title, Qt::ElideRight, textWidth));
}

QString MenuBarRequestRow::shownSecondLine() const
{
    const int secondWidth = qMax(0, textRight() - (kTextLeft + countColumnWidth() + kCountGap));
    return DisplayText::isolated(QFontMetrics(detailFont()).elidedText(secondLineText(), Qt::ElideRight, secondWidth));
}

void MenuBarRequestRow::showStatus()
{
    const Status &shown = m_audio->status();
    using Kind = Status::Kind;
    m_retry->setVisible(shown.kind == Kind::retry);
    m_retry->setToolTip(shown.kind == Kind::retry ? CWText::toolTip(shown.help) : QString());
    m_saving->setVisible(shown.kind == Kind::saving);
    m_drag->setFilePath(shown.dragPath);
    m_drag->setVisible(shown.kind == Kind::drag);
    // Only progress has its help on the row itself; Retry, saving and the drag source carry their
    // own.
    setToolTip(shown.kind == Kind::progress ? CWText::toolTip(shown.help) : QString());
    // The size of the status area depends on the kind, so the children need new places even when
    // the row kept its size.
    layoutChildren();
    update();
}

QSize MenuBarRequestRow::sizeHint() const
{
    return QSize(340, kMinHeight);
}

QRect MenuBarRequestRow::statusRect() const
{
    using Kind = Status::Kind;
    int width = 0;
    int height = kHandleHeight;
    switch (status().kind) {
    case Kind::none:
        break;
    case Kind::drag:
        width = kHandlePadding * 2 + labelWidth(tr("Drag"));
        break;
    case Kind::progress:
        width = labelWidth(AudioDownloadProgress::percentText(status().percent));
        break;
    case Kind::retry:
        width = height = 30;
        break;
    case Kind::saving:
        width = height = 16;
        break;
    }
    return QRect(this->width() - kSide - width, (this->height() - height) / 2, width, height);
}

void MenuBarRequestRow::layoutChildren()
{
    m_artwork->setGeometry(kSide, (height() - kArtworkSide) / 2, kArtworkSide, kArtworkSide);
    const QRect status = statusRect();
    m_retry->setGeometry(status);
    m_saving->setGeometry(status);
    m_drag->setGeometry(rect());
    // Covering the row from above, the drag source would take clicks meant for Retry; showStatus
    // never shows the two together.
    m_drag->raise();
}

void MenuBarRequestRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void MenuBarRequestRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Lookups start here and not in the constructor, so a row that is built but not yet shown asks
    // for none. Each later show calls it again.
    m_audio->beginLookups();
}

void MenuBarRequestRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void MenuBarRequestRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void MenuBarRequestRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    using Name = CWColor::Name;
    if (m_hovering) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()).adjusted(kOuterPadding, 0, -kOuterPadding, 0), 8, 8);
        painter.fillPath(background, CWColor::of(Name::raised, this));
    }

    const Status &shown = m_audio->status();
    const QRect status = statusRect();
    const int textLeft = kTextLeft;
    const int textRight = this->textRight();
    const int textWidth = qMax(0, textRight - textLeft);

    const QFont title = titleFont();
    const QFont detail = detailFont();
    const QFontMetrics titleMetrics(title);
    const QFontMetrics detailMetrics(detail);
    // Two lines with 2 between them, centred as one block: heights of 16 and 14 make 32, which
    // starts at (54 - 32) / 2 = 11 in a 54-high row.
    const int block = titleMetrics.height() + 2 + detailMetrics.height();
    const int top = (height() - block) / 2;

    painter.setFont(title);
    painter.setPen(CWColor::of(Name::ink, this));
    painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownTitle());

    painter.setFont(detail);
    const QString count = countText(card().requests);
    const int countWidth = countColumnWidth();
    const int lineTop = top + titleMetrics.height() + 2;
    painter.setPen(CWColor::of(Name::marigold, this));
    painter.drawText(QRect(textLeft, lineTop, countWidth, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     count);
    const int secondLeft = textLeft + countWidth + kCountGap;
    const int secondWidth = qMax(0, textRight - secondLeft);
    painter.setPen(CWColor::of(Name::faint, this));
    painter.drawText(QRect(secondLeft, lineTop, secondWidth, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownSecondLine());

    // The symbol is 11 high, so half of it is 5.5; adding 0.5 brings its top back to a whole
    // pixel. A centre of 26 gives 26 - 5.5 + 0.5 = 21.
    auto drawLabel = [&](QRect area, const QString &symbol, const QString &text, const QColor &color) {
        painter.setFont(statusFont());
        CWIcon::paint(painter,
                      QRectF(area.left(), area.center().y() - kSymbolSide / 2.0 + 0.5, kSymbolSide, kSymbolSide),
                      symbol, color);
        painter.setPen(color);
        painter.drawText(area.adjusted(kSymbolSide + kSymbolGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    if (shown.kind == Status::Kind::drag) {
        QPainterPath capsule;
        // Moved in by half a pixel so that the 1-wide outline runs along pixel centres and stays
        // inside the area. A height of 26 becomes 25, and the ends get a radius of 12.5.
        const QRectF handle = QRectF(status).adjusted(0.5, 0.5, -0.5, -0.5);
        capsule.addRoundedRect(handle, handle.height() / 2, handle.height() / 2);
        painter.fillPath(capsule, CWColor::of(Name::raised, this));
        painter.setPen(QPen(CWColor::of(Name::line, this), 1));
        painter.drawPath(capsule);
        drawLabel(status.adjusted(kHandlePadding, 0, -kHandlePadding, 0), QStringLiteral("line.3.horizontal"),
                  tr("Drag"), CWColor::of(Name::ink, this));
    } else if (shown.kind == Status::Kind::progress) {
        drawLabel(status, QStringLiteral("arrow.down.circle"), AudioDownloadProgress::percentText(shown.percent),
                  CWColor::of(Name::muted, this));
    }
}

// Must run again at each actionsChanged: the drag source holds the actions handed over last and
// does not ask m_audio for them.
void MenuBarRequestRow::updateDragActions()
{
    // Values, not the row: a drag's end may remove this row (the request leaves the list).
    m_drag->setOnClick(m_audio->revealAction());
    m_drag->setOnAccepted(m_audio->dropAction());
}

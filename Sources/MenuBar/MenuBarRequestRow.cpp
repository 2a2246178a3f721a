#include "MenuBar/MenuBarRequestRow.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "Audio/AudioDownloadProgress.h"
#include "Audio/YouTubeAudioEngine.h"
#include "Console/QueueAudioControl.h"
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

MenuBarRequestRow::Status MenuBarRequestRow::statusFor(const AudioPreparationStatus &preparation,
                                                       const std::optional<DownloadsCopyStatus> &copy,
                                                       const std::optional<QString> &cachedPath)
{
    // The queue's decision, drawn smaller: the row's drag stands for both the
    // chip over the copy and "Save to Downloads".
    const QueueAudioControl control = QueueAudioControl::decide(preparation, copy, cachedPath, false);
    using Kind = QueueAudioControl::Kind;
    Status status;
    switch (control.kind) {
    case Kind::inDownloads:
    case Kind::saveToDownloads:
        status.kind = Status::Kind::drag;
        status.dragPath = control.dragPath;
        break;
    case Kind::progress: {
        const AudioDownloadProgress progress{control.progress};
        status.kind = Status::Kind::progress;
        status.percent = progress.percent();
        status.help = progress.stage();
        break;
    }
    case Kind::retry:
        status.kind = Status::Kind::retry;
        status.help = control.message;
        break;
    case Kind::savingSpinner:
        status.kind = Status::Kind::saving;
        status.help = tr("Saving to Downloads");
        break;
    case Kind::markingSpinner:
    case Kind::nothing:
        break;
    }
    return status;
}

QString MenuBarRequestRow::countText(qint64 requests)
{
    return requests == 1 ? tr("1 request") : tr("%1 requests").arg(requests);
}

MenuBarRequestRow::MenuBarRequestRow(const QueueCard &card, LiveEventFeed *event, bool showsEventName, QWidget *parent)
    : QWidget(parent)
    , m_card(card)
    , m_event(event)
    , m_client(event ? event->client() : CratewiseClient(QUrl(), QString()))
    , m_eventName(event ? GuestText::name(event->name()) : QString())
    , m_showsEventName(showsEventName)
    , m_showInFolder([](const QString &path) { FileManager::shared().showInFolder(path); })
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
    m_drag->setFileProvider([this] { return currentStatus().dragPath; });
    updateDragActions();
    connect(m_retry, &QAbstractButton::clicked, this, &MenuBarRequestRow::retry);
    connectEvent();
    connectEngine();
}

MenuBarRequestRow::~MenuBarRequestRow() = default;

YouTubeAudioEngine *MenuBarRequestRow::engine() const
{
    return m_engine.data();
}

void MenuBarRequestRow::setCard(const QueueCard &card)
{
    if (card == m_card)
        return;
    const bool artworkChanged = card.artworkUrl != m_card.artworkUrl;
    m_card = card;
    updateDragActions();
    if (artworkChanged)
        m_artwork->setUrlString(card.artworkUrl);
    refresh();
    update();
}

void MenuBarRequestRow::setEvent(LiveEventFeed *event)
{
    if (event == m_event)
        return;
    if (m_event)
        disconnect(m_event, nullptr, this, nullptr);
    m_event = event;
    m_client = event ? event->client() : CratewiseClient(QUrl(), QString());
    m_eventName = event ? GuestText::name(event->name()) : QString();
    connectEvent();
    connectEngine();
    // The engine may be the same while the feed and client that a drop reaches are not.
    updateDragActions();
    update();
}

void MenuBarRequestRow::connectEvent()
{
    if (!m_event)
        return;
    connect(m_event, &LiveEventFeed::audioEngineChanged, this, &MenuBarRequestRow::connectEngine);
    connect(m_event, &LiveEventFeed::nameChanged, this, [this] {
        m_eventName = GuestText::name(m_event->name());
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
    m_showInFolder = std::move(show);
    updateDragActions();
}

QString MenuBarRequestRow::secondLineText() const
{
    return m_showsEventName ? m_eventName : m_card.artist;
}

int MenuBarRequestRow::textRight() const
{
    return m_status.kind == Status::Kind::none ? width() - kSide : statusRect().left() - kMinGap;
}

int MenuBarRequestRow::countColumnWidth() const
{
    const int textWidth = qMax(0, textRight() - kTextLeft);
    return qMin(textWidth, QFontMetrics(detailFont()).horizontalAdvance(countText(m_card.requests)));
}

QString MenuBarRequestRow::shownTitle() const
{
    const int textWidth = qMax(0, textRight() - kTextLeft);
    return DisplayText::isolated(QFontMetrics(titleFont()).elidedText(m_card.title, Qt::ElideRight, textWidth));
}

QString MenuBarRequestRow::shownSecondLine() const
{
    const int secondWidth = qMax(0, textRight() - (kTextLeft + countColumnWidth() + kCountGap));
    return DisplayText::isolated(QFontMetrics(detailFont()).elidedText(secondLineText(), Qt::ElideRight, secondWidth));
}

void MenuBarRequestRow::connectEngine()
{
    YouTubeAudioEngine *next = m_event ? m_event->audioEngine() : nullptr;
    if (next == m_engine && (m_preparationConnection || !next))
        return;
    disconnect(m_preparationConnection);
    disconnect(m_copyConnection);
    m_engine = next;
    if (next) {
        m_preparationConnection =
            connect(next, &YouTubeAudioEngine::preparationStatusChanged, this, &MenuBarRequestRow::engineStateChanged);
        m_copyConnection =
            connect(next, &YouTubeAudioEngine::downloadsCopyStatusChanged, this, &MenuBarRequestRow::refresh);
        m_lastPreparation = next->preparationStatus(m_card);
    } else {
        m_lastPreparation = AudioPreparationStatus::idle();
    }
    updateDragActions();
    // Another engine may have the track in its cache already.
    if (m_appeared)
        resolveCachedAudio();
    refresh();
}

void MenuBarRequestRow::engineStateChanged()
{
    const AudioPreparationStatus preparation =
        m_engine ? m_engine->preparationStatus(m_card) : AudioPreparationStatus::idle();
    if (preparation == m_lastPreparation)
        return;
    m_lastPreparation = preparation;
    // A track that just finished preparing is found in the cache this way.
    if (m_appeared)
        resolveCachedAudio();
    refresh();
}

MenuBarRequestRow::Status MenuBarRequestRow::currentStatus() const
{
    return m_engine
               ? statusFor(m_engine->preparationStatus(m_card), m_engine->downloadsCopyStatus(m_card), m_cachedPath)
               : statusFor(AudioPreparationStatus::idle(), std::nullopt, m_cachedPath);
}

void MenuBarRequestRow::refresh()
{
    const Status next = currentStatus();
    if (next == m_status && !m_status.dragPath.isEmpty() == m_drag->isVisible())
        return;
    m_status = next;
    using Kind = Status::Kind;
    m_retry->setVisible(next.kind == Kind::retry);
    m_retry->setToolTip(next.kind == Kind::retry ? CWText::toolTip(next.help) : QString());
    m_saving->setVisible(next.kind == Kind::saving);
    const bool draggable = next.kind == Kind::drag;
    m_drag->setFilePath(next.dragPath);
    m_drag->setVisible(draggable);
    setToolTip(next.kind == Kind::progress ? CWText::toolTip(next.help) : QString());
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
    switch (m_status.kind) {
    case Kind::none:
        break;
    case Kind::drag:
        width = kHandlePadding * 2 + labelWidth(tr("Drag"));
        break;
    case Kind::progress:
        width = labelWidth(AudioDownloadProgress::percentText(m_status.percent));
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
    if (std::exchange(m_appeared, true))
        return;
    resolveCachedAudio();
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

    const QRect status = statusRect();
    const int textLeft = kTextLeft;
    const int textRight = this->textRight();
    const int textWidth = qMax(0, textRight - textLeft);

    const QFont title = titleFont();
    const QFont detail = detailFont();
    const QFontMetrics titleMetrics(title);
    const QFontMetrics detailMetrics(detail);
    const int block = titleMetrics.height() + 2 + detailMetrics.height();
    const int top = (height() - block) / 2;

    painter.setFont(title);
    painter.setPen(CWColor::of(Name::ink, this));
    painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shownTitle());

    painter.setFont(detail);
    const QString count = countText(m_card.requests);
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

    auto drawLabel = [&](QRect area, const QString &symbol, const QString &text, const QColor &color) {
        painter.setFont(statusFont());
        CWIcon::paint(painter,
                      QRectF(area.left(), area.center().y() - kSymbolSide / 2.0 + 0.5, kSymbolSide, kSymbolSide),
                      symbol, color);
        painter.setPen(color);
        painter.drawText(area.adjusted(kSymbolSide + kSymbolGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    if (m_status.kind == Status::Kind::drag) {
        QPainterPath capsule;
        const QRectF handle = QRectF(status).adjusted(0.5, 0.5, -0.5, -0.5);
        capsule.addRoundedRect(handle, handle.height() / 2, handle.height() / 2);
        painter.fillPath(capsule, CWColor::of(Name::raised, this));
        painter.setPen(QPen(CWColor::of(Name::line, this), 1));
        painter.drawPath(capsule);
        drawLabel(status.adjusted(kHandlePadding, 0, -kHandlePadding, 0), QStringLiteral("line.3.horizontal"),
                  tr("Drag"), CWColor::of(Name::ink, this));
    } else if (m_status.kind == Status::Kind::progress) {
        drawLabel(status, QStringLiteral("arrow.down.circle"), AudioDownloadProgress::percentText(m_status.percent),
                  CWColor::of(Name::muted, this));
    }
}

void MenuBarRequestRow::resolveCachedAudio()
{
    if (m_lookingUp || !m_engine || (m_cachedPath && m_answeredBy == m_engine))
        return;
    m_lookingUp = true;
    lookUp(QPointer<MenuBarRequestRow>(this), m_engine, m_card);
}

QCoro::Task<> MenuBarRequestRow::lookUp(QPointer<MenuBarRequestRow> row, QPointer<YouTubeAudioEngine> engine,
                                        QueueCard card)
{
    const std::optional<QString> path = co_await engine->cachedAudioURL(card);
    if (!row)
        co_return;
    row->m_lookingUp = false;
    if (path) {
        row->m_cachedPath = path;
        row->m_answeredBy = engine;
        row->refresh();
    }
    // The row moved to another engine while this one looked.
    if (engine != row->m_engine)
        row->resolveCachedAudio();
}

void MenuBarRequestRow::retry()
{
    prepareAgain(m_engine, m_card);
}

QCoro::Task<> MenuBarRequestRow::prepareAgain(QPointer<YouTubeAudioEngine> engine, QueueCard card)
{
    if (!engine)
        co_return;
    // The outcome shows through the engine's status.
    const AudioResult<QString> ignored = co_await engine->prepare(card, true);
    Q_UNUSED(ignored);
}

void MenuBarRequestRow::updateDragActions()
{
    // Values, not the row: a drag's end may remove this row (the request leaves the list).
    m_drag->setOnClick([engine = m_engine, card = m_card, show = m_showInFolder] { revealFile(engine, card, show); });
    m_drag->setOnAccepted([event = m_event, client = m_client, card = m_card] {
        // Hidden at once by the feed; posted even when the feed is gone by then.
        LiveEventFeed::markDropped(event, client, card);
    });
}

QCoro::Task<> MenuBarRequestRow::revealFile(QPointer<YouTubeAudioEngine> engine, QueueCard card,
                                            std::function<void(const QString &)> show)
{
    if (!engine || !show)
        co_return;
    const std::optional<DownloadsCopyStatus> copy = engine->downloadsCopyStatus(card);
    if (copy && copy->kind == DownloadsCopyStatus::Kind::Saved && QFileInfo::exists(copy->path)) {
        show(copy->path);
        co_return;
    }
    const AudioPreparationStatus preparation = engine->preparationStatus(card);
    if (preparation.kind != AudioPreparationStatus::Kind::Ready)
        co_return;
    // No saved copy on disk: write one and show it, or show the ready file itself.
    const AudioResult<QString> written = co_await engine->ensureDownloadsCopy(card);
    show(written ? written.value() : preparation.path);
}

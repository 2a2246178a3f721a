#include "Audio/AudioPlayerInspector.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "Audio/AudioDownloadProgressView.h"
#include "Audio/AudioNaming.h"
#include "Audio/AudioPreview.h"
#include "Audio/CWAudioScrubber.h"
#include "Audio/YouTubeAudioEngine.h"
#include "DesignSystem/Components/CWBusyIndicator.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWArtwork.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "DesignSystem/Components/CWEmptyState.h"
#include "DesignSystem/Components/CWIconButton.h"
#include "DesignSystem/Components/CWLabel.h"
#include "Models/DisplayText.h"

namespace {

constexpr int kPadding = 18;
constexpr int kHeaderHeight = 54;
constexpr int kSkipSeconds = 15;

// A guest's text in at most `lines` lines, as tall as the lines it shows.
CWElidedLabel *guestLabel(const QString &name, int lines, const QFont &font, CWColor::Name color, QWidget *parent)
{
    auto *label = new CWElidedLabel(lines, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setColor(color);
    return label;
}

// Controls that act on Space themselves: buttons and check boxes press, combo
// boxes open, lists select, text fields type it.
bool takesSpace(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QLineEdit *>(widget)
           || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
           || qobject_cast<const QAbstractSpinBox *>(widget);
}

// The failure notice: a rounded raised box.
class NoticeBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CWColor::of(CWColor::Name::raised, this));
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

} // namespace

AudioPlayerInspector::AudioPlayerInspector(YouTubeAudioEngine *engine, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_audioPreview(engine->preview())
{
    setMinimumWidth(220);
    setMaximumWidth(360);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();
    column->addWidget(new CWDivider(this));
    buildContent();

    m_space = new QShortcut(QKeySequence(Qt::Key_Space), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(m_space, &QShortcut::activated, this, [this] {
        if (m_engine && showsTransport())
            m_audioPreview->togglePlayback();
    });
    // A window shortcut would take Space from the focused control.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, &AudioPlayerInspector::updateSpaceShortcut);

    for (auto signal : {&AudioPreview::phaseChanged, &AudioPreview::isPlayingChanged, &AudioPreview::activeTrackChanged,
                        &AudioPreview::statusTextChanged, &AudioPreview::durationChanged}) {
        connect(m_audioPreview, signal, this, &AudioPlayerInspector::refresh);
    }
    connect(m_audioPreview, &AudioPreview::currentTimeChanged, this, &AudioPlayerInspector::refreshTimeline);
    connect(engine, &YouTubeAudioEngine::preparationStatusChanged, this, [this](const QString &videoID) {
        if (m_selected && AudioNaming::stableVideoID(m_selected->trackKey) == videoID)
            refresh();
    });
    refresh();
}

// A focused child gives up the focus as ~QWidget deletes it, when the members
// of this panel are already destroyed.
AudioPlayerInspector::~AudioPlayerInspector()
{
    disconnect(m_focusWatch);
}

void AudioPlayerInspector::buildHeader()
{
    auto *header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(kPadding, 0, kPadding, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title =
        new CWLabel(QStringLiteral("Local audio"), CWFont::font(13, QFont::DemiBold), CWColor::Name::ink, header);
    m_status = new CWLabel({}, CWFont::font(11), CWColor::Name::faint, header);
    texts->addWidget(title);
    texts->addWidget(m_status);
    row->addLayout(texts);
    row->addStretch(1);
    m_spinner = new CWBusyIndicator(header);
    m_headerSymbol = new QLabel(header);
    m_headerSymbol->setObjectName(QStringLiteral("audioStateSymbol"));
    m_headerSymbol->setFixedSize(16, 16);
    row->addWidget(m_spinner);
    row->addWidget(m_headerSymbol);
    layout()->addWidget(header);
}

void AudioPlayerInspector::buildContent()
{
    m_stack = new QStackedWidget(this);
    m_empty = new CWEmptyState(
        QStringLiteral("headphones"), QStringLiteral("Audio preview"),
        QStringLiteral("Select a request to hear its YouTube audio before adding it to your set."), m_stack);
    m_stack->addWidget(m_empty);

    auto *content = new QWidget(m_stack);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(18);

    // Artwork, title and artist.
    auto *identity = new QVBoxLayout;
    identity->setSpacing(14);
    m_artwork = new CWArtwork(std::nullopt, 148, 12, content);
    identity->addWidget(m_artwork, 0, Qt::AlignHCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    m_title = guestLabel(QStringLiteral("title"), 3, CWFont::font(17, QFont::DemiBold), CWColor::Name::ink, content);
    m_artist = guestLabel(QStringLiteral("artist"), 2, CWFont::font(13), CWColor::Name::muted, content);
    names->addWidget(m_title);
    names->addWidget(m_artist);
    identity->addLayout(names);
    column->addLayout(identity);

    m_progress = new AudioDownloadProgressView(0, false, content);
    column->addWidget(m_progress);

    // Playback position and length.
    m_timeline = new QWidget(content);
    auto *timeline = new QVBoxLayout(m_timeline);
    timeline->setContentsMargins(0, 0, 0, 0);
    timeline->setSpacing(6);
    m_scrubber = new CWAudioScrubber(m_timeline);
    connect(m_scrubber, &CWAudioScrubber::seekRequested, this, [this](double seconds) {
        if (m_engine)
            m_audioPreview->seek(seconds);
    });
    timeline->addWidget(m_scrubber);
    auto *times = new QHBoxLayout;
    const QFont timeFont = CWFont::withMonospacedDigits(CWFont::font(11));
    m_elapsed = new CWLabel({}, timeFont, CWColor::Name::faint, m_timeline);
    m_remaining = new CWLabel({}, timeFont, CWColor::Name::faint, m_timeline);
    times->addWidget(m_elapsed);
    times->addStretch(1);
    times->addWidget(m_remaining);
    timeline->addLayout(times);
    column->addWidget(m_timeline);

    // Play, pause and 15-second skips.
    m_transport = new QWidget(content);
    auto *transport = new QHBoxLayout(m_transport);
    transport->setContentsMargins(0, 0, 0, 0);
    transport->setSpacing(18);
    CWButton *back =
        CWIconButton::make(QStringLiteral("gobackward.15"), {.name = QStringLiteral("Back 15 seconds")}, m_transport);
    m_playPause = CWIconButton::make(QStringLiteral("play.fill"), {}, m_transport); // refresh() names it Play or Pause
    CWButton *forward =
        CWIconButton::make(QStringLiteral("goforward.15"), {.name = QStringLiteral("Forward 15 seconds")}, m_transport);
    transport->addStretch(1);
    transport->addWidget(back);
    transport->addWidget(m_playPause);
    transport->addWidget(forward);
    transport->addStretch(1);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (m_engine)
            m_audioPreview->seek(m_audioPreview->currentTime() - kSkipSeconds);
    });
    connect(forward, &QAbstractButton::clicked, this, [this] {
        if (m_engine)
            m_audioPreview->seek(m_audioPreview->currentTime() + kSkipSeconds);
    });
    connect(m_playPause, &QAbstractButton::clicked, this, [this] {
        if (m_engine)
            m_audioPreview->togglePlayback();
    });
    column->addWidget(m_transport);

    m_preview =
        new CWButton(ButtonStyle::primary, QStringLiteral("Preview audio"), QStringLiteral("play.fill"), content);
    m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_preview, &QAbstractButton::clicked, this, [this] {
        if (m_engine && m_selected)
            m_audioPreview->prepareAndPlay(*m_selected);
    });
    column->addWidget(m_preview);

    // Why the audio is missing.
    m_failure = new NoticeBox(content);
    auto *failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(12, 12, 12, 12);
    failure->setSpacing(6);
    auto *failureTitle = new CWLabel(QStringLiteral("Audio could not be prepared"), CWFont::font(13, QFont::DemiBold),
                                     CWColor::Name::ink, m_failure);
    m_failureMessage = new CWLabel({}, CWFont::font(11), CWColor::Name::muted, m_failure);
    m_failureMessage->setWordWrap(true);
    m_failureMessage->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    failure->addWidget(failureTitle);
    failure->addWidget(m_failureMessage);
    column->addWidget(m_failure);
    m_toolsNotice = new CWLabel({}, CWFont::font(11), CWColor::Name::muted, content);
    m_toolsNotice->setWordWrap(true);
    m_toolsNotice->setText(QStringLiteral("The built-in yt-dlp and FFmpeg tools could not be loaded. Reinstall "
                                          "Cratewise or use CRATEWISE_AUDIO_ENGINE for a developer engine."));
    column->addWidget(m_toolsNotice);

    column->addWidget(new CWDivider(content));

    // The watch page and the Downloads copy: side by side, or one under the
    // other where the panel is too narrow for both (fitLinks).
    m_links = new QBoxLayout(QBoxLayout::LeftToRight);
    m_links->setSpacing(8);
    m_youTube = new CWButton(ButtonStyle::secondary, QStringLiteral("YouTube"), QStringLiteral("safari"), content);
    m_youTube->setObjectName(QStringLiteral("openYouTube"));
    connect(m_youTube, &QAbstractButton::clicked, this, [this] {
        if (m_engine && m_selected)
            m_engine->openYouTube(*m_selected);
    });
    m_downloads =
        new CWButton(ButtonStyle::secondary, QStringLiteral("Show in Downloads"), QStringLiteral("folder"), content);
    m_downloads->setObjectName(QStringLiteral("showInDownloads"));
    connect(m_downloads, &QAbstractButton::clicked, this, [this] {
        if (m_engine && m_selected)
            m_engine->revealInDownloads(*m_selected);
    });
    m_links->addWidget(m_youTube, 0, Qt::AlignLeft);
    m_links->addWidget(m_downloads, 0, Qt::AlignLeft);
    m_links->addStretch(1);
    column->addLayout(m_links);

    column->addStretch(1);

    // Request count and tables.
    auto *footer = new QHBoxLayout;
    const QFont footerFont = CWFont::font(11, QFont::Medium);
    auto *people = new QLabel(content);
    people->setPixmap(CWIcon::pixmap(QStringLiteral("person.2"), 13,
                                     CWColor::resolve(CWColor::Name::faint, Appearance::dark), devicePixelRatioF()));
    m_requests = new CWLabel({}, footerFont, CWColor::Name::faint, content);
    m_tables = guestLabel(QStringLiteral("tables"), 1, footerFont, CWColor::Name::faint, content);
    m_tables->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footer->addWidget(people);
    footer->addWidget(m_requests);
    footer->addStretch(1);
    footer->addWidget(m_tables);
    column->addLayout(footer);

    m_stack->addWidget(content);
    layout()->addWidget(m_stack);
}

QString AudioPlayerInspector::formatTime(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0:00");
    // Clamped before converting, so no value overflows the integer.
    double whole = std::floor(std::clamp(seconds, 0.0, 1e12));
    if (whole < 1)
        whole = 0;
    const auto total = static_cast<long long>(whole);
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

bool AudioPlayerInspector::isSelectedLoaded() const
{
    if (!m_engine)
        return false;
    const std::optional<QueueCard> &active = m_audioPreview->activeTrack();
    if (!active && !m_selected)
        return true;
    return active && m_selected && active->trackKey == m_selected->trackKey;
}

bool AudioPlayerInspector::showsTransport() const
{
    return m_engine && m_selected && isSelectedLoaded() && m_audioPreview->duration() > 0;
}

bool AudioPlayerInspector::showsProgress() const
{
    return m_engine && m_selected
           && m_engine->preparationStatus(*m_selected).kind == AudioPreparationStatus::Kind::Preparing;
}

bool AudioPlayerInspector::showsFailure() const
{
    return m_engine && m_selected && isSelectedLoaded()
           && m_audioPreview->phase().kind == AudioEnginePhase::Kind::Failed;
}

bool AudioPlayerInspector::showsToolsNotice() const
{
    return m_engine && m_selected && !showsFailure() && !m_engine->hasInstallation();
}

bool AudioPlayerInspector::showsDownloadsLink() const
{
    return m_engine && m_selected
           && m_engine->preparationStatus(*m_selected).kind == AudioPreparationStatus::Kind::Ready;
}

// Cached audio plays without the tools.
bool AudioPlayerInspector::isPreviewEnabled() const
{
    if (!m_engine || !m_selected || m_audioPreview->phase().kind == AudioEnginePhase::Kind::Preparing)
        return false;
    return m_engine->hasInstallation() || showsDownloadsLink();
}

QString AudioPlayerInspector::previewText() const
{
    return m_engine && m_audioPreview->phase().kind == AudioEnginePhase::Kind::Preparing
               ? QStringLiteral("Preparing")
               : QStringLiteral("Preview audio");
}

QString AudioPlayerInspector::statusText() const
{
    return m_status->text();
}

void AudioPlayerInspector::setSelectedTrack(const std::optional<QueueCard> &card)
{
    if (m_selected == card)
        return;
    m_selected = card;
    refresh();
}

void AudioPlayerInspector::refreshHeader()
{
    const bool preparing = m_engine && m_audioPreview->phase().kind == AudioEnginePhase::Kind::Preparing;
    m_status->setText(m_engine ? m_audioPreview->statusText() : QString());
    m_status->setColor(preparing ? CWColor::Name::marigold : CWColor::Name::faint);
    m_spinner->setVisible(preparing);
    m_headerSymbol->setVisible(!preparing);
    const bool tools = m_engine && m_engine->hasInstallation();
    m_headerSymbol->setPixmap(
        CWIcon::pixmap(tools ? QStringLiteral("waveform") : QStringLiteral("exclamationmark.triangle"), 16,
                       CWColor::of(tools ? CWColor::Name::muted : CWColor::Name::marigold, this), devicePixelRatioF()));
}

void AudioPlayerInspector::refreshTimeline()
{
    if (!m_engine)
        return;
    const double now = m_audioPreview->currentTime();
    const double length = m_audioPreview->duration();
    m_scrubber->setValues(now, std::max(length, 0.1));
    m_elapsed->setText(formatTime(now));
    m_remaining->setText(QStringLiteral("-") + formatTime(std::max(length - now, 0.0)));
}

void AudioPlayerInspector::refresh()
{
    refreshHeader();
    if (!m_engine || !m_selected) {
        m_stack->setCurrentWidget(m_empty);
        updateSpaceShortcut();
        return;
    }
    const QueueCard &card = *m_selected;
    m_stack->setCurrentIndex(1);
    m_artwork->setUrlString(card.artworkUrl);
    m_title->setFullText(card.title);
    m_artist->setFullText(card.artist);

    const AudioPreparationStatus status = m_engine->preparationStatus(card);
    m_progress->setVisible(status.kind == AudioPreparationStatus::Kind::Preparing);
    if (status.kind == AudioPreparationStatus::Kind::Preparing)
        m_progress->setProgress(status.progress, false);

    const bool transport = showsTransport();
    m_timeline->setVisible(transport);
    m_transport->setVisible(transport);
    updateSpaceShortcut();
    m_preview->setVisible(!transport);
    m_preview->setText(previewText());
    m_preview->setEnabled(isPreviewEnabled());
    const bool playing = m_audioPreview->isPlaying();
    m_playPause->setSymbol(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_playPause->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    refreshTimeline();

    m_failure->setVisible(showsFailure());
    m_failureMessage->setText(showsFailure() ? m_audioPreview->phase().message : QString());
    fitNotice();
    m_toolsNotice->setVisible(showsToolsNotice());
    m_downloads->setVisible(showsDownloadsLink());

    m_requests->setText(QStringLiteral("%1 %2")
                            .arg(card.requests)
                            .arg(card.requests == 1 ? QStringLiteral("request") : QStringLiteral("requests")));
    m_tables->setFullText(DisplayText::isolatedList(card.tables, QStringLiteral(", ")));
    m_tables->setVisible(!card.tables.isEmpty());
}

void AudioPlayerInspector::updateSpaceShortcut()
{
    // The window's focus widget, whether or not the window is active: the
    // shortcut is heard only once it is, and activation changes the focus.
    m_space->setEnabled(showsTransport() && !takesSpace(window()->focusWidget()));
}

// A wrapped label in a nested layout does not always get the height of its
// lines; it is given it for the panel's width.
void AudioPlayerInspector::fitNotice()
{
    const int textWidth = std::max(1, width() - 2 * kPadding - 24);
    m_failureMessage->setMinimumHeight(qMax(0, m_failureMessage->heightForWidth(textWidth)));
}

void AudioPlayerInspector::fitLinks()
{
    const int room = width() - 2 * kPadding;
    const int sideBySide = m_youTube->sizeHint().width() + m_links->spacing() + m_downloads->sizeHint().width();
    m_links->setDirection(sideBySide <= room ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void AudioPlayerInspector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitNotice();
    fitLinks();
}

void AudioPlayerInspector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), CWColor::of(CWColor::Name::inspector, this));
}

#include "Console/QueueView.h"

#include <QStackedWidget>
#include <QVBoxLayout>

#include "Audio/AudioNaming.h"
#include "Audio/AudioPreview.h"
#include "Audio/YouTubeAudioEngine.h"
#include "Console/ConsoleQueueModel.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleViewModel.h"
#include "Console/QueueRow.h"
#include "Console/QueueRowList.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWEmptyState.h"
#include "DesignSystem/Components/CWSectionTitle.h"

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
    m_empty =
        new CWEmptyState(QStringLiteral("music.note.list"), QStringLiteral("No requests yet"),
                         QStringLiteral("New guest requests will appear here and prepare automatically."), m_stack);
    m_list = new QueueRowList(this, this);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);
    setMinimumWidth(440);

    const auto placeRows = [this] { m_list->layoutRows(); };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, placeRows);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, placeRows);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, placeRows);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, placeRows);
    connect(m_model, &QAbstractItemModel::modelReset, this, placeRows);
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) { m_list->rebindRows(from.row(), to.row()); });

    connect(viewModel, &ConsoleViewModel::requestsChanged, this, &QueueView::applyCards);
    if (engine) {
        // A video's status changes for each of thousands of new requests: only
        // the rows in view that show it are bound again.
        const auto rebindVideo = [this](const QString &videoID) {
            m_list->rebindWhere(
                [&videoID](const QueueCard &card) { return AudioNaming::stableVideoID(card.trackKey) == videoID; });
        };
        connect(engine, &YouTubeAudioEngine::preparationStatusChanged, this, rebindVideo);
        connect(engine, &YouTubeAudioEngine::downloadsCopyStatusChanged, this, rebindVideo);
        const auto rebindAll = [this] { m_list->layoutRows(true); };
        AudioPreview *preview = engine->preview();
        connect(preview, &AudioPreview::isPlayingChanged, this, rebindAll);
        connect(preview, &AudioPreview::activeTrackChanged, this, rebindAll);
        connect(preview, &AudioPreview::phaseChanged, this, [this] {
            if (m_engine && m_engine->preview()->phase().kind == AudioEnginePhase::Kind::Ready)
                resolveVisible(true);
        });
    }
    if (observer)
        connect(observer, &ConsoleRequestObserver::readyAudioURLsChanged, this, &QueueView::readyFileChanged);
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

QueueRowHost::RowState QueueView::rowState(const QueueCard &card) const
{
    const AudioPreview *preview = m_engine ? m_engine->preview() : nullptr;
    const bool playing =
        preview && preview->isPlaying() && preview->activeTrack() && preview->activeTrack()->trackKey == card.trackKey;
    const bool selected = m_selected && m_selected->trackKey == card.trackKey;
    return {.selected = selected,
            .hovering = m_hoveredKey == card.trackKey,
            .playing = playing,
            .control = audioControl(card)};
}

void QueueView::rowsPlaced()
{
    resolveVisible(false);
}

bool QueueView::isMarkingPlayed(const QString &trackKey) const
{
    return m_tracks.value(trackKey).isMarkingPlayed;
}

QStringList QueueView::visibleKeys() const
{
    QStringList out;
    for (QueueRow *row : m_list->shownRows())
        out.append(row->card().trackKey);
    return out;
}

quint64 QueueView::bindCount() const
{
    return m_list->binds();
}

QWidget *QueueView::rowWidget(const QString &trackKey) const
{
    for (QueueRow *row : m_list->shownRows()) {
        if (row->card().trackKey == trackKey)
            return row;
    }
    return nullptr;
}

bool QueueView::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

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

void QueueView::readyFileChanged(const QString &trackKey)
{
    if (!m_observer || m_model->rowOf(trackKey) < 0)
        return;
    // A track the observer made ready takes that file as its found one. Only
    // that track: in a burst of thousands, every readiness would otherwise go
    // through every file made ready before it.
    const auto ready = m_observer->readyAudioURLs().constFind(trackKey);
    if (ready == m_observer->readyAudioURLs().cend())
        return;
    TrackState &state = m_tracks[trackKey];
    if (state.cachedPath != *ready) {
        state.cachedPath = *ready;
        rebindKey(trackKey);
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
        m_engine->preview()->prepareAndPlay(card);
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
    AudioPreview *preview = engine ? engine->preview() : nullptr;
    if (preview && preview->activeTrack() && preview->activeTrack()->trackKey == card.trackKey)
        preview->stopPlayback(true);
    if (!guard)
        co_return;
    if (m_model->rowOf(card.trackKey) < 0) {
        m_tracks.remove(card.trackKey);
        co_return;
    }
    m_tracks[card.trackKey].isMarkingPlayed = false;
    rebindKey(card.trackKey);
}

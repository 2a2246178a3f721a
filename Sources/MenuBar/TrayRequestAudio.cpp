/*
 * Joins three sources into the one status a tray row shows: the engine's preparation, its
 * Downloads copy and the file found in its cache. Signals from the feed or engine lead to
 * refresh(), which computes the status anew and announces it only when it differs. Cache lookups
 * start with beginLookups() and run one at a time. The slow work sits in static coroutines that
 * take their values as parameters, because this object, the feed or the engine can go while they
 * wait.
 */
#include "MenuBar/TrayRequestAudio.h"

#include <QFileInfo>

#include "Audio/AudioDownloadProgress.h"
#include "Audio/YouTubeAudioEngine.h"
#include "Console/QueueAudioControl.h"

// A pure mapping without state: the same three inputs give the same status, so it can be called
// without an engine.
TrayRequestAudio::Status TrayRequestAudio::statusFor(const AudioPreparationStatus &preparation,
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
        // Percent and stage both come from the one progress value, so the number and its text
        // agree.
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
    // Both leave the default status, kind none, so the row shows no audio control.
    case Kind::markingSpinner:
    case Kind::nothing:
        break;
    }
    return status;
}

TrayRequestAudio::TrayRequestAudio(const QueueCard &card, LiveEventFeed *event, QObject *parent)
    : QObject(parent)
    , m_card(card)
    , m_event(event)
    , m_client(event ? event->client() : CratewiseClient(QUrl(), QString()))
{
    connectEvent();
    connectEngine();
}

TrayRequestAudio::~TrayRequestAudio() = default;

void TrayRequestAudio::setCard(const QueueCard &card)
{
    if (card == m_card)
        return;
    m_card = card;
    // Actions handed out earlier hold the old card by value, so holders have to take new ones.
    // This goes out even if the status stays the same.
    Q_EMIT actionsChanged();
    refresh();
}

void TrayRequestAudio::setEvent(LiveEventFeed *event)
{
    if (event == m_event)
        return;
    // Cuts every connection from the old feed, so a later engine change there can't reach this
    // request.
    if (m_event)
        disconnect(m_event, nullptr, this, nullptr);
    m_event = event;
    m_client = event ? event->client() : CratewiseClient(QUrl(), QString());
    connectEvent();
    connectEngine();
    // The engine may be the same while the feed and client that a drop reaches are not.
    Q_EMIT actionsChanged();
}

void TrayRequestAudio::setShowInFolder(std::function<void(const QString &)> show)
{
    m_showInFolder = std::move(show);
    Q_EMIT actionsChanged();
}

void TrayRequestAudio::connectEvent()
{
    if (m_event)
        connect(m_event, &LiveEventFeed::audioEngineChanged, this, &TrayRequestAudio::connectEngine);
}

void TrayRequestAudio::connectEngine()
{
    YouTubeAudioEngine *next = m_event ? m_event->audioEngine() : nullptr;
    // Stops when the same engine is already listened to, or when there was none and still is none.
    // An engine without a connection goes on and gets connected.
    if (next == m_engine && (m_preparationConnection || !next))
        return;
    disconnect(m_preparationConnection);
    disconnect(m_copyConnection);
    m_engine = next;
    if (next) {
        // Preparation signals pass through engineStateChanged, which may start a lookup; copy
        // signals only need the status computed again.
        m_preparationConnection =
            connect(next, &YouTubeAudioEngine::preparationStatusChanged, this, &TrayRequestAudio::engineStateChanged);
        m_copyConnection =
            connect(next, &YouTubeAudioEngine::downloadsCopyStatusChanged, this, &TrayRequestAudio::refresh);
        // The baseline for engineStateChanged: only a preparation that differs from this one
        // counts as news.
        m_lastPreparation = next->preparationStatus(m_card);
    } else {
        m_lastPreparation = AudioPreparationStatus::idle();
    }
    Q_EMIT actionsChanged();
    // Another engine may have the track in its cache already.
    if (m_looksUp)
        resolveCachedAudio();
    refresh();
}

void TrayRequestAudio::engineStateChanged()
{
    const AudioPreparationStatus preparation =
        m_engine ? m_engine->preparationStatus(m_card) : AudioPreparationStatus::idle();
    // Without this stop, each signal that changes nothing for this card could start another cache
    // lookup.
    if (preparation == m_lastPreparation)
        return;
    m_lastPreparation = preparation;
    // A track that just finished preparing is found in the cache this way.
    if (m_looksUp)
        resolveCachedAudio();
    refresh();
}

TrayRequestAudio::Status TrayRequestAudio::currentStatus() const
{
    // Without an engine the preparation counts as idle and there is no copy, but a path found
    // earlier still takes part.
    return m_engine
               ? statusFor(m_engine->preparationStatus(m_card), m_engine->downloadsCopyStatus(m_card), m_cachedPath)
               : statusFor(AudioPreparationStatus::idle(), std::nullopt, m_cachedPath);
}

void TrayRequestAudio::refresh()
{
    // Compares all fields, so progress going from 40 to 41 percent is announced and a repeated 41
    // is not.
    Status next = currentStatus();
    if (next == m_status)
        return;
    m_status = std::move(next);
    Q_EMIT statusChanged();
}

void TrayRequestAudio::beginLookups()
{
    if (std::exchange(m_looksUp, true))
        return;
    resolveCachedAudio();
}

void TrayRequestAudio::resolveCachedAudio()
{
    // One lookup runs at a time, and a path this same engine gave is final. A lookup that found
    // nothing leaves no path, so the next preparation change asks again.
    if (m_lookingUp || !m_engine || (m_cachedPath && m_answeredBy == m_engine))
        return;
    m_lookingUp = true;
    lookUp(QPointer<TrayRequestAudio>(this), m_engine, m_card);
}

// Static with parameters by value: they live in the coroutine's frame, while members reached
// through this could be gone after the wait.
QCoro::Task<> TrayRequestAudio::lookUp(QPointer<TrayRequestAudio> audio, QPointer<YouTubeAudioEngine> engine,
                                       QueueCard card)
{
    // The task runs at once up to its first wait, so the engine the caller just checked is still
    // there.
    const std::optional<QString> path = co_await engine->cachedAudioURL(card);
    // This has to come before any member is touched: the row may have been removed during the
    // wait.
    if (!audio)
        co_return;
    // Cleared before the engine check at the end, whose new lookup would otherwise be turned away.
    // If the request moves from engine A to B during a lookup, B's own lookup is refused at first
    // and is made up for here once A has answered.
    audio->m_lookingUp = false;
    if (path) {
        audio->m_cachedPath = path;
        audio->m_answeredBy = engine;
        audio->refresh();
    }
    // The request moved to another engine while this one looked.
    if (engine != audio->m_engine)
        audio->resolveCachedAudio();
}

void TrayRequestAudio::retry()
{
    // The task isn't kept; it runs on by itself with its own copies of engine and card.
    prepareAgain(m_engine, m_card);
}

QCoro::Task<> TrayRequestAudio::prepareAgain(QPointer<YouTubeAudioEngine> engine, QueueCard card)
{
    if (!engine)
        co_return;
    // The outcome shows through the engine's status.
    const AudioResult<QString> ignored = co_await engine->prepare(card, true);
    Q_UNUSED(ignored);
}

std::function<void()> TrayRequestAudio::revealAction() const
{
    // Copies the values of this moment; the engine copy is a weak pointer, which revealFile checks
    // when the click comes.
    return [engine = m_engine, card = m_card, show = m_showInFolder] { revealFile(engine, card, show); };
}

std::function<void()> TrayRequestAudio::dropAction() const
{
    return [event = m_event, client = m_client, card = m_card] {
        // Hidden at once by the feed; posted even when the feed is gone by then.
        LiveEventFeed::markDropped(event, client, card);
    };
}

QCoro::Task<> TrayRequestAudio::revealFile(QPointer<YouTubeAudioEngine> engine, QueueCard card,
                                           std::function<void(const QString &)> show)
{
    // Until a way to show files is set, a click ends here and no copy is written.
    if (!engine || !show)
        co_return;
    const std::optional<DownloadsCopyStatus> copy = engine->downloadsCopyStatus(card);
    // The engine's word isn't enough: the user may have moved or deleted the saved file since, so
    // it has to exist on disk.
    if (copy && copy->kind == DownloadsCopyStatus::Kind::Saved && QFileInfo::exists(copy->path)) {
        show(copy->path);
        co_return;
    }
    const AudioPreparationStatus preparation = engine->preparationStatus(card);
    if (preparation.kind != AudioPreparationStatus::Kind::Ready)
        co_return;
    // No saved copy on disk: write one and show it, or show the ready file itself.
    const AudioResult<QString> written = co_await engine->ensureDownloadsCopy(card);
    // The ready path was read before the wait, so it still serves as the fallback when writing the
    // copy fails.
    show(written ? written.value() : preparation.path);
}

#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "Audio/AudioEngineModels.h"
#include "Console/LiveEventFeed.h"
#include "Models/ConsoleModels.h"
#include "Networking/CratewiseClient.h"

class YouTubeAudioEngine;

// One waiting request's audio as the tray sees it: it follows the feed's engine
// for the request, finds its file in the engine's cache, and says how far the
// audio has come in the tray's few kinds. It asks the engine to prepare again,
// and hands out the click (show the file in its folder) and the accepted drop
// (hide the request and post it as played).
//
// Owner: its row. Thread: GUI thread only. The feed is held weakly; an accepted
// drop is posted even when the feed went.
// Cancellation: lookups and retries in flight write nothing once this is gone;
// the actions it hands out hold values, not this, and may run after it went.
class TrayRequestAudio final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayRequestAudio)

public:
    // What the row's right side shows: the queue's audio control for the engine's
    // states and the cached file, drawn in the tray's few kinds.
    struct Status {
        enum class Kind { none, drag, progress, retry, saving };
        Kind kind = Kind::none;
        QString dragPath; // drag: the file offered
        int percent = 0;  // progress
        QString help;     // progress: the stage; retry: the failure; saving: "Saving to Downloads"

        bool operator==(const Status &) const = default;
    };
    static Status statusFor(const AudioPreparationStatus &preparation, const std::optional<DownloadsCopyStatus> &copy,
                            const std::optional<QString> &cachedPath);

    TrayRequestAudio(const QueueCard &card, LiveEventFeed *event, QObject *parent = nullptr);
    ~TrayRequestAudio() override;

    const QueueCard &card() const { return m_card; }
    void setCard(const QueueCard &card);
    LiveEventFeed *event() const { return m_event.data(); }
    // The status, the retry and the actions follow `event` from now on.
    void setEvent(LiveEventFeed *event);
    // How the click shows a file in its folder; nothing is shown until set.
    void setShowInFolder(std::function<void(const QString &)> show);

    // As of the last statusChanged.
    const Status &status() const { return m_status; }
    // Asked of the engine now: another song's copy may have taken the name of
    // the one in status() since.
    Status currentStatus() const;

    // The row appeared: from now on the cache is asked for the file, so that
    // rows never shown ask nothing.
    void beginLookups();
    // Asks the engine to prepare the audio again; the outcome shows in the status.
    void retry();
    // The click and the accepted drop with the values they act on now; taken
    // again on actionsChanged.
    std::function<void()> revealAction() const;
    std::function<void()> dropAction() const;

Q_SIGNALS:
    void statusChanged();
    void actionsChanged();

private:
    void connectEvent();
    void connectEngine();
    void engineStateChanged();
    void refresh();
    void resolveCachedAudio();
    static QCoro::Task<> lookUp(QPointer<TrayRequestAudio> audio, QPointer<YouTubeAudioEngine> engine, QueueCard card);
    static QCoro::Task<> prepareAgain(QPointer<YouTubeAudioEngine> engine, QueueCard card);
    static QCoro::Task<> revealFile(QPointer<YouTubeAudioEngine> engine, QueueCard card,
                                    std::function<void(const QString &)> show);

    QueueCard m_card;
    QPointer<LiveEventFeed> m_event;
    CratewiseClient m_client;
    std::optional<QString> m_cachedPath;
    bool m_looksUp = false;
    bool m_lookingUp = false;
    // The engine whose cache gave m_cachedPath: another one (a hand-over) is
    // asked again, so that it knows the file ready and saves its copy.
    QPointer<YouTubeAudioEngine> m_answeredBy;
    AudioPreparationStatus m_lastPreparation;
    Status m_status;
    QPointer<YouTubeAudioEngine> m_engine;
    QMetaObject::Connection m_preparationConnection;
    QMetaObject::Connection m_copyConnection;
    std::function<void(const QString &)> m_showInFolder;
};

#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "Audio/AudioEngineModels.h"
#include "Console/LiveEventFeed.h"
#include "Models/ConsoleModels.h"
#include "Networking/CratewiseClient.h"

class CWArtwork;
class CWBusyIndicator;
class CWButton;
class MixerFileDragSource;
class YouTubeAudioEngine;

// One waiting request in the tray panel: artwork, title, request count and the
// artist (or the event's name), and on the right how far its audio has come.
// Once a file can be handed over the whole row is a drag source: a drop that
// another application accepts hides the request and posts it as played; a
// click shows the file in its folder.
//
// Owner: the panel, which keys rows by request id and binds a row again when its
// request comes from another feed. Thread: GUI thread only. The feed is held
// weakly; an accepted drop is posted even when the feed went.
// Cancellation: lookups and retries in flight write nothing once the row is gone.
class MenuBarRequestRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBarRequestRow)

public:
    static constexpr int kMinHeight = 54;
    static inline const QString kDragHelp =
        QStringLiteral("Drag onto a deck in your DJ software. Click to show it in its folder.");

    // What the right side shows: the queue's audio control for the engine's states
    // and the cached file, drawn in the tray's few kinds.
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
    // "1 request", else "<n> requests" (0 included).
    static QString countText(qint64 requests);

    MenuBarRequestRow(const QueueCard &card, LiveEventFeed *event, bool showsEventName, QWidget *parent = nullptr);
    ~MenuBarRequestRow() override;

    const QueueCard &card() const { return m_card; }
    void setCard(const QueueCard &card);
    LiveEventFeed *event() const { return m_event.data(); }
    // Click, Retry, an accepted drop and the status follow `event` from now on.
    void setEvent(LiveEventFeed *event);
    bool showsEventName() const { return m_showsEventName; }
    void setShowsEventName(bool shows);
    // How the row shows a file in its folder; the file manager unless replaced.
    void setShowInFolder(std::function<void(const QString &)> show);

    const Status &status() const { return m_status; }
    QString secondLineText() const;
    // The two lines as painted at the row's width: elided to fit, each in a
    // direction isolate so that a guest's text cannot reorder the row.
    QString shownTitle() const;
    QString shownSecondLine() const;
    MixerFileDragSource *dragSource() const { return m_drag; }
    CWButton *retryButton() const { return m_retry; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void connectEvent();
    void connectEngine();
    void engineStateChanged();
    Status currentStatus() const;
    void refresh();
    void layoutChildren();
    void resolveCachedAudio();
    void retry();
    void updateDragActions();
    static QCoro::Task<> lookUp(QPointer<MenuBarRequestRow> row, QPointer<YouTubeAudioEngine> engine, QueueCard card);
    static QCoro::Task<> prepareAgain(QPointer<YouTubeAudioEngine> engine, QueueCard card);
    static QCoro::Task<> revealFile(QPointer<YouTubeAudioEngine> engine, QueueCard card,
                                    std::function<void(const QString &)> show);
    YouTubeAudioEngine *engine() const;
    QRect statusRect() const;
    int textRight() const;
    int countColumnWidth() const;

    QueueCard m_card;
    QPointer<LiveEventFeed> m_event;
    CratewiseClient m_client;
    QString m_eventName; // cleaned: a name from a link has not been through a record's decode
    bool m_showsEventName;
    std::optional<QString> m_cachedPath;
    bool m_hovering = false;
    bool m_appeared = false;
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

    CWArtwork *m_artwork;
    CWButton *m_retry;
    CWBusyIndicator *m_saving;
    MixerFileDragSource *m_drag;
};

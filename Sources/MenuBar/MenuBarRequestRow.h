#pragma once

#include <functional>

#include <QString>
#include <QWidget>

#include "MenuBar/TrayRequestAudio.h"
#include "Models/ConsoleModels.h"

class CWArtwork;
class CWBusyIndicator;
class CWButton;
class LiveEventFeed;
class MixerFileDragSource;

// One waiting request in the tray panel: artwork, title, request count and the
// artist (or the event's name), and on the right how far its audio has come.
// Once a file can be handed over the whole row is a drag source: a drop that
// another application accepts hides the request and posts it as played; a
// click shows the file in its folder.
//
// The row draws and lays out; its TrayRequestAudio follows the engine, looks up
// the file, and acts on a click, a Retry and an accepted drop.
//
// Owner: the panel, which keys rows by request id and binds a row again when its
// request comes from another feed. Thread: GUI thread only. The feed is held
// weakly; an accepted drop is posted even when the feed went.
// Cancellation: lookups and retries in flight write nothing once the row is gone
// (its TrayRequestAudio goes with it); a drag's actions hold values, not the row.
class MenuBarRequestRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBarRequestRow)

public:
    static constexpr int kMinHeight = 54;
    static inline const QString kDragHelp =
        QStringLiteral("Drag onto a deck in your DJ software. Click to show it in its folder.");

    // What the right side shows.
    using Status = TrayRequestAudio::Status;
    // "1 request", else "<n> requests" (0 included).
    static QString countText(qint64 requests);

    MenuBarRequestRow(const QueueCard &card, LiveEventFeed *event, bool showsEventName, QWidget *parent = nullptr);
    ~MenuBarRequestRow() override;

    const QueueCard &card() const { return m_audio->card(); }
    void setCard(const QueueCard &card);
    LiveEventFeed *event() const { return m_audio->event(); }
    // Click, Retry, an accepted drop and the status follow `event` from now on.
    void setEvent(LiveEventFeed *event);
    bool showsEventName() const { return m_showsEventName; }
    void setShowsEventName(bool shows);
    // How the row shows a file in its folder; the file manager unless replaced.
    void setShowInFolder(std::function<void(const QString &)> show);

    const Status &status() const { return m_audio->status(); }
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
    void followEventName();
    void showStatus();
    void layoutChildren();
    void updateDragActions();
    QRect statusRect() const;
    int textRight() const;
    int countColumnWidth() const;

    TrayRequestAudio *m_audio;
    QString m_eventName; // cleaned: a name from a link has not been through a record's decode
    bool m_showsEventName;
    bool m_hovering = false;

    CWArtwork *m_artwork;
    CWButton *m_retry;
    CWBusyIndicator *m_saving;
    MixerFileDragSource *m_drag;
};

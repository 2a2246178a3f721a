#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "Pairing/PairedSession.h"

class AudioPlayerInspector;
class AudioReactiveParticleField;
class CWElidedLabel;
class CWLabel;
class ConsoleRequestObserver;
class ConsoleViewModel;
class EndEventView;
class GuestCountView;
class LiveEventRoad;
class ModeToggleView;
class QHBoxLayout;
class QSpacerItem;
class QueueView;
class ReducedMotionMonitor;
class YouTubeAudioEngine;

// The live console of one event: toolbar (way back, event name and sync state,
// room mode, guests, "End event"), an error banner, the request queue beside the
// player inspector, over the audio ribbon. It shows the event's live road
// (LiveEventRoad: state model, audio engine, request observer), which it opens
// when first shown and closes as it goes, and calls `onDone` when the DJ goes back to
// the events or has ended the event. While the end-event sheet is up, the way
// back (button and Ctrl+[) and the controls behind the sheet do nothing. When the
// service no longer knows the DJ's session, it says so and offers "Sign in
// again" (signInAgainRequested), as the home does. With a
// reduced-motion monitor, the ribbon follows the desktop's setting and its changes.
//
// Owner: the root view, which calls disappear() before deleting it (the steps
// run in order, at most once; the destructor runs them if nobody did).
// Thread: GUI thread only. Downloads already under way run on after it goes.
class ConsoleView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsoleView)

public:
    ConsoleView(PairedSession session, std::function<void()> onDone, ReducedMotionMonitor *reducedMotion = nullptr,
                QWidget *parent = nullptr);
    // With the audio tools looked for in `audioResourcesDir` instead of the bundle's.
    ConsoleView(PairedSession session, const QString &audioResourcesDir, std::function<void()> onDone,
                ReducedMotionMonitor *reducedMotion = nullptr, QWidget *parent = nullptr);
    ~ConsoleView() override;

    const PairedSession &session() const { return m_session; }
    LiveEventRoad *road() const { return m_road; }
    ConsoleViewModel *viewModel() const;
    YouTubeAudioEngine *audioEngine() const;
    ConsoleRequestObserver *requestObserver() const;
    QueueView *queueView() const { return m_queue; }
    AudioPlayerInspector *inspector() const { return m_inspector; }
    ModeToggleView *modeToggle() const { return m_mode; }
    GuestCountView *guestCount() const { return m_guests; }
    AudioReactiveParticleField *backdrop() const { return m_backdrop; }
    // The end-event sheet while it shows.
    EndEventView *endEventSheet() const;

    // The event's name as the header shows it (cleaned, before eliding and isolation).
    QString eventNameText() const;
    QString syncText() const;
    QString codeText() const;
    QString errorBannerText() const;
    bool showsErrorBanner() const;

    void showEndEvent();
    // Closes the road: stops polling and the observer, stops the preview and
    // gives the event back to the hub.
    void disappear();

Q_SIGNALS:
    // "Sign in again" after the session ended: the root signs this machine out.
    void signInAgainRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildToolbar(const std::function<void()> &back);
    void fitToolbar();
    void refreshSync();
    void refreshBanner();
    void refreshBackdrop();
    void closeEndEvent();

    PairedSession m_session;
    std::function<void()> m_onDone;
    LiveEventRoad *m_road;
    AudioReactiveParticleField *m_backdrop = nullptr;
    QWidget *m_content = nullptr;
    QHBoxLayout *m_toolbarRow = nullptr;
    QSpacerItem *m_titlesGap = nullptr;
    QWidget *m_brand = nullptr;
    CWElidedLabel *m_name = nullptr;
    CWLabel *m_sync = nullptr;
    CWLabel *m_code = nullptr;
    QWidget *m_banner = nullptr;
    CWLabel *m_bannerText = nullptr;
    QWidget *m_signInAgain = nullptr;
    ModeToggleView *m_mode = nullptr;
    GuestCountView *m_guests = nullptr;
    QueueView *m_queue = nullptr;
    AudioPlayerInspector *m_inspector = nullptr;
    QWidget *m_sheetLayer = nullptr;
    QPointer<EndEventView> m_endSheet;
    bool m_sessionEnded = false;
};

#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "Models/ConsoleModels.h"

class AudioDownloadProgressView;
class AudioPreview;
class CWArtwork;
class CWAudioScrubber;
class CWButton;
class CWElidedLabel;
class CWLabel;
class CWEmptyState;
class QBoxLayout;
class QLabel;
class QShortcut;
class QStackedWidget;
class YouTubeAudioEngine;

// The panel beside the request queue. It shows the selected request with a
// preview button, or a timeline and transport once its MP3 plays; while the MP3
// is made, how far along it is; a failure or missing-tools notice; and buttons
// for the watch page and the Downloads copy. It keeps nothing of its own but
// the selection: it redraws from the engine's preview (AudioPreview).
// Space plays and pauses while the transport is shown (a window shortcut),
// unless the focus is on a control that takes Space itself: a button, check
// box, combo box, list or text field.
// "Show in Downloads" goes through the engine's revealFileRequested, which its
// owner connects to the file manager.
// Owner: its parent widget. Thread: GUI. The engine must outlive it.
class AudioPlayerInspector final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioPlayerInspector)

public:
    explicit AudioPlayerInspector(YouTubeAudioEngine *engine, QWidget *parent = nullptr);
    ~AudioPlayerInspector() override;

    void setSelectedTrack(const std::optional<QueueCard> &card);
    const std::optional<QueueCard> &selectedTrack() const { return m_selected; }

    // "m:ss" of whole seconds (minutes not limited to 59); "0:00" for values
    // below one second, negative or not finite.
    static QString formatTime(double seconds);

    // What is shown, for tests and the window that embeds the panel.
    bool isSelectedLoaded() const;
    bool showsTransport() const;
    bool showsProgress() const;
    bool showsFailure() const;
    bool showsToolsNotice() const;
    bool showsDownloadsLink() const;
    bool isPreviewEnabled() const;
    QString previewText() const;
    QString statusText() const;

    QSize sizeHint() const override { return {320, 640}; }
    QSize minimumSizeHint() const override { return {220, 0}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader();
    void buildContent();
    void refresh();
    void refreshHeader();
    void refreshTimeline();
    void fitNotice();
    void fitLinks();
    void updateSpaceShortcut();

    QPointer<YouTubeAudioEngine> m_engine;
    QPointer<AudioPreview> m_audioPreview; // the engine's
    std::optional<QueueCard> m_selected;

    CWLabel *m_status = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_headerSymbol = nullptr;
    QStackedWidget *m_stack = nullptr;
    CWEmptyState *m_empty = nullptr;
    CWArtwork *m_artwork = nullptr;
    CWElidedLabel *m_title = nullptr;
    CWElidedLabel *m_artist = nullptr;
    AudioDownloadProgressView *m_progress = nullptr;
    QWidget *m_timeline = nullptr;
    CWAudioScrubber *m_scrubber = nullptr;
    CWLabel *m_elapsed = nullptr;
    CWLabel *m_remaining = nullptr;
    QWidget *m_transport = nullptr;
    CWButton *m_playPause = nullptr;
    CWButton *m_preview = nullptr;
    QWidget *m_failure = nullptr;
    CWLabel *m_failureMessage = nullptr;
    CWLabel *m_toolsNotice = nullptr;
    QBoxLayout *m_links = nullptr;
    CWButton *m_youTube = nullptr;
    CWButton *m_downloads = nullptr;
    CWLabel *m_requests = nullptr;
    CWElidedLabel *m_tables = nullptr;
    QShortcut *m_space = nullptr;
    QMetaObject::Connection m_focusWatch;
};

#pragma once

#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "YouTube/BrowserNavigationPolicy.h"
#include "YouTube/WebPageModule.h"
#include "YouTube/YouTubeVideo.h"

class QWidget;

// The browser window's page: keeps it on the video site, reads which video is
// showing, and publishes what the window draws (the selected video, back and
// forward, loading, an error text). The page comes from the browser module,
// loaded on the first model; when the browser cannot run, `unavailableReason`
// says why and every operation does nothing.
//
// A load whose main document gets no answer within kLoadTimeoutMs is stopped
// with kLoadFailedText; once the page has its document it is never stopped for
// the images or scripts still coming.
//
// Page readings run the reading script in the page's own world, so what comes
// back is the page's to choose: one reading at a time, dropped after 2 s, and
// only three bounded strings that name the video of the address are taken.
//
// Owner: the browser window; the page's view is a child of `viewParent` and
// goes with it. Thread: GUI thread only.
class YouTubeBrowserModel final : public QObject, private WebPageModule::PageClient {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YouTubeBrowserModel)

public:
    static constexpr int kReadingIntervalMs = 1000;
    static constexpr int kReadingTimeoutMs = 2000;
    static constexpr int kLoadTimeoutMs = 60'000;

    static inline const QString kLoadFailedText =
        QStringLiteral("YouTube could not load. Check your connection and try reloading.");
    static inline const QString kTerminatedText = QStringLiteral("The browser stopped responding. Reload to continue.");

    explicit YouTubeBrowserModel(QWidget *viewParent, QObject *parent = nullptr);
    ~YouTubeBrowserModel() override;

    // The page's view, or null when the browser is unavailable.
    QWidget *webView() const;
    const QString &unavailableReason() const { return m_unavailableReason; }

    const std::optional<YouTubeVideo> &selectedVideo() const { return m_selectedVideo; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QUrl url() const;
    // The renderer's process, 0 while there is none.
    qint64 renderProcessId() const;

    // The window is on screen: loads the home page the first time, starts reading.
    void resume();
    // The window left the screen: stops reading and pauses media in the page.
    void suspend();
    // What the DJ typed: a video's watch page or the site's search.
    void navigate(const QString &text);
    void goBack();
    void goForward();
    // Reloads the page; the home page when nothing has loaded yet.
    void reload();

    // How long a main document may go without an answer (kLoadTimeoutMs);
    // the seam for tests.
    void setLoadTimeout(int milliseconds);

    // The window the view lives in; external links open only while it is active.
    bool windowIsActive() const;

Q_SIGNALS:
    void selectedVideoChanged();
    // canGoBack, canGoForward or isLoading changed.
    void navigationFlagsChanged();
    void errorChanged();
    // A reading finished (taken or not); for tests and diagnostics.
    void pageRead();
    // A clicked link was handed to the desktop's default browser.
    void openedExternally(const QUrl &url);

private:
    // PageClient
    bool acceptNavigation(const QUrl &url, BrowserNavigationPolicy::Kind kind, bool isMainFrame) override;
    void newWindowRequested(const QUrl &url, bool userInitiated) override;
    void loadStarted() override;
    void loadFinished(WebPageModule::LoadOutcome outcome) override;
    void urlChanged() override;
    void navigationStateChanged() override;
    void renderProcessTerminated() override;

    void refreshNavigationState();
    void navigationChanged();
    void refreshSelection();
    void finishReading(quint64 reading, const QUrl &pageURL, const QString &videoID, const QVariant &result);
    void showLoadFailure();
    void load(const QUrl &url);
    void openExternally(const QUrl &url);
    void setSelectedVideo(const std::optional<YouTubeVideo> &video, bool announceEqual = false);
    void setError(const std::optional<QString> &error);

    std::unique_ptr<WebPageModule::Page> m_page;
    QString m_unavailableReason;
    std::optional<YouTubeVideo> m_selectedVideo;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    bool m_everLoaded = false;
    bool m_requestedHome = false;
    QTimer m_readingLoop;
    QTimer m_loadTimeout;
    quint64 m_readingGeneration = 0;
    bool m_readingInFlight = false;
    ExternalOpenThrottle m_externalThrottle;
    QElapsedTimer m_clock;
};

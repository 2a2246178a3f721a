/*
 * Drives one browser page and keeps what the window shows of it: navigation flags, an error text
 * and the selected video. Commands go to m_page, and the page answers through the client
 * callbacks, which refresh that state. Between resume and suspend a timer calls refreshSelection,
 * which runs a script in the page; finishReading checks the answer against the current address
 * before selecting a video. m_readingGeneration and m_readingInFlight tie each answer to its
 * reading: whatever abandons a reading raises the first and clears the second.
 */
#include "YouTube/YouTubeBrowserModel.h"

#include <QDesktopServices>
#include <QWidget>

#include "YouTube/PageReading.h"
#include "YouTube/WebEngineLoader.h"

using WebPageModule::LoadOutcome;

YouTubeBrowserModel::YouTubeBrowserModel(QWidget *viewParent, QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    if (const auto createPage = WebEngineLoader::pageFactory(&m_unavailableReason))
        m_page.reset(createPage(this, viewParent));
    // The factory can succeed and createPage still return null, for example for a null viewParent;
    // that case needs a reason too.
    if (!m_page && m_unavailableReason.isEmpty())
        m_unavailableReason = QStringLiteral("The YouTube browser could not be loaded.");

    m_readingLoop.setInterval(kReadingIntervalMs);
    m_readingLoop.setTimerType(Qt::PreciseTimer);
    connect(&m_readingLoop, &QTimer::timeout, this, &YouTubeBrowserModel::refreshSelection);
    m_loadTimeout.setSingleShot(true);
    m_loadTimeout.setInterval(kLoadTimeoutMs);
    connect(&m_loadTimeout, &QTimer::timeout, this, [this] {
        // Only a main document with no answer times out: a page on screen goes
        // on showing itself while its images or scripts take their time.
        if (!m_page || !m_page->isLoading() || m_page->documentCommitted())
            return;
        // If the stop is reported back as an aborted load, loadFinished leaves the error alone, so
        // the failure text set next stays.
        m_page->stop();
        showLoadFailure();
    });
}

// The page goes first: its callbacks must not reach a half-destroyed model.
YouTubeBrowserModel::~YouTubeBrowserModel()
{
    m_page.reset();
}

QWidget *YouTubeBrowserModel::webView() const
{
    return m_page ? m_page->view() : nullptr;
}

QUrl YouTubeBrowserModel::url() const
{
    return m_page ? m_page->url() : QUrl();
}

qint64 YouTubeBrowserModel::renderProcessId() const
{
    return m_page ? m_page->renderProcessId() : 0;
}

void YouTubeBrowserModel::resume()
{
    if (!m_page)
        return;
    // Home is requested once, and only while the page has no address; later resumes leave the page
    // where it was.
    if (!m_requestedHome && m_page->url().isEmpty()) {
        m_requestedHome = true;
        load(YouTubeVideo::homeURL());
    }
    if (!m_readingLoop.isActive()) {
        m_readingLoop.start();
        refreshSelection();
    }
}

void YouTubeBrowserModel::suspend()
{
    m_readingLoop.stop();
    // A reading in flight is dropped: nothing is read while the window is hidden.
    ++m_readingGeneration;
    // Once the generation has moved on, neither the late answer nor the reading's timeout clears
    // this flag; left set, it would block the readings after the next resume.
    m_readingInFlight = false;
    if (m_page)
        m_page->pauseMedia();
}

void YouTubeBrowserModel::navigate(const QString &text)
{
    const std::optional<QUrl> destination = YouTubeVideo::destination(text);
    // Text that gives no destination leaves the page, the selection and the error as they were.
    if (!destination || !m_page)
        return;
    setSelectedVideo(std::nullopt);
    setError(std::nullopt);
    load(*destination);
}

void YouTubeBrowserModel::goBack()
{
    if (m_page)
        m_page->goBack();
}

void YouTubeBrowserModel::goForward()
{
    if (m_page)
        m_page->goForward();
}

void YouTubeBrowserModel::reload()
{
    if (!m_page)
        return;
    // A page that never loaded has nothing to reload.
    if (!m_everLoaded) {
        setError(std::nullopt);
        load(YouTubeVideo::homeURL());
        return;
    }
    m_page->reload();
}

void YouTubeBrowserModel::setLoadTimeout(int milliseconds)
{
    m_loadTimeout.setInterval(milliseconds);
}

bool YouTubeBrowserModel::windowIsActive() const
{
    const QWidget *view = webView();
    return view && view->window()->isActiveWindow();
}

bool YouTubeBrowserModel::acceptNavigation(const QUrl &url, BrowserNavigationPolicy::Kind kind, bool isMainFrame)
{
    const BrowserNavigationPolicy::Decision decision = BrowserNavigationPolicy::decide(url, kind, isMainFrame);
    if (decision == BrowserNavigationPolicy::Decision::openExternally)
        openExternally(url);
    // A link handed to the desktop also returns false, so the page itself stays where it is.
    return decision == BrowserNavigationPolicy::Decision::allow;
}

void YouTubeBrowserModel::newWindowRequested(const QUrl &url, bool userInitiated)
{
    switch (BrowserNavigationPolicy::decideNewWindow(url, userInitiated)) {
    case BrowserNavigationPolicy::Decision::allow:
        load(url);
        break;
    case BrowserNavigationPolicy::Decision::openExternally:
        openExternally(url);
        break;
    case BrowserNavigationPolicy::Decision::cancel:
        break;
    }
}

void YouTubeBrowserModel::loadStarted()
{
    setSelectedVideo(std::nullopt);
    setError(std::nullopt);
    // Restarts the full interval if load() had already started it, and covers navigations that
    // began inside the page.
    m_loadTimeout.start();
    refreshNavigationState();
}

void YouTubeBrowserModel::loadFinished(LoadOutcome outcome)
{
    m_loadTimeout.stop();
    switch (outcome) {
    case LoadOutcome::finished:
        m_everLoaded = true;
        refreshNavigationState();
        refreshSelection();
        break;
    case LoadOutcome::failed:
        showLoadFailure();
        break;
    case LoadOutcome::aborted:
        refreshNavigationState();
        break;
    }
}

void YouTubeBrowserModel::urlChanged()
{
    navigationChanged();
}

void YouTubeBrowserModel::navigationStateChanged()
{
    refreshNavigationState();
}

void YouTubeBrowserModel::renderProcessTerminated()
{
    m_loadTimeout.stop();
    // Makes finishReading ignore an answer that still arrives, so no video is selected after the
    // renderer has gone.
    ++m_readingGeneration;
    m_readingInFlight = false;
    setSelectedVideo(std::nullopt);
    setError(kTerminatedText);
    refreshNavigationState();
}

void YouTubeBrowserModel::refreshNavigationState()
{
    // Compared with the stored flags so that the many callers cause a signal only on a real
    // change.
    const bool back = m_page && m_page->canGoBack();
    const bool forward = m_page && m_page->canGoForward();
    const bool loading = m_page && m_page->isLoading();
    if (back == m_canGoBack && forward == m_canGoForward && loading == m_isLoading)
        return;
    m_canGoBack = back;
    m_canGoForward = forward;
    m_isLoading = loading;
    Q_EMIT navigationFlagsChanged();
}

void YouTubeBrowserModel::navigationChanged()
{
    refreshNavigationState();
    // No video in the address equals no selection. An ID with nothing selected differs, but
    // clearing an empty selection emits nothing.
    const std::optional<QString> id = YouTubeVideo::videoID(url());
    const std::optional<QString> selected =
        m_selectedVideo ? std::optional<QString>(m_selectedVideo->id) : std::nullopt;
    // The selection lasts only while the address names the same video.
    if (id != selected)
        setSelectedVideo(std::nullopt);
}

void YouTubeBrowserModel::refreshSelection()
{
    navigationChanged();
    // One reading runs at a time; a tick during it only refreshes the flags and drops an outdated
    // selection.
    if (!m_page || m_readingInFlight)
        return;
    const QUrl pageURL = url();
    const std::optional<QString> id = YouTubeVideo::videoID(pageURL);
    if (!id)
        return;
    m_readingInFlight = true;
    // From generation 4 this reading becomes 5. If it times out, the generation goes to 6 and the
    // next reading is 7, so a late answer carrying 5 is ignored, as is an old timeout.
    const quint64 reading = ++m_readingGeneration;
    QPointer<YouTubeBrowserModel> self(this);
    m_page->runScript(PageReading::script(), [self, reading, pageURL, videoID = *id](const QVariant &result) {
        if (self)
            self->finishReading(reading, pageURL, videoID, result);
    });
    // A page that never answers does not hold up the next reading.
    QTimer::singleShot(kReadingTimeoutMs, this, [this, reading] {
        if (reading == m_readingGeneration && m_readingInFlight) {
            ++m_readingGeneration;
            m_readingInFlight = false;
        }
    });
}

void YouTubeBrowserModel::finishReading(quint64 reading, const QUrl &pageURL, const QString &videoID,
                                        const QVariant &result)
{
    if (reading != m_readingGeneration)
        return;
    m_readingInFlight = false;
    const std::optional<PageReading::Result> read = PageReading::accept(result);
    // The page may have moved on while the script ran.
    if (read && YouTubeVideo::videoID(url()) == videoID) {
        // Without a usable video the current selection stays; navigationChanged clears it when the
        // address moves on.
        if (const std::optional<YouTubeVideo> video =
                YouTubeVideo::selection(pageURL, read->id, read->title, read->channel)) {
            setSelectedVideo(video, true);
        }
    }
    // Sent even when the answer was rejected or gave no video, but not for a stale answer, which
    // returned above.
    Q_EMIT pageRead();
}

void YouTubeBrowserModel::showLoadFailure()
{
    setSelectedVideo(std::nullopt);
    setError(kLoadFailedText);
    refreshNavigationState();
}

// Needs a page: resume, navigate and reload check for one first, and newWindowRequested is called
// by the page itself.
void YouTubeBrowserModel::load(const QUrl &url)
{
    m_page->load(url);
    m_loadTimeout.start();
}

// The window check comes before the throttle, so an attempt from the background is not counted by
// it.
void YouTubeBrowserModel::openExternally(const QUrl &url)
{
    // A page in a window in the background cannot send the DJ off to other sites.
    if (!windowIsActive() || !m_externalThrottle.allow(url, m_clock.elapsed()))
        return;
    // Out of WebEngine's callback: the desktop may take its time.
    QTimer::singleShot(0, this, [this, url] {
        // Dropped if the model is destroyed first, as it is the timer's context object. The signal
        // follows whatever openUrl returns.
        QDesktopServices::openUrl(url);
        Q_EMIT openedExternally(url);
    });
}

void YouTubeBrowserModel::setSelectedVideo(const std::optional<YouTubeVideo> &video, bool announceEqual)
{
    if (video == m_selectedVideo && !announceEqual)
        return;
    // Must be worked out before the assignment, after which the two would be equal and no signal
    // would go out.
    const bool changed = video != m_selectedVideo;
    m_selectedVideo = video;
    if (changed)
        Q_EMIT selectedVideoChanged();
}

void YouTubeBrowserModel::setError(const std::optional<QString> &error)
{
    // Repeated clearing is silent: navigate clears the error and loadStarted clears it again, with
    // at most one signal.
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

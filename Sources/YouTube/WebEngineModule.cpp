// The Qt WebEngine side of the browser window, built as a module of its own
// (cratewise_webengine) and loaded when the window first opens: linked into the
// app, WebEngine would cost every launch its start-up time and memory. It knows
// nothing of the site; the app's PageClient decides every navigation.

#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "YouTube/WebPageModule.h"

namespace QtWebEngineCore {
// WebEngine's own start-up step (exported by QtWebEngineCore), which a program
// that links WebEngine runs before its application object exists.
void initialize();
} // namespace QtWebEngineCore

namespace {

using namespace WebPageModule;
using BrowserNavigationPolicy::Kind;

QWebEngineProfile *g_profile = nullptr;
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

// WebEngine reports its set-up at info level on every start; the app's output
// carries only what needs attention.
void quietCategories(QLoggingCategory *category)
{
    if (g_previousFilter)
        g_previousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.webenginecontext") == 0)
        category->setEnabled(QtInfoMsg, false);
}

bool sandboxTurnedOff()
{
    if (!qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return true;
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").split(u' ').contains(QStringLiteral("--no-sandbox"));
}

bool makePrivateFolder(const QString &path)
{
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Where WebEngine puts a named profile's storage unless told otherwise.
QString defaultStoragePath(const QString &name)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/QtWebEngine/") + name;
}

// The outermost folder that making `path` would create; empty when it exists.
QString folderMadeFor(const QString &path)
{
    QString made;
    for (QDir folder(path); !folder.exists(); folder.setPath(QFileInfo(folder.path()).path())) {
        made = folder.path();
        if (folder.isRoot())
            break;
    }
    return made;
}

bool isWithin(const QString &path, const QString &folder)
{
    const QString inner = QDir::cleanPath(path) + u'/';
    return inner.startsWith(QDir::cleanPath(folder) + u'/');
}

Kind kindOf(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return Kind::linkClicked;
    case QWebEnginePage::NavigationTypeTyped:
        return Kind::typed;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return Kind::formSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return Kind::backForward;
    case QWebEnginePage::NavigationTypeReload:
        return Kind::reload;
    case QWebEnginePage::NavigationTypeRedirect:
        return Kind::redirect;
    case QWebEnginePage::NavigationTypeOther:
        break;
    }
    return Kind::other;
}

// Everything the page could ask of the desktop beyond showing itself is refused:
// permissions, file pickers, dialogs, protocol handlers, full screen, file
// system access, certificate exceptions; its console stays out of our output.
class ClosedPage final : public QWebEnginePage {
public:
    ClosedPage(PageClient *client, QObject *parent)
        : QWebEnginePage(g_profile, parent)
        , m_client(client)
    {
        QWebEngineSettings *config = settings();
        config->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        config->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        config->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        config->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
        config->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        config->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        config->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
        config->setAttribute(QWebEngineSettings::PluginsEnabled, false);

        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError &error) {
            QWebEngineCertificateError refused = error;
            refused.rejectCertificate();
        });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
            // No window is ever opened: the app decides what, if anything, loads here.
            m_client->newWindowRequested(request.requestedUrl(), request.isUserInitiated());
        });
        connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                // WebEngine reports a navigation it was told to refuse as a load
                // that starts and fails: for the page nothing happened.
                if (m_refused.removeOne(info.url())) {
                    remember(m_refusedLoads, info.url());
                    return;
                }
                markNavigationStart();
                m_client->loadStarted();
                break;
            case QWebEngineLoadingInfo::LoadSucceededStatus:
                setShowsDocument(true);
                m_client->loadFinished(LoadOutcome::finished);
                break;
            case QWebEngineLoadingInfo::LoadStoppedStatus:
                m_client->loadFinished(LoadOutcome::aborted);
                break;
            case QWebEngineLoadingInfo::LoadFailedStatus: {
                if (m_refusedLoads.removeOne(info.url()))
                    break;
                // ERR_ABORTED: cancelled by a newer navigation or a redirect refused by the policy.
                const bool aborted = info.errorCode() == -3 || m_refused.contains(info.url());
                m_refused.clear();
                if (!aborted)
                    setShowsDocument(false);
                m_client->loadFinished(aborted ? LoadOutcome::aborted : LoadOutcome::failed);
                break;
            }
            }
            m_client->navigationStateChanged();
        });
        connect(this, &QWebEnginePage::urlChanged, this, [this] { m_client->urlChanged(); });
        connect(this, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                    if (status != QWebEnginePage::NormalTerminationStatus)
                        m_client->renderProcessTerminated();
                });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        const bool accepted = m_client->acceptNavigation(url, kindOf(type), isMainFrame);
        if (accepted && isMainFrame) {
            markNavigationStart();
            // Whatever became of an earlier refusal of this address, this load is one.
            m_refused.removeAll(url);
            m_refusedLoads.removeAll(url);
        }
        if (!accepted && isMainFrame)
            remember(m_refused, url);
        return accepted;
    }

    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

public:
    // WebEngine tells no one when a navigation commits, but the history entry
    // it commits to is stamped with the time of the commit: the entry a back or
    // forward goes to keeps its old stamp, a new one is not there at all, until
    // the answer comes.
    bool documentCommitted() const
    {
        const QDateTime visited = history()->currentItem().lastVisited();
        return visited.isValid() && visited.toMSecsSinceEpoch() >= m_navigationStartMs;
    }

    // Until a page has loaded, and after a load failed (its error page is off),
    // the view shows the window's colour rather than Chromium's white sheet. A
    // loaded page keeps the web's white under it: a page that sets no
    // background of its own is written for that.
    void setEmptyColour(const QColor &colour)
    {
        m_emptyColour = colour;
        applyBackground();
    }

private:
    void markNavigationStart() { m_navigationStartMs = QDateTime::currentMSecsSinceEpoch(); }

    void setShowsDocument(bool shows)
    {
        m_showsDocument = shows;
        applyBackground();
    }
    void applyBackground()
    {
        if (m_emptyColour.isValid())
            setBackgroundColor(m_showsDocument ? QColor(Qt::white) : m_emptyColour);
    }

    static void remember(QList<QUrl> &urls, const QUrl &url)
    {
        urls.append(url);
        if (urls.size() > 16)
            urls.removeFirst();
    }

    PageClient *m_client;
    QColor m_emptyColour;
    bool m_showsDocument = false;
    // Main-frame navigations refused and not yet reported as started; then those
    // reported as started and not yet as failed.
    QList<QUrl> m_refused;
    QList<QUrl> m_refusedLoads;
    qint64 m_navigationStartMs = 0;
};

// The view's palette sets the colour of a page with no document.
class PageBackground final : public QObject {
public:
    PageBackground(QWebEngineView *view, ClosedPage *page)
        : QObject(view)
        , m_page(page)
    {
        view->installEventFilter(this);
        apply(view);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange)
            apply(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void apply(const QWidget *view)
    {
        if (m_page)
            m_page->setEmptyColour(view->palette().color(QPalette::Window));
    }

    QPointer<ClosedPage> m_page;
};

class WebPage final : public Page {
public:
    // The view gets its page as it is made: a view without one would make a
    // page of the default profile, with storage of its own.
    WebPage(PageClient *client, QWidget *parent)
        : m_page(new ClosedPage(client, nullptr))
    {
        m_view = new QWebEngineView(m_page, parent);
        m_page->setParent(m_view);
        m_view->setAcceptDrops(false);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        new PageBackground(m_view, m_page);
    }

    ~WebPage() override { delete m_view.data(); }

    QWidget *view() const override { return m_view; }
    QUrl url() const override { return m_page ? m_page->url() : QUrl(); }
    bool canGoBack() const override { return m_page && m_page->history()->canGoBack(); }
    bool canGoForward() const override { return m_page && m_page->history()->canGoForward(); }
    bool isLoading() const override { return m_page && m_page->isLoading(); }
    bool documentCommitted() const override { return m_page && m_page->documentCommitted(); }
    qint64 renderProcessId() const override { return m_page ? m_page->renderProcessPid() : 0; }

    void load(const QUrl &url) override
    {
        if (m_page)
            m_page->load(url);
    }
    void goBack() override { trigger(QWebEnginePage::Back); }
    void goForward() override { trigger(QWebEnginePage::Forward); }
    void reload() override { trigger(QWebEnginePage::Reload); }
    void stop() override { trigger(QWebEnginePage::Stop); }
    void pauseMedia() override
    {
        if (m_page) {
            m_page->runJavaScript(QStringLiteral("document.querySelectorAll('video, audio')"
                                                 ".forEach(function (m) { m.pause(); });"),
                                  QWebEngineScript::ApplicationWorld);
        }
    }
    void runScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        if (!m_page)
            return;
        m_page->runJavaScript(script, QWebEngineScript::MainWorld,
                              [done = std::move(done)](const QVariant &result) { done(result); });
    }

private:
    void trigger(QWebEnginePage::WebAction action)
    {
        if (m_page)
            m_page->triggerAction(action);
    }

    QPointer<QWebEngineView> m_view;
    QPointer<ClosedPage> m_page;
};

} // namespace

extern "C" __attribute__((visibility("default"))) int cratewise_webengine_version()
{
    return kVersion;
}

extern "C" __attribute__((visibility("default"))) bool cratewise_webengine_initialize(const Setup &setup,
                                                                                      QString *error)
{
    if (g_profile)
        return true;
    // Chromium ends the whole process when started as root with its sandbox on;
    // the sandbox stays on for everyone else, and root has to turn it off by hand.
    if (::geteuid() == 0 && !sandboxTurnedOff()) {
        if (error)
            *error = QStringLiteral("The browser does not run as the root user.");
        return false;
    }
    if (!makePrivateFolder(setup.storagePath) || !makePrivateFolder(setup.cachePath)) {
        if (error)
            *error = QStringLiteral("The browser's profile folder could not be created.");
        return false;
    }
    g_previousFilter = QLoggingCategory::installFilter(quietCategories);
    QtWebEngineCore::initialize();

    // Kept for the life of the process: pages come and go with the window, the
    // site's sign-in and cookies stay.
    const QString name = QStringLiteral("youtube-browser");
    const QString madeFolder = folderMadeFor(defaultStoragePath(name));
    g_profile = new QWebEngineProfile(name);
    const bool defaultAsExpected = g_profile->persistentStoragePath() == defaultStoragePath(name);
    g_profile->setPersistentStoragePath(setup.storagePath);
    g_profile->setCachePath(setup.cachePath);
    // A named profile opens its storage in the application's data folder before
    // its path can be set; moved to ours, what it made there goes at once.
    if (defaultAsExpected && !madeFolder.isEmpty() && !isWithin(setup.storagePath, madeFolder)
        && !isWithin(setup.cachePath, madeFolder)) {
        QDir(madeFolder).removeRecursively();
    }
    g_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    g_profile->setHttpUserAgent(
        g_profile->httpUserAgent().remove(QRegularExpression(QStringLiteral("QtWebEngine/\\S+\\s*"))));
    QObject::connect(g_profile, &QWebEngineProfile::downloadRequested, g_profile,
                     [](QWebEngineDownloadRequest *download) { download->cancel(); });
    return true;
}

extern "C" __attribute__((visibility("default"))) Page *cratewise_webengine_create_page(PageClient *client,
                                                                                        QWidget *parent)
{
    if (!g_profile || !client || !parent)
        return nullptr;
    return new WebPage(client, parent);
}

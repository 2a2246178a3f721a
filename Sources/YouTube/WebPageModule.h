#pragma once

#include <functional>

#include <QString>
#include <QUrl>
#include <QVariant>

#include "YouTube/BrowserNavigationPolicy.h"

class QWidget;

// The boundary between the application and the browser module
// (lib/cratewise/cratewise_webengine), which alone links Qt WebEngine and is
// loaded when the browser window first opens. Only abstract interfaces and
// plain values cross it; neither side calls code of the other except through
// these. Both sides are built from the same tree, so kVersion only guards
// against a stale module next to a newer binary.
namespace WebPageModule {

inline constexpr int kVersion = 2;

// How a load ended.
enum class LoadOutcome { finished, failed, aborted };

// The application's side of one page; the module calls it on the GUI thread.
class PageClient {
public:
    // Whether the navigation may go ahead (the module refuses it otherwise).
    virtual bool acceptNavigation(const QUrl &url, BrowserNavigationPolicy::Kind kind, bool isMainFrame) = 0;
    // The page asked for a new window; none is ever made.
    virtual void newWindowRequested(const QUrl &url, bool userInitiated) = 0;
    virtual void loadStarted() = 0;
    virtual void loadFinished(LoadOutcome outcome) = 0;
    // The address changed (also by script, without a new document).
    virtual void urlChanged() = 0;
    // canGoBack, canGoForward or isLoading may have changed.
    virtual void navigationStateChanged() = 0;
    virtual void renderProcessTerminated() = 0;

protected:
    ~PageClient() = default;
};

// The module's side: one web page and its view.
class Page {
public:
    virtual ~Page() = default;

    // The view, owned by the page's parent widget.
    virtual QWidget *view() const = 0;
    virtual QUrl url() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    // Whether the main frame has shown an answer (committed a document) since
    // its latest navigation began; false while the main document still waits.
    virtual bool documentCommitted() const = 0;
    // The renderer's process ID, 0 while there is none.
    virtual qint64 renderProcessId() const = 0;

    virtual void load(const QUrl &url) = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual void pauseMedia() = 0;
    // Runs `script` in the page's own world; `done` gets its result, on the GUI
    // thread, at most once (never when the page goes first).
    virtual void runScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
};

// Where the module keeps the browser's profile (both folders 0700).
struct Setup {
    QString storagePath;
    QString cachePath;
};

// The module's entry points, resolved by name.
using VersionFunction = int (*)();
// Prepares WebEngine before its first view; false with a message when it cannot run.
using InitializeFunction = bool (*)(const Setup &setup, QString *error);
// A page with its view as a child of `parent` (non-null).
using CreatePageFunction = Page *(*)(PageClient *client, QWidget *parent);

inline constexpr char kVersionSymbol[] = "cratewise_webengine_version";
inline constexpr char kInitializeSymbol[] = "cratewise_webengine_initialize";
inline constexpr char kCreatePageSymbol[] = "cratewise_webengine_create_page";

} // namespace WebPageModule

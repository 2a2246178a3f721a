#pragma once

#include <QWidget>

class ManualDownloadsStore;

// The content of the "YouTube · Cratewise" window for the manual-downloads store.
//
// The real browser lives in a separately loaded module: Qt WebEngine must not be
// mapped into the process before this window first opens (start-up time, memory),
// so the web view will be created through a plugin loaded here on first use, never
// linked into the application.
class YouTubeBrowserView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YouTubeBrowserView)

public:
    explicit YouTubeBrowserView(ManualDownloadsStore *downloads, QWidget *parent = nullptr);

    ManualDownloadsStore *downloads() const { return m_downloads; }

private:
    ManualDownloadsStore *m_downloads;
};

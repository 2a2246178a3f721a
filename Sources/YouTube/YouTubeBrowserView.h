#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "YouTube/ManualDownloadsStore.h"

class AudioDownloadProgressView;
class CWButton;
class CWElidedLabel;
class CWSymbol;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class YouTubeBrowserModel;

// The content of the "YouTube · Cratewise" window: the video site in the
// model's web view under a toolbar (back, forward, reload, search), a selection
// bar that offers the video open in the page as an MP3, and a sidebar listing
// the manual downloads of the application-wide store. A row lives as long as
// its item: a change of state rebuilds only that row's status, and progress
// reaches the bars without rebuilding anything.
//
// Owner: the window manager (the view is the window; deleted on close, which
// frees the page's renderer). The store belongs to the application and
// outlives it, so downloads go on after the window closes. Thread: GUI thread.
class YouTubeBrowserView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(YouTubeBrowserView)

public:
    static constexpr QSize kMinimumSize{670, 650};
    static constexpr int kSidebarWidth = 300; // narrower in a window tiled on half a screen

    explicit YouTubeBrowserView(ManualDownloadsStore *downloads, QWidget *parent = nullptr);
    ~YouTubeBrowserView() override;

    ManualDownloadsStore *downloads() const { return m_downloads; }
    YouTubeBrowserModel *browser() const { return m_browser; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildToolbar();
    QWidget *buildSelectionBar();
    QWidget *buildSidebar();
    void submitSearch();
    void updateToolbar();
    void updateBanner();
    void updateSelectionBar();
    void updateProgress(const QString &videoID);
    void syncRows();

    // One item's row in the sidebar; `status` is what its state shows.
    struct Row {
        ManualDownload item;
        QWidget *widget = nullptr;
        QWidget *divider = nullptr;
        CWElidedLabel *title = nullptr;
        QWidget *status = nullptr;
        AudioDownloadProgressView *progress = nullptr;
    };
    Row makeRow(const ManualDownload &item);
    void showState(Row &row);

    QPointer<ManualDownloadsStore> m_downloads;
    YouTubeBrowserModel *m_browser = nullptr;

    CWButton *m_back = nullptr;
    CWButton *m_forward = nullptr;
    CWButton *m_reload = nullptr;
    QLineEdit *m_query = nullptr;
    QWidget *m_busy = nullptr;
    CWButton *m_search = nullptr;

    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;

    CWSymbol *m_selectionSymbol = nullptr;
    CWElidedLabel *m_selectionTitle = nullptr;
    CWElidedLabel *m_selectionSubtitle = nullptr;
    QStackedWidget *m_selectionAction = nullptr;
    CWButton *m_downloadButton = nullptr;
    CWButton *m_showButton = nullptr;
    CWButton *m_retryButton = nullptr;
    AudioDownloadProgressView *m_selectionProgress = nullptr;

    QWidget *m_sidebar = nullptr;
    QLabel *m_count = nullptr;
    QStackedWidget *m_sidebarContent = nullptr;
    QWidget *m_rows = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<Row> m_rowList; // in the store's order
};

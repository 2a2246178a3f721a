#include "YouTube/YouTubeBrowserView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "Audio/AudioDownloadProgressView.h"
#include "Audio/YouTubeAudioEngine.h"
#include "DesignSystem/Components/CWBusyIndicator.h"
#include "DesignSystem/ButtonStyles.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWBrandMark.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "DesignSystem/Components/CWField.h"
#include "DesignSystem/Components/CWIconButton.h"
#include "DesignSystem/Components/CWLabel.h"
#include "DesignSystem/Components/CWPanel.h"
#include "DesignSystem/Components/CWSymbol.h"
#include "Platform/FileManager.h"
#include "YouTube/YouTubeBrowserModel.h"

namespace {

using CWColor::Name;

// Symbols here are decoration: a click goes to what they sit on.
CWSymbol *symbolLabel(const QString &symbol, int side, Name color, QWidget *parent)
{
    auto *label = new CWSymbol(symbol, side, color, parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QWidget *hairline(Qt::Orientation orientation, int length, QWidget *parent)
{
    auto *line = new QWidget(parent);
    if (orientation == Qt::Vertical) {
        line->setFixedWidth(1);
        if (length > 0)
            line->setFixedHeight(length);
    }
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, CWColor::of(Name::line, parent));
    line->setPalette(palette);
    return line;
}

// A download's bar: the engine's progress while it prepares, full while the
// copy is saved.
void showProgress(AudioDownloadProgressView *bar, const YouTubeAudioEngine *engine, const ManualDownload &item)
{
    if (item.state.kind == ManualDownload::State::Kind::saving) {
        bar->setProgress(1, true);
        return;
    }
    const AudioPreparationStatus status =
        engine ? engine->preparationStatus(item.video.queueCard()) : AudioPreparationStatus::idle();
    bar->setProgress(status.kind == AudioPreparationStatus::Kind::Preparing ? status.progress : 0);
}

bool showsProgress(const ManualDownload &item)
{
    return item.state.kind == ManualDownload::State::Kind::preparing
           || item.state.kind == ManualDownload::State::Kind::saving;
}

} // namespace

YouTubeBrowserView::YouTubeBrowserView(ManualDownloadsStore *downloads, QWidget *parent)
    : QWidget(parent)
    , m_downloads(downloads)
{
    setObjectName(QStringLiteral("youtubeBrowser"));
    setMinimumSize(kMinimumSize);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, CWColor::of(Name::base, this));
    palette.setColor(QPalette::WindowText, CWColor::of(Name::ink, this));
    setPalette(palette);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *pageColumn = new QWidget(this);
    m_browser = new YouTubeBrowserModel(pageColumn, this);

    column->addWidget(buildToolbar());
    column->addWidget(new CWDivider(this));

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    auto *pageLayout = new QVBoxLayout(pageColumn);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    m_banner = new CWPanel(0, Name::raised, pageColumn);
    m_banner->setObjectName(QStringLiteral("errorBanner"));
    {
        auto *bannerRow = new QHBoxLayout(m_banner);
        bannerRow->setContentsMargins(14, 14, 14, 14);
        bannerRow->setSpacing(10);
        bannerRow->addWidget(symbolLabel(QStringLiteral("wifi.exclamationmark"), 16, Name::ink, m_banner));
        m_bannerText = new CWLabel({}, 13, QFont::Normal, Name::ink, m_banner);
        m_bannerText->setObjectName(QStringLiteral("errorText"));
        // A narrow window takes the text onto more lines; the button keeps its word.
        m_bannerText->setWordWrap(true);
        bannerRow->addWidget(m_bannerText, 1);
        auto *reload = new CWButton(ButtonStyle::secondary, tr("Reload"), m_banner);
        reload->setObjectName(QStringLiteral("bannerReload"));
        reload->setSizePolicy(QSizePolicy::Fixed, reload->sizePolicy().verticalPolicy());
        connect(reload, &QAbstractButton::clicked, m_browser, &YouTubeBrowserModel::reload);
        bannerRow->addWidget(reload);
    }
    pageLayout->addWidget(m_banner);
    if (QWidget *view = m_browser->webView()) {
        view->setObjectName(QStringLiteral("webView"));
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        pageLayout->addWidget(view, 1);
    } else {
        auto *note = new CWLabel(m_browser->unavailableReason(), 13, QFont::Normal, Name::muted, pageColumn);
        note->setObjectName(QStringLiteral("unavailableText"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        pageLayout->addWidget(note, 1);
    }
    pageLayout->addWidget(new CWDivider(pageColumn));
    pageLayout->addWidget(buildSelectionBar());
    row->addWidget(pageColumn, 1);
    row->addWidget(hairline(Qt::Vertical, 0, this));
    row->addWidget(buildSidebar());
    column->addLayout(row, 1);

    connect(m_browser, &YouTubeBrowserModel::navigationFlagsChanged, this, &YouTubeBrowserView::updateToolbar);
    connect(m_browser, &YouTubeBrowserModel::errorChanged, this, &YouTubeBrowserView::updateBanner);
    connect(m_browser, &YouTubeBrowserModel::selectedVideoChanged, this, &YouTubeBrowserView::updateSelectionBar);
    if (m_downloads) {
        connect(m_downloads, &ManualDownloadsStore::itemsChanged, this, [this] {
            updateSelectionBar();
            syncRows();
        });
        connect(m_downloads->engine(), &YouTubeAudioEngine::preparationStatusChanged, this,
                &YouTubeBrowserView::updateProgress);
        connect(m_downloads, &ManualDownloadsStore::revealFileRequested, this,
                [](const QString &path) { FileManager::shared().showInFolder(path); });
    }
    updateToolbar();
    updateBanner();
    updateSelectionBar();
    syncRows();
}

YouTubeBrowserView::~YouTubeBrowserView() = default;

void YouTubeBrowserView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_browser->resume();
    // A saved copy may have been moved, or another song's file taken its name, meanwhile.
    if (m_downloads)
        m_downloads->recheckSaved();
}

void YouTubeBrowserView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_browser->suspend();
}

void YouTubeBrowserView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Narrower than this (a window tiled on half a screen), the selection's symbol
    // and some of the sidebar's width go to the selection's title and button.
    constexpr int kRoomyWidth = 900;
    constexpr int kNarrowSidebarWidth = 260;
    const bool roomy = width() >= kRoomyWidth;
    m_selectionSymbol->setVisible(roomy);
    m_sidebar->setFixedWidth(roomy ? kSidebarWidth : kNarrowSidebarWidth);
}

QWidget *YouTubeBrowserView::buildToolbar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setFixedHeight(64);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(10);
    row->addWidget(new CWBrandMark(28, bar));
    row->addWidget(new CWLabel(tr("YouTube Audio"), 17, QFont::DemiBold, Name::ink, bar));
    row->addSpacing(6);
    row->addWidget(hairline(Qt::Vertical, 24, bar));
    row->addSpacing(6);

    const auto iconButton = [bar, row](const char *name, const QString &symbol, const QString &label) {
        CWButton *button = CWIconButton::make(symbol, {.name = label, .toolTip = label}, bar);
        button->setObjectName(QString::fromLatin1(name));
        row->addWidget(button);
        return button;
    };
    m_back = iconButton("back", QStringLiteral("chevron.left"), tr("Back"));
    m_forward = iconButton("forward", QStringLiteral("chevron.right"), tr("Forward"));
    m_reload = iconButton("reload", QStringLiteral("arrow.clockwise"), tr("Reload YouTube"));
    connect(m_back, &QAbstractButton::clicked, m_browser, &YouTubeBrowserModel::goBack);
    connect(m_forward, &QAbstractButton::clicked, m_browser, &YouTubeBrowserModel::goForward);
    connect(m_reload, &QAbstractButton::clicked, m_browser, &YouTubeBrowserModel::reload);

    auto *capsule = new CWPanel(7, Name::raised, bar);
    auto *capsuleRow = new QHBoxLayout(capsule);
    // 40 px tall: the editor's own height (24) and a margin above and below.
    capsuleRow->setContentsMargins(10, 8, 10, 8);
    capsuleRow->setSpacing(8);
    capsuleRow->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 14, Name::muted, capsule));
    m_query = new QLineEdit(capsule);
    m_query->setObjectName(QStringLiteral("searchField"));
    m_query->setFrame(false);
    m_query->setPlaceholderText(tr("Search YouTube or paste a video link"));
    m_query->setAccessibleName(tr("Search YouTube or paste a video link"));
    m_query->setFont(CWFont::font(13));
    CWField::applyEditorColors(m_query, this);
    capsuleRow->addWidget(m_query, 1);
    m_busy = new CWBusyIndicator(capsule);
    m_busy->setObjectName(QStringLiteral("loadingIndicator"));
    capsuleRow->addWidget(m_busy);
    capsule->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(capsule, 1, Qt::AlignVCenter);

    m_search = new CWButton(ButtonStyle::secondary, tr("Search"), bar);
    m_search->setObjectName(QStringLiteral("searchButton"));
    row->addWidget(m_search);
    connect(m_search, &QAbstractButton::clicked, this, &YouTubeBrowserView::submitSearch);
    connect(m_query, &QLineEdit::returnPressed, this, &YouTubeBrowserView::submitSearch);
    connect(m_query, &QLineEdit::textChanged, this, &YouTubeBrowserView::updateToolbar);
    return bar;
}

QWidget *YouTubeBrowserView::buildSelectionBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("selectionBar"));
    bar->setMinimumHeight(96);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(16);
    m_selectionSymbol = new CWSymbol(QStringLiteral("play.rectangle"), 30, Name::muted, bar);
    m_selectionSymbol->setObjectName(QStringLiteral("selectionSymbol"));
    m_selectionSymbol->setFixedSize(30, 22);
    row->addWidget(m_selectionSymbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    // Two lines at most, at whatever width the window gives it.
    m_selectionTitle = new CWElidedLabel(2, bar);
    m_selectionTitle->setFont(CWFont::font(14, QFont::DemiBold));
    m_selectionTitle->setColor(Name::ink);
    m_selectionTitle->setObjectName(QStringLiteral("selectionTitle"));
    m_selectionTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // One line, elided rather than widening the window: a channel's name can be long.
    m_selectionSubtitle = new CWElidedLabel(1, bar);
    m_selectionSubtitle->setFont(CWFont::font(13));
    m_selectionSubtitle->setColor(Name::muted);
    m_selectionSubtitle->setObjectName(QStringLiteral("selectionSubtitle"));
    m_selectionSubtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    texts->addWidget(m_selectionTitle);
    texts->addWidget(m_selectionSubtitle);
    // Room for a few words a line, however narrow the window.
    m_selectionTitle->setMinimumWidth(140);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    m_selectionAction = new QStackedWidget(bar);
    m_selectionAction->setObjectName(QStringLiteral("selectionAction"));
    m_downloadButton =
        new CWButton(ButtonStyle::primary, tr("Download audio"), QStringLiteral("arrow.down"), m_selectionAction);
    m_downloadButton->setObjectName(QStringLiteral("downloadAudio"));
    m_showButton = new CWButton(ButtonStyle::primary, tr("Show in Folder"), m_selectionAction);
    m_showButton->setObjectName(QStringLiteral("showInFolder"));
    m_retryButton = new CWButton(ButtonStyle::primary, tr("Retry download"), m_selectionAction);
    m_retryButton->setObjectName(QStringLiteral("retryDownload"));
    m_selectionProgress = new AudioDownloadProgressView(0, false, m_selectionAction);
    m_selectionProgress->setObjectName(QStringLiteral("downloadProgress"));
    m_selectionProgress->setFixedWidth(180);
    m_selectionAction->addWidget(m_downloadButton);
    m_selectionAction->addWidget(m_showButton);
    m_selectionAction->addWidget(m_retryButton);
    m_selectionAction->addWidget(m_selectionProgress);
    // In a narrow window the button gives up its extra width before the title does.
    m_selectionAction->setSizePolicy(QSizePolicy::Maximum, m_selectionAction->sizePolicy().verticalPolicy());
    row->addWidget(m_selectionAction, 0, Qt::AlignVCenter);

    connect(m_downloadButton, &QAbstractButton::clicked, this, [this] {
        if (m_downloads && m_browser->selectedVideo())
            m_downloads->download(*m_browser->selectedVideo());
    });
    connect(m_retryButton, &QAbstractButton::clicked, this, [this] {
        if (m_downloads && m_browser->selectedVideo())
            m_downloads->download(*m_browser->selectedVideo());
    });
    connect(m_showButton, &QAbstractButton::clicked, this, [this] {
        if (!m_downloads || !m_browser->selectedVideo())
            return;
        if (const std::optional<ManualDownload> item = m_downloads->item(*m_browser->selectedVideo()))
            m_downloads->showInFinder(*item);
    });
    return bar;
}

QWidget *YouTubeBrowserView::buildSidebar()
{
    auto *sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("downloadsSidebar"));
    sidebar->setFixedWidth(kSidebarWidth);
    m_sidebar = sidebar;
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(sidebar);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(18, 18, 18, 18);
    headerLayout->setSpacing(5);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new CWLabel(tr("Downloads"), 14, QFont::DemiBold, Name::ink, header));
    titleRow->addStretch();
    m_count = new CWLabel(QStringLiteral("0"), 11, QFont::Normal, Name::muted, header);
    m_count->setObjectName(QStringLiteral("downloadsCount"));
    titleRow->addWidget(m_count);
    headerLayout->addLayout(titleRow);
    headerLayout->addWidget(
        new CWLabel(tr("High-quality MP3 · Downloads folder"), 11, QFont::Normal, Name::muted, header));
    column->addWidget(header);
    column->addWidget(new CWDivider(sidebar));

    m_sidebarContent = new QStackedWidget(sidebar);
    auto *empty = new QWidget(m_sidebarContent);
    empty->setObjectName(QStringLiteral("emptyDownloads"));
    {
        auto *layout = new QVBoxLayout(empty);
        layout->setContentsMargins(20, 40, 20, 20);
        layout->setSpacing(12);
        layout->addWidget(symbolLabel(QStringLiteral("arrow.down.to.line"), 26, Name::muted, empty));
        layout->addWidget(new CWLabel(tr("Ready for the next song"), 14, QFont::DemiBold, Name::ink, empty));
        auto *message =
            new CWLabel(tr("Your manual downloads appear here. Add them to your DJ software whenever you’re ready."),
                        13, QFont::Normal, Name::muted, empty);
        message->setWordWrap(true);
        layout->addWidget(message);
        layout->addStretch();
    }
    auto *scroll = new QScrollArea(m_sidebarContent);
    scroll->setObjectName(QStringLiteral("downloadsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_rows = new QWidget(scroll);
    m_rows->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch();
    scroll->setWidget(m_rows);
    scroll->viewport()->setAutoFillBackground(false);
    m_sidebarContent->addWidget(empty);
    m_sidebarContent->addWidget(scroll);
    column->addWidget(m_sidebarContent, 1);

    column->addWidget(new CWDivider(sidebar));
    auto *footer =
        new CWLabel(tr("Downloads continue if you close this window. Keep Cratewise open until they finish."), 11,
                    QFont::Normal, Name::muted, sidebar);
    footer->setWordWrap(true);
    auto *footerBox = new QWidget(sidebar);
    auto *footerLayout = new QVBoxLayout(footerBox);
    footerLayout->setContentsMargins(18, 18, 18, 18);
    footerLayout->addWidget(footer);
    column->addWidget(footerBox);
    return sidebar;
}

void YouTubeBrowserView::submitSearch()
{
    m_browser->navigate(m_query->text());
    m_query->clearFocus();
}

void YouTubeBrowserView::updateToolbar()
{
    m_back->setEnabled(m_browser->canGoBack());
    m_forward->setEnabled(m_browser->canGoForward());
    m_busy->setVisible(m_browser->isLoading());
    m_search->setEnabled(!m_query->text().trimmed().isEmpty());
}

void YouTubeBrowserView::updateBanner()
{
    const std::optional<QString> &error = m_browser->error();
    m_banner->setVisible(error.has_value());
    m_bannerText->setText(error.value_or(QString()));
}

void YouTubeBrowserView::updateSelectionBar()
{
    const std::optional<YouTubeVideo> &video = m_browser->selectedVideo();
    m_selectionSymbol->setSymbol(video ? QStringLiteral("music.note") : QStringLiteral("play.rectangle"), Name::muted);
    if (!video) {
        m_selectionTitle->setFullText(tr("Find your next track"));
        m_selectionSubtitle->setFullText(tr("Open a video, then choose Download audio."));
    } else {
        // The page's title is shown as it is.
        m_selectionTitle->setFullText(video->title);
        m_selectionSubtitle->setFullText(video->channel.isEmpty() ? tr("MP3 audio · Saves to Downloads")
                                                                  : video->channel + QStringLiteral(" · MP3 audio"));
    }

    const std::optional<ManualDownload> item =
        video && m_downloads ? m_downloads->item(*video) : std::optional<ManualDownload>();
    m_downloadButton->setEnabled(video.has_value());
    if (!item) {
        m_selectionAction->setCurrentWidget(m_downloadButton);
        return;
    }
    switch (item->state.kind) {
    case ManualDownload::State::Kind::saved:
        m_selectionAction->setCurrentWidget(m_showButton);
        break;
    case ManualDownload::State::Kind::failed:
        m_selectionAction->setCurrentWidget(m_retryButton);
        break;
    case ManualDownload::State::Kind::preparing:
    case ManualDownload::State::Kind::saving:
        showProgress(m_selectionProgress, m_downloads->engine(), *item);
        m_selectionAction->setCurrentWidget(m_selectionProgress);
        break;
    }
}

void YouTubeBrowserView::updateProgress(const QString &videoID)
{
    if (!m_downloads)
        return;
    for (const Row &row : std::as_const(m_rowList)) {
        if (row.item.id() == videoID && row.progress)
            showProgress(row.progress, m_downloads->engine(), row.item);
    }
    const std::optional<YouTubeVideo> &video = m_browser->selectedVideo();
    if (video && video->id == videoID) {
        if (const std::optional<ManualDownload> item = m_downloads->item(*video); item && showsProgress(*item))
            showProgress(m_selectionProgress, m_downloads->engine(), *item);
    }
}

void YouTubeBrowserView::syncRows()
{
    const QList<ManualDownload> items = m_downloads ? m_downloads->items() : QList<ManualDownload>();
    m_count->setText(QString::number(items.size()));
    const auto rowOf = [this](const QString &id, qsizetype from) -> qsizetype {
        for (qsizetype at = from; at < m_rowList.size(); ++at) {
            if (m_rowList[at].item.id() == id)
                return at;
        }
        return -1;
    };
    // Rows whose item is gone leave first; a button of theirs may be the sender.
    for (qsizetype at = m_rowList.size() - 1; at >= 0; --at) {
        const QString &id = m_rowList[at].item.id();
        if (std::none_of(items.begin(), items.end(), [&](const ManualDownload &item) { return item.id() == id; })) {
            const Row gone = m_rowList.takeAt(at);
            for (QWidget *widget : {gone.widget, gone.divider}) {
                m_rowsLayout->removeWidget(widget);
                widget->hide();
                widget->deleteLater();
            }
        }
    }
    for (qsizetype index = 0; index < items.size(); ++index) {
        const ManualDownload &item = items[index];
        const qsizetype at = rowOf(item.id(), index);
        if (at < 0) {
            m_rowList.insert(index, makeRow(item));
        } else {
            m_rowList.move(at, index);
            Row &row = m_rowList[index];
            if (row.item != item) {
                row.item = item;
                row.title->setFullText(item.video.title);
                showState(row);
            }
        }
        const Row &row = m_rowList[index];
        if (m_rowsLayout->indexOf(row.widget) != 2 * index) {
            m_rowsLayout->removeWidget(row.widget);
            m_rowsLayout->removeWidget(row.divider);
            m_rowsLayout->insertWidget(int(2 * index), row.widget);
            m_rowsLayout->insertWidget(int(2 * index + 1), row.divider);
        }
    }
    m_sidebarContent->setCurrentIndex(items.isEmpty() ? 0 : 1);
}

YouTubeBrowserView::Row YouTubeBrowserView::makeRow(const ManualDownload &item)
{
    Row row;
    row.item = item;
    row.widget = new QWidget(m_rows);
    row.widget->setObjectName(QStringLiteral("downloadRow"));
    row.widget->setProperty("videoID", item.video.id);
    auto *layout = new QVBoxLayout(row.widget);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    // Three lines at most, broken inside a word that is wider than the column.
    row.title = new CWElidedLabel(3, row.widget);
    row.title->setFont(CWFont::font(13, QFont::DemiBold));
    row.title->setColor(Name::ink);
    row.title->setObjectName(QStringLiteral("rowTitle"));
    row.title->setFullText(item.video.title);
    layout->addWidget(row.title);
    row.divider = new CWDivider(m_rows);
    showState(row);
    return row;
}

void YouTubeBrowserView::showState(Row &row)
{
    if (row.status) {
        // Out of the layout at once; deleted later, as its button may be the sender.
        row.widget->layout()->removeWidget(row.status);
        row.status->hide();
        row.status->deleteLater();
    }
    row.progress = nullptr;
    const ManualDownload &item = row.item;
    auto *status = new QWidget(row.widget);
    status->setObjectName(QStringLiteral("rowState"));
    auto *layout = new QVBoxLayout(status);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    switch (item.state.kind) {
    case ManualDownload::State::Kind::preparing:
    case ManualDownload::State::Kind::saving:
        row.progress = new AudioDownloadProgressView(0, false, status);
        row.progress->setObjectName(QStringLiteral("downloadProgress"));
        showProgress(row.progress, m_downloads ? m_downloads->engine() : nullptr, item);
        layout->addWidget(row.progress);
        break;
    case ManualDownload::State::Kind::saved: {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), 12, Name::positive, status));
        auto *saved = new CWLabel(tr("Saved to Downloads"), 11, QFont::Normal, Name::positive, status);
        saved->setObjectName(QStringLiteral("rowStatus"));
        line->addWidget(saved);
        line->addStretch();
        auto *percent = new CWLabel(QStringLiteral("100%"), 11, QFont::Normal, Name::muted, status);
        percent->setFont(CWFont::withMonospacedDigits(CWFont::font(11)));
        line->addWidget(percent);
        layout->addLayout(line);
        auto *show = new CWButton(ButtonStyle::secondary, tr("Show in Folder"), status);
        show->setObjectName(QStringLiteral("rowShowInFolder"));
        connect(show, &QAbstractButton::clicked, this, [this, item] {
            if (m_downloads)
                m_downloads->showInFinder(item);
        });
        layout->addWidget(show, 0, Qt::AlignLeft);
        break;
    }
    case ManualDownload::State::Kind::failed: {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(symbolLabel(QStringLiteral("exclamationmark.circle"), 12, Name::ink, status));
        auto *failed = new CWLabel(tr("Download failed"), 11, QFont::Normal, Name::ink, status);
        failed->setObjectName(QStringLiteral("rowStatus"));
        line->addWidget(failed);
        line->addStretch();
        layout->addLayout(line);
        auto *message = new CWLabel(item.state.message, 11, QFont::Normal, Name::muted, status);
        message->setObjectName(QStringLiteral("rowMessage"));
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(message);
        auto *retry = new CWButton(ButtonStyle::secondary, tr("Retry"), status);
        retry->setObjectName(QStringLiteral("rowRetry"));
        connect(retry, &QAbstractButton::clicked, this, [this, video = item.video] {
            if (m_downloads)
                m_downloads->download(video);
        });
        layout->addWidget(retry, 0, Qt::AlignLeft);
        break;
    }
    }
    static_cast<QVBoxLayout *>(row.widget->layout())->addWidget(status);
    row.status = status;
}

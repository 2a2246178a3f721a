/*
 * Shows the hub's waiting requests as a scrolling list of rows, or one line of text when there are
 * none, above a footer with the Open and Quit buttons. Hub signals lead to listChanged, which
 * rebuilds a visible panel at once and only marks a hidden one, leaving the work to showEvent. The
 * rebuild matches requests to existing rows by id, so a row outlives changes around it, then sets
 * the list's height. Showing and hiding are reported to the hub in pairs, and drags from the rows
 * are gathered into a single drag-active signal.
 */
#include "MenuBar/MenuBarRequestsView.h"

#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "Console/MixerFileDragSource.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "Console/LiveRequestsHub.h"
#include "MenuBar/MenuBarRequestRow.h"

namespace {

constexpr int kEmptyPadding = 22;
constexpr int kFooterHeight = 50;
constexpr int kFooterPadding = 12;

// The panel's one line of text while there is no request, centred.
class EmptyText final : public QWidget {
public:
    explicit EmptyText(QWidget *parent)
        : QWidget(parent)
    {}

    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        update();
    }
    const QString &text() const { return m_text; }
    QSize sizeHint() const override
    {
        return QSize(MenuBarRequestsView::kWidth, QFontMetrics(font()).height() + 2 * kEmptyPadding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(CWFont::font(13));
        painter.setPen(CWColor::of(CWColor::Name::faint, this));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

MenuBarRequestsView::MenuBarRequestsView(LiveRequestsHub *hub, std::function<void()> openMainWindow, QWidget *parent)
    : QWidget(parent)
    , m_hub(hub)
    , m_openMainWindow(std::move(openMainWindow))
    , m_empty(new EmptyText(this))
    , m_scroll(new QScrollArea(this))
    , m_list(new QWidget)
    , m_listLayout(new QVBoxLayout(m_list))
    , m_open(new CWButton(ButtonStyle::secondary, tr("Open Cratewise"), this))
    , m_quit(new CWButton(ButtonStyle::secondary, tr("Quit"), this))
{
    // Every part is 340 wide, so the panel keeps its width when the list scrolls.
    setFixedWidth(kWidth);
    m_empty->setFixedWidth(kWidth);
    m_scroll->setFixedWidth(kWidth);
    // Set so that the next line measures the font EmptyText paints with.
    m_empty->setFont(CWFont::font(13));
    m_empty->setFixedHeight(QFontMetrics(m_empty->font()).height() + 2 * kEmptyPadding);

    m_listLayout->setContentsMargins(0, kListPadding, 0, kListPadding);
    m_listLayout->setSpacing(0);
    m_list->setAutoFillBackground(false);
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With neither the list nor the viewport filled, the base colour painted by the panel shows
    // behind the rows.
    m_scroll->viewport()->setAutoFillBackground(false);

    m_open->setObjectName(QStringLiteral("openCratewise"));
    m_quit->setObjectName(QStringLiteral("quit"));
    connect(m_open, &QAbstractButton::clicked, this, &MenuBarRequestsView::openMainWindow);
    connect(m_quit, &QAbstractButton::clicked, this, &MenuBarRequestsView::quitRequested);
    m_quitShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(m_quitShortcut, &QShortcut::activated, this, &MenuBarRequestsView::quitRequested);

    auto *footer = new QWidget(this);
    footer->setFixedSize(kWidth, kFooterHeight);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(kFooterPadding, 0, kFooterPadding, 0);
    footerLayout->setSpacing(8);
    footerLayout->addWidget(m_open, 0, Qt::AlignVCenter);
    footerLayout->addStretch();
    footerLayout->addWidget(m_quit, 0, Qt::AlignVCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Keeps the panel at its layout's size hint, so it grows and shrinks as rebuild changes the
    // list's height or swaps it for the text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_empty);
    layout->addWidget(m_scroll);
    layout->addWidget(new CWDivider(this));
    layout->addWidget(footer);

    connect(m_hub, &LiveRequestsHub::accountChanged, this, &MenuBarRequestsView::listChanged);
    connect(m_hub, &LiveRequestsHub::eventsChanged, this, &MenuBarRequestsView::listChanged);
    connect(m_hub, &LiveRequestsHub::requestsChanged, this, &MenuBarRequestsView::listChanged);
    // Called directly because the panel is not visible yet and listChanged would only set the
    // flag.
    rebuild();
}

QList<MenuBarRequestRow *> MenuBarRequestsView::rows() const
{
    return m_order;
}

// isHidden() asks whether rebuild hid this widget, so the answer holds while the panel itself is
// closed; isVisible() would be false then.
QString MenuBarRequestsView::emptyText() const
{
    return m_empty->isHidden() ? QString() : static_cast<EmptyText *>(m_empty)->text();
}

bool MenuBarRequestsView::isScrolling() const
{
    return !m_scroll->isHidden() && m_scroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

void MenuBarRequestsView::setShowInFolder(std::function<void(const QString &)> show)
{
    m_showInFolder = std::move(show);
    for (MenuBarRequestRow *row : std::as_const(m_order))
        row->setShowInFolder(m_showInFolder);
}

void MenuBarRequestsView::listChanged()
{
    m_dirty = true;
    if (isVisible())
        rebuild();
}

void MenuBarRequestsView::rebuild()
{
    m_dirty = false;
    const QList<LiveRequest> requests = m_hub->requests();
    int eventsWithRequests = 0;
    for (const LiveEventFeed *feed : m_hub->events())
        eventsWithRequests += feed->requests().isEmpty() ? 0 : 1;
    // Names of events matter only when requests come from several: counts of 4, 0 and 1 across
    // three events give 2, so rows show the event; 4, 0 and 0 give 1, so they show the artist.
    const bool showsEventName = eventsWithRequests >= 2;

    QHash<QString, MenuBarRequestRow *> kept;
    QList<MenuBarRequestRow *> order;
    for (const LiveRequest &request : requests) {
        const QString id = request.id();
        // An id seen before is skipped, so the first request with it wins and no second row is
        // made.
        if (kept.contains(id))
            continue;
        // Taken out of m_rows, so that what remains there after the loop is exactly the rows whose
        // request has gone.
        MenuBarRequestRow *row = m_rows.take(id);
        if (row) {
            // A feed replaced while the row lived (the panel hidden): the row acts on the new one.
            row->setEvent(request.event);
            row->setCard(request.card);
            row->setShowsEventName(showsEventName);
        } else {
            row = new MenuBarRequestRow(request.card, request.event, showsEventName, m_list);
            if (m_showInFolder)
                row->setShowInFolder(m_showInFolder);
            MixerFileDragSource *source = row->dragSource();
            connect(source, &MixerFileDragSource::draggingChanged, this,
                    [this, source](bool dragging) { setDragging(source, dragging); });
        }
        kept.insert(id, row);
        order.append(row);
    }
    // A row may be going in the middle of its own drop: it is hidden now, deleted later.
    for (MenuBarRequestRow *gone : std::as_const(m_rows)) {
        // Its drag may not say when it ends.
        setDragging(gone->dragSource(), false);
        m_listLayout->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    m_rows = std::move(kept);
    // An unchanged order leaves the layout alone. Otherwise all rows come out and go back in,
    // since addWidget appends; for a new row removeWidget finds nothing to remove.
    if (order != m_order) {
        for (MenuBarRequestRow *row : std::as_const(order))
            m_listLayout->removeWidget(row);
        for (MenuBarRequestRow *row : std::as_const(order)) {
            m_listLayout->addWidget(row);
            row->show();
        }
        // A row that went makes the lists differ, so m_order is replaced before deleteLater takes
        // effect and holds no pointer to a deleted row.
        m_order = std::move(order);
    }

    auto *empty = static_cast<EmptyText *>(m_empty);
    if (m_order.isEmpty()) {
        empty->setText(m_hub->account() ? tr("No requests yet") : tr("Sign in to Cratewise to see requests."));
        m_empty->show();
        m_scroll->hide();
    } else {
        m_empty->hide();
        m_scroll->show();
        // Reckons 54 for each row: 10 rows need 540 plus the padding above and below.
        const int rowsHeight = int(m_order.size()) * MenuBarRequestRow::kMinHeight + 2 * kListPadding;
        // Capped at kScrollHeight, then by the screen: 600 available leave 600 - (50 + 1) = 549
        // beside the footer and the divider. The floor keeps room for one row even on a tiny
        // screen.
        int listHeight = qMin(rowsHeight, kScrollHeight);
        // On a short screen the list scrolls sooner, so that the footer stays on it.
        if (const QScreen *screen = window()->screen())
            listHeight = qMin(listHeight, qMax(MenuBarRequestRow::kMinHeight + 2 * kListPadding,
                                               screen->availableGeometry().height() - (kFooterHeight + 1)));
        const bool scrolls = rowsHeight > listHeight;
        m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        m_scroll->setFixedHeight(listHeight);
    }
    // Placed inside another window, the panel has to have that window fitted to its new size; as a
    // window itself, its own layout does it.
    if (QWidget *top = window(); top != this && top->isVisible())
        top->adjustSize();
}

void MenuBarRequestsView::openMainWindow()
{
    // The panel goes first, then the window manager brings a main window up.
    window()->hide();
    if (m_openMainWindow)
        m_openMainWindow();
}

// Signals only when isDragActive() changes, so a repeated report for one source is silent.
// Removing a source that is not in the set does nothing, which lets rebuild call this for each row
// it drops.
void MenuBarRequestsView::setDragging(QObject *source, bool dragging)
{
    const bool wasActive = isDragActive();
    if (dragging)
        m_dragging.insert(source);
    else
        m_dragging.remove(source);
    if (isDragActive() != wasActive)
        Q_EMIT dragActiveChanged(isDragActive());
}

bool MenuBarRequestsView::event(QEvent *event)
{
    // Hung from a main window, whose shortcuts work while the panel has the keyboard,
    // the panel leaves Ctrl+Q to that window's Quit: two would be ambiguous, and neither would run.
    if (event->type() == QEvent::ParentChange && m_quitShortcut)
        m_quitShortcut->setEnabled(parentWidget() == nullptr);
    return QWidget::event(event);
}

void MenuBarRequestsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), CWColor::of(CWColor::Name::base, this));
}

void MenuBarRequestsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Comes before menuDidOpen, so the hub hears of the opening with the rows already up to date.
    if (m_dirty)
        rebuild();
    if (std::exchange(m_isOpen, true))
        return;
    m_hub->menuDidOpen();
}

void MenuBarRequestsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hide counts only after a reported opening, so the hub gets one close for each open.
    if (!std::exchange(m_isOpen, false))
        return;
    m_hub->menuDidClose();
}

/*
 * Shows an event summary below a fixed header, as one of three pages: progress, error text or the
 * scrolled figures. The constructor builds the frame, connects the model's signals and starts the
 * fetch; updateState then picks the page from the model's state. The first payload makes
 * showPayload build the content, and later ones refill it. Single figures are rewritten in place,
 * while the genre, track and feedback lists sit in slots whose section is deleted and made again
 * when the rows differ. The table stepper sends its choice to the model and follows the count the
 * model reports.
 */
#include "Summary/SummaryView.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWDismissButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "DesignSystem/Components/CWHeader.h"
#include "DesignSystem/Components/CWLabel.h"
#include "Models/DisplayText.h"
#include "Summary/LazyRowColumn.h"
#include "Summary/SummaryViewModel.h"
#include "Summary/TableStepper.h"

namespace {

using CWColor::Name;

// A guest's text on one line, cut to its box and isolated for direction.
CWElidedLabel *guestLabel(const QString &text, qreal size, QFont::Weight weight, Name color, QWidget *parent,
                          CWFont::Design design = CWFont::Design::standard)
{
    auto *label = new CWElidedLabel(1, parent);
    label->setFont(CWFont::font(size, weight, design));
    label->setColor(color);
    label->setFullText(text);
    return label;
}

QString count(qint64 value)
{
    return QString::number(value);
}

// The 6-high bar area of one genre row.
class GenreBar final : public QWidget {
public:
    GenreBar(qint64 count, qint64 reference, QWidget *parent)
        : QWidget(parent)
        , m_count(count)
        , m_reference(reference)
    {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The this-> is needed, as inside its own initialiser the local width already hides the
        // method. A result of 0 leaves the bar area empty.
        const qreal width = SummaryView::barWidth(this->width(), m_count, m_reference);
        if (width <= 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width, 6), 3, 3);
        painter.fillPath(path, CWColor::of(Name::marigoldDim, this));
    }

private:
    qint64 m_count;
    qint64 m_reference;
};

// A part of the sheet under a hairline, drawn in the window's current colours.
class Section final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The colour is looked up at each paint and not stored, so there is nothing to refresh
        // when the window's colours change.
        painter.fillRect(QRect(0, 0, width(), 1), CWColor::of(Name::lineSoft, this));
    }
};

// A titled part of the sheet in `parent`, added to `column`; returns the part and its layout.
std::pair<QWidget *, QVBoxLayout *> addSection(const QString &title, QWidget *parent, QVBoxLayout *column)
{
    auto *frame = new Section(parent);
    frame->setObjectName(QStringLiteral("section"));
    frame->setAccessibleName(title);
    // No style sheet here: one would cut its controls off from the sheet's
    // palette, and the stepper would draw in the desktop's colours.
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 1 + 10, 0, 0); // the painted line, then the gap
    layout->setSpacing(8);
    layout->addWidget(new CWLabel(title, 13, QFont::DemiBold, Name::muted, frame));
    column->addWidget(frame);
    return {frame, layout};
}

QWidget *countBox(qint64 value, QWidget *parent)
{
    QLabel *label = new CWLabel(count(value), 13, QFont::DemiBold, Name::marigold, parent);
    // A fixed width with right-aligned digits lines up the counts of neighbouring rows and starts
    // the text after them at one position.
    label->setFixedWidth(28);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

SummaryView::SummaryView(QUrl baseURL, QString token, QWidget *parent)
    : QWidget(parent)
    , m_model(new SummaryViewModel(std::move(baseURL), std::move(token), this))
    , m_stack(new QStackedLayout)
    , m_progress(new QProgressBar(this))
    , m_error(new CWLabel({}, 13, QFont::Normal, Name::marigold, this))
    , m_scroll(new QScrollArea(this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, CWColor::of(Name::base, this));
    setPalette(palette);

    // A range from 0 to 0 makes QProgressBar show a busy indicator, as no share of the work is
    // known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    auto *progressPage = new QWidget(this);
    auto *progressLayout = new QVBoxLayout(progressPage);
    progressLayout->addStretch();
    progressLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    progressLayout->addStretch();

    m_error->setObjectName(QStringLiteral("summaryError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The order of these three calls fixes the page numbers updateState uses: 0 progress, 1 error,
    // 2 content.
    m_stack->addWidget(progressPage);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_scroll);

    // The heading stays above every state, so a sheet still loading or that
    // failed to load can be closed too.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_eventName = guestLabel(QStringLiteral("Event summary"), 24, QFont::Bold, Name::ink, this, CWFont::Design::serif);
    m_eventName->setObjectName(QStringLiteral("sheetTitle"));
    m_header = new CWHeader(CWHeader::Style::named, m_eventName, QString(), this);
    m_header->setObjectName(QStringLiteral("summaryHeader"));
    auto *dismiss = new CWDismissButton(m_header);
    connect(dismiss, &QAbstractButton::clicked, this, &SummaryView::closeRequested);
    m_header->addTrailing(dismiss, Qt::AlignTop);
    column->addWidget(m_header);
    // The content scrolls under the header: a hairline ends the header.
    column->addWidget(new CWDivider(this));
    column->addLayout(m_stack, 1);

    // The signals are connected before the fetch below, so a change the model reports at once
    // still reaches the view.
    connect(m_model, &SummaryViewModel::isLoadingChanged, this, &SummaryView::updateState);
    connect(m_model, &SummaryViewModel::errorMessageChanged, this, &SummaryView::updateState);
    connect(m_model, &SummaryViewModel::payloadChanged, this, &SummaryView::showPayload);
    connect(m_model, &SummaryViewModel::tableCountChanged, this, [this] {
        // The stepper exists only once buildContent has run, which then reads the current count
        // from the model itself.
        if (m_stepper)
            m_stepper->showCount(m_model->tableCount());
    });
    updateState();
    // Not awaited: the model shows the outcome.
    m_model->fetch(false);
}

SummaryView::~SummaryView() = default;

QString SummaryView::joinsSentence(qint64 joined)
{
    return count(joined) + (joined == 1 ? QStringLiteral(" phone") : QStringLiteral(" phones"))
           + QStringLiteral(" opened the page");
}

QString SummaryView::eveningSentence(qint64 requests, qint64 distinctTracks)
{
    return count(requests) + QStringLiteral(" song ")
           + (requests == 1 ? QStringLiteral("request") : QStringLiteral("requests")) + QStringLiteral(" covering ")
           + count(distinctTracks) + QStringLiteral(" tracks");
}

QString SummaryView::outcomeSentence(qint64 played, qint64 approved, qint64 skipped)
{
    // Approved requests are worded as queued: 12, 3 and 2 give "12 played, 3 queued, 2 skipped".
    return count(played) + QStringLiteral(" played, ") + count(approved) + QStringLiteral(" queued, ") + count(skipped)
           + QStringLiteral(" skipped");
}

QString SummaryView::tipsSentence(qint64 tipTaps)
{
    return count(tipTaps) + (tipTaps == 1 ? QStringLiteral(" guest tapped") : QStringLiteral(" guests tapped"))
           + QStringLiteral(" your tip link");
}

QString SummaryView::tablesLabel(qint64 tables)
{
    return count(tables) + QStringLiteral(" tables");
}

QString SummaryView::coverageSentence(const QStringList &silentTables)
{
    if (silentTables.isEmpty())
        return QStringLiteral("Every table produced at least one join.");
    return QStringLiteral("No joins from ") + DisplayText::isolatedList(silentTables, QStringLiteral(", "));
}

// Keeps the given order and does not sort, which matters to showGenres: it scales the bars by the
// first entry. Entries without a positive count are dropped before the limit is applied, so they
// take no place among the kMaxGenres shown.
QList<GenreTally> SummaryView::shownTallies(const QList<GenreTally> &tallies)
{
    QList<GenreTally> shown;
    for (const GenreTally &tally : tallies) {
        if (tally.count <= 0)
            continue;
        shown.append(tally);
        if (shown.size() == kMaxGenres)
            break;
    }
    return shown;
}

// The share of the area that count is of reference, capped at the full area: on 300 pixels with a
// reference of 20, a count of 5 gives 75, and a count of 30 would give 450 but is cut to 300.
qreal SummaryView::barWidth(qreal areaWidth, qint64 count, qint64 reference)
{
    // Shuts out a division by zero and negative widths; GenreBar paints nothing for 0.
    if (reference < 1 || count <= 0 || areaWidth <= 0)
        return 0;
    return std::min(areaWidth, areaWidth * qreal(count) / qreal(reference));
}

void SummaryView::updateState()
{
    // Loading is tested first, so the progress page shows even if the model still holds an earlier
    // payload. The payload is tested before the error text is read, so a message that comes beside
    // a payload is not shown here.
    if (m_model->isLoading()) {
        m_stack->setCurrentIndex(0);
    } else if (!m_model->payload()) {
        m_error->setText(m_model->errorMessage().value_or(QString()));
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(2);
    }
}

void SummaryView::showPayload()
{
    if (const std::optional<SummaryPayload> &payload = m_model->payload()) {
        // The content is built once, with the first payload, and must exist before the show
        // methods below, which write to its labels and slots.
        if (!m_content)
            m_scroll->setWidget(buildContent());
        showFigures(*payload);
        showGenres(shownTallies(payload->room.tallies));
        showTopTracks(payload->summary.topTracks);
        showFeedback(payload->payouts.feedback);
    }
    // Also runs without a payload, so that a cleared one gives way to the progress or error page.
    updateState();
}

QWidget *SummaryView::buildContent()
{
    // Made without a parent: setWidget in showPayload hands it to the scroll area, which then owns
    // it.
    m_content = new QWidget;
    QWidget *content = m_content;
    content->setObjectName(QStringLiteral("summaryContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 28, 32, 32);
    column->setSpacing(28);

    const auto section = [content, column](const QString &title) { return addSection(title, content, column); };

    {
        auto [frame, layout] = section(QStringLiteral("Did people actually use it?"));
        m_joined = new CWLabel({}, CWFont::font(32, QFont::Bold, CWFont::Design::rounded), Name::marigold, frame);
        m_joinsSentence = new CWLabel({}, 14, QFont::Normal, Name::ink, frame);
        m_roomSize = new CWLabel({}, 13, QFont::Normal, Name::muted, frame);
        layout->addWidget(m_joined);
        layout->addWidget(m_joinsSentence);
        layout->addWidget(m_roomSize);
    }
    {
        auto [frame, layout] = section(QStringLiteral("The evening"));
        m_evening = new CWLabel({}, 14, QFont::Normal, Name::ink, frame);
        m_outcome = new CWLabel({}, 13, QFont::Normal, Name::muted, frame);
        layout->addWidget(m_evening);
        layout->addWidget(m_outcome);
    }
    {
        auto [frame, layout] = section(QStringLiteral("Tips"));
        m_tips = new CWLabel({}, 14, QFont::Normal, Name::ink, frame);
        layout->addWidget(m_tips);
    }
    {
        auto [frame, layout] = section(QStringLiteral("Table coverage"));
        m_stepper = new TableStepper(frame);
        m_stepper->setObjectName(QStringLiteral("tableStepper"));
        m_stepper->allowCount(kMaxTables);
        m_stepper->showCount(m_model->tableCount());
        // The choice goes to the model, and the stepper is set again from tableCountChanged, so
        // the model holds the count. With m_model as context, the connection ends with the object
        // it calls.
        connect(m_stepper, &TableStepper::countChosen, m_model, [this](int value) { m_model->setTableCount(value); });
        layout->addWidget(m_stepper, 0, Qt::AlignLeft);
        m_coverage = new CWLabel({}, 13, QFont::Normal, Name::muted, frame);
        m_coverage->setObjectName(QStringLiteral("coverage"));
        m_coverage->setWordWrap(true);
        layout->addWidget(m_coverage);
    }
    // The lists' sections exist only while they have rows, each in a slot of its own.
    for (ListSlot *list : {&m_genres, &m_topTracks, &m_feedback}) {
        // The slot keeps the list's place in the column while its section is deleted and made
        // again. A hidden slot takes neither height nor the column's 28 pixels of spacing.
        list->slot = new QWidget(content);
        auto *layout = new QVBoxLayout(list->slot);
        layout->setContentsMargins(0, 0, 0, 0);
        list->slot->hide();
        column->addWidget(list->slot);
    }
    column->addStretch();
    return content;
}

void SummaryView::showFigures(const SummaryPayload &payload)
{
    m_eventName->setFullText(payload.eventName);
    m_header->setCaption(QStringLiteral("Event summary, code ") + payload.code);
    m_joined->setText(count(payload.joins.joined));
    m_joinsSentence->setText(joinsSentence(payload.joins.joined));
    // The guest count is optional; without one the line is hidden below, so it leaves no gap.
    m_roomSize->setText(payload.joins.guestCount
                            ? QStringLiteral("Expected room size: ") + count(*payload.joins.guestCount)
                            : QString());
    m_roomSize->setVisible(payload.joins.guestCount.has_value());
    m_evening->setText(eveningSentence(payload.summary.requestCount, payload.summary.distinctTracks));
    m_outcome->setText(outcomeSentence(payload.summary.played, payload.summary.approved, payload.summary.skipped));
    m_tips->setText(tipsSentence(payload.payouts.tipTaps));
    // The figures may be for more tables than the stepper offers by default.
    m_stepper->allowCount(payload.tableCount);
    m_coverage->setText(coverageSentence(payload.silentTables));
}

// Throws away the list's old section and, when there are rows, puts a new one in its slot with
// just the title. Without rows the slot is hidden and both returned pointers are null, which
// callers must test before adding rows. The slot must already exist, so buildContent has to run
// first.
std::pair<QWidget *, QVBoxLayout *> SummaryView::refill(ListSlot &list, const QString &title, bool hasRows)
{
    // Deleted at once, not later, so that the old section has left the slot's layout before the
    // new one is added. Its rows go with it as children, and deleting null does nothing.
    delete list.frame;
    list.frame = nullptr;
    list.slot->setVisible(hasRows);
    if (!hasRows)
        return {};
    const auto section = addSection(title, list.slot, qobject_cast<QVBoxLayout *>(list.slot->layout()));
    list.frame = section.first;
    return section;
}

void SummaryView::showGenres(const QList<GenreTally> &tallies)
{
    // An equal list already on screen keeps its widgets. An empty list has no frame and goes on to
    // refill, which just hides the slot again.
    if (m_genres.frame && tallies == m_shownTallies)
        return;
    m_shownTallies = tallies;
    const auto [frame, layout] = refill(m_genres, QStringLiteral("What the room asked for"), !tallies.isEmpty());
    if (!frame)
        return;
    // The first tally gets the full bar and the others are drawn against it: counts of 8, 4 and 2
    // give full, half and quarter bars. The list cannot be empty here, as refill returned a frame.
    const qint64 reference = tallies.first().count;
    for (const GenreTally &tally : tallies) { // by position: equal names both show
        auto *row = new QHBoxLayout;
        row->addWidget(countBox(tally.count, frame), 0, Qt::AlignVCenter);
        auto *block = new QVBoxLayout;
        block->setSpacing(2);
        block->addWidget(guestLabel(tally.genre, 14, QFont::Normal, Name::ink, frame));
        auto *bar = new GenreBar(tally.count, reference, frame);
        bar->setObjectName(QStringLiteral("genreBar"));
        block->addWidget(bar);
        row->addLayout(block, 1);
        layout->addLayout(row);
    }
}

// The two lists of the service's own length make widgets only for the rows on screen.
void SummaryView::showTopTracks(const QList<TopTrack> &tracks)
{
    if (m_topTracks.frame && tracks == m_shownTracks)
        return;
    m_shownTracks = tracks;
    const auto [frame, layout] = refill(m_topTracks, QStringLiteral("Most requested songs"), !tracks.isEmpty());
    if (!frame)
        return;
    // The list is captured by copy, because the column calls this later, when scrolling brings a
    // row up, after the argument may be gone. QList shares its data, so the copy is cheap.
    const auto makeRow = [tracks](qsizetype index, QWidget *parent) -> QWidget * {
        const TopTrack &track = tracks.at(index);
        auto *rowWidget = new QWidget(parent);
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(countBox(track.requests, rowWidget), 0, Qt::AlignVCenter);
        row->addWidget(guestLabel(track.title, 14, QFont::Normal, Name::ink, rowWidget));
        row->addWidget(guestLabel(track.artist, 13, QFont::Normal, Name::faint, rowWidget));
        row->addStretch();
        return rowWidget;
    };
    // A track takes one line whatever the width, so a single height serves as the estimate for the
    // whole list.
    const int rowHeight = QFontMetrics(CWFont::font(14)).height() + 2;
    layout->addWidget(new LazyRowColumn(
        tracks.size(), layout->spacing(), makeRow, [rowHeight](qsizetype, int) { return rowHeight; }, m_scroll, frame));
}

void SummaryView::showFeedback(const QList<FeedbackNote> &notes)
{
    if (m_feedback.frame && notes == m_shownNotes)
        return;
    m_shownNotes = notes;
    const auto [frame, layout] = refill(m_feedback, QStringLiteral("Private feedback"), !notes.isEmpty());
    if (!frame)
        return;
    // Every line of a note, each wrapped, a word too long for a line broken anywhere.
    const auto makeRow = [notes](qsizetype index, QWidget *parent) -> QWidget * {
        auto *body = new CWElidedLabel(CWElidedLabel::kAllLines, parent);
        body->setFont(CWFont::font(14));
        body->setColor(Name::ink);
        body->setFullText(notes.at(index).body);
        return body;
    };
    // Lines from the length and the line breaks alone: exact heights come once a
    // note is on screen.
    const QFontMetrics metrics(CWFont::font(14));
    const int lineHeight = metrics.lineSpacing();
    const qreal charWidth = metrics.averageCharWidth();
    const auto estimate = [notes, lineHeight, charWidth](qsizetype index, int width) {
        const QString &body = notes.at(index).body;
        // Both limits are at least 1: the inner one prevents a division by zero, and the outer one
        // keeps one character to a line when the width is 0 or tiny.
        const qreal perLine = std::max<qreal>(1, width / std::max<qreal>(1, charWidth));
        // With characters 7 wide in a width of 350, 50 fit a line; a note of 120 characters
        // including one line break counts as ceil(2.4) + 1 = 4 lines, or 68 pixels at 17 a line.
        const qreal lines = std::ceil(qreal(body.size()) / perLine) + body.count(u'\n');
        // An empty note still counts as one line. The cap is applied before the conversion to int,
        // so a huge note cannot overflow it; 16777215 / 16 allows at most 1048575 pixels.
        return int(std::min<qreal>(std::max<qreal>(1, lines) * lineHeight, QWIDGETSIZE_MAX / 16));
    };
    // The column takes over the section's spacing of 8, so the gaps between notes match the gap
    // under the title.
    layout->addWidget(new LazyRowColumn(notes.size(), layout->spacing(), makeRow, estimate, m_scroll, frame));
}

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
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWDismissButton.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "Models/DisplayText.h"
#include "Summary/LazyRowColumn.h"
#include "Summary/SummaryViewModel.h"

namespace {

using CWColor::Name;

template <typename Label>
Label *styled(Label *label, qreal size, QFont::Weight weight, Name color, QWidget *parent, CWFont::Design design)
{
    label->setFont(CWFont::font(size, weight, design));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(CWColor::of(color, parent).name(QColor::HexArgb)));
    return label;
}

QLabel *textLabel(const QString &text, qreal size, QFont::Weight weight, Name color, QWidget *parent,
                  CWFont::Design design = CWFont::Design::standard)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return styled(label, size, weight, color, parent, design);
}

// A guest's text on one line, cut to its box and isolated for direction.
CWElidedLabel *guestLabel(const QString &text, qreal size, QFont::Weight weight, Name color, QWidget *parent,
                          CWFont::Design design = CWFont::Design::standard)
{
    auto *label = styled(new CWElidedLabel(1, parent), size, weight, color, parent, design);
    label->setFullText(text);
    return label;
}

QString count(qint64 value) { return QString::number(value); }

// The 6-high bar area of one genre row.
class GenreBar final : public QWidget {
public:
    GenreBar(qint64 count, qint64 reference, QWidget *parent)
        : QWidget(parent), m_count(count), m_reference(reference)
    {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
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

QWidget *countBox(qint64 value, QWidget *parent)
{
    QLabel *label = textLabel(count(value), 13, QFont::DemiBold, Name::marigold, parent);
    label->setFixedWidth(28);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

SummaryView::SummaryView(QUrl baseURL, QString token, QWidget *parent)
    : QWidget(parent)
    , m_model(new SummaryViewModel(std::move(baseURL), std::move(token), this))
    , m_stack(new QStackedLayout(this))
    , m_progress(new QProgressBar(this))
    , m_error(textLabel({}, 13, QFont::Normal, Name::marigold, this))
    , m_scroll(new QScrollArea(this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, CWColor::of(Name::base, this));
    setPalette(palette);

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

    m_stack->addWidget(progressPage);
    m_stack->addWidget(m_error);
    m_stack->addWidget(m_scroll);

    connect(m_model, &SummaryViewModel::isLoadingChanged, this, &SummaryView::updateState);
    connect(m_model, &SummaryViewModel::errorMessageChanged, this, &SummaryView::updateState);
    connect(m_model, &SummaryViewModel::payloadChanged, this, &SummaryView::rebuildContent);
    connect(m_model, &SummaryViewModel::tableCountChanged, this, [this] {
        if (!m_stepper)
            return;
        const QSignalBlocker blocker(m_stepper);
        m_stepper->setValue(int(std::clamp<qint64>(m_model->tableCount(), 0, kMaxTables)));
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
    return count(played) + QStringLiteral(" played, ") + count(approved) + QStringLiteral(" queued, ")
        + count(skipped) + QStringLiteral(" skipped");
}

QString SummaryView::tipsSentence(qint64 tipTaps)
{
    return count(tipTaps) + (tipTaps == 1 ? QStringLiteral(" guest tapped") : QStringLiteral(" guests tapped"))
        + QStringLiteral(" your tip link");
}

QString SummaryView::tablesLabel(qint64 tables) { return count(tables) + QStringLiteral(" tables"); }

QString SummaryView::coverageSentence(const QStringList &silentTables)
{
    if (silentTables.isEmpty())
        return QStringLiteral("Every table produced at least one join.");
    return QStringLiteral("No joins from ") + DisplayText::isolatedList(silentTables, QStringLiteral(", "));
}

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

qreal SummaryView::barWidth(qreal areaWidth, qint64 count, qint64 reference)
{
    if (reference < 1 || count <= 0 || areaWidth <= 0)
        return 0;
    return std::min(areaWidth, areaWidth * qreal(count) / qreal(reference));
}

void SummaryView::updateState()
{
    if (m_model->isLoading()) {
        m_stack->setCurrentIndex(0);
    } else if (!m_model->payload()) {
        m_error->setText(m_model->errorMessage().value_or(QString()));
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(2);
    }
}

void SummaryView::rebuildContent()
{
    const bool stepperHadFocus = m_stepper && m_stepper->hasFocus();
    m_stepper = nullptr;
    if (m_model->payload())
        m_scroll->setWidget(buildContent(*m_model->payload()));
    if (stepperHadFocus && m_stepper)
        m_stepper->setFocus();
    updateState();
}

QWidget *SummaryView::buildContent(const SummaryPayload &payload)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("summaryContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(28);

    // Header.
    {
        auto *row = new QHBoxLayout;
        auto *titles = new QVBoxLayout;
        titles->setSpacing(3);
        titles->addWidget(guestLabel(payload.eventName, 24, QFont::Bold, Name::ink, content, CWFont::Design::serif));
        titles->addWidget(
            textLabel(QStringLiteral("Event summary, code ") + payload.code, 11, QFont::Normal, Name::faint, content));
        row->addLayout(titles);
        row->addStretch();
        auto *dismiss = new CWDismissButton(content);
        connect(dismiss, &QAbstractButton::clicked, this, &SummaryView::closeRequested);
        row->addWidget(dismiss, 0, Qt::AlignTop);
        column->addLayout(row);
    }

    const auto section = [content, column](const QString &title) {
        auto *frame = new QWidget(content);
        frame->setObjectName(QStringLiteral("section"));
        frame->setAccessibleName(title);
        frame->setAttribute(Qt::WA_StyledBackground);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 10, 0, 0);
        layout->setSpacing(8);
        frame->setStyleSheet(QStringLiteral("QWidget#section { border-top: 1px solid %1; }")
                                 .arg(CWColor::of(Name::lineSoft, content).name(QColor::HexArgb)));
        layout->addWidget(textLabel(title, 13, QFont::DemiBold, Name::muted, frame));
        column->addWidget(frame);
        return std::pair{frame, layout};
    };

    {
        auto [frame, layout] = section(QStringLiteral("Did people actually use it?"));
        layout->addWidget(textLabel(count(payload.joins.joined), 32, QFont::Bold, Name::marigold, frame,
                                    CWFont::Design::rounded));
        layout->addWidget(textLabel(joinsSentence(payload.joins.joined), 14, QFont::Normal, Name::ink, frame));
        if (payload.joins.guestCount)
            layout->addWidget(textLabel(QStringLiteral("Expected room size: ") + count(*payload.joins.guestCount), 13,
                                        QFont::Normal, Name::muted, frame));
    }
    {
        auto [frame, layout] = section(QStringLiteral("The evening"));
        layout->addWidget(textLabel(eveningSentence(payload.summary.requestCount, payload.summary.distinctTracks), 14,
                                    QFont::Normal, Name::ink, frame));
        layout->addWidget(textLabel(
            outcomeSentence(payload.summary.played, payload.summary.approved, payload.summary.skipped), 13,
            QFont::Normal, Name::muted, frame));
    }
    {
        auto [frame, layout] = section(QStringLiteral("Tips"));
        layout->addWidget(textLabel(tipsSentence(payload.payouts.tipTaps), 14, QFont::Normal, Name::ink, frame));
    }
    {
        auto [frame, layout] = section(QStringLiteral("Table coverage"));
        m_stepper = new QSpinBox(frame);
        m_stepper->setObjectName(QStringLiteral("tableStepper"));
        m_stepper->setRange(0, kMaxTables);
        m_stepper->setSingleStep(1);
        m_stepper->setSuffix(QStringLiteral(" tables"));
        m_stepper->setFont(CWFont::font(13));
        m_stepper->setValue(int(std::clamp<qint64>(m_model->tableCount(), 0, kMaxTables)));
        connect(m_stepper, &QSpinBox::valueChanged, m_model, [this](int value) { m_model->setTableCount(value); });
        layout->addWidget(m_stepper, 0, Qt::AlignLeft);
        QLabel *coverage = textLabel(coverageSentence(payload.silentTables), 13, QFont::Normal, Name::muted, frame);
        coverage->setObjectName(QStringLiteral("coverage"));
        coverage->setWordWrap(true);
        layout->addWidget(coverage);
    }
    const QList<GenreTally> tallies = shownTallies(payload.room.tallies);
    if (!tallies.isEmpty()) {
        auto [frame, layout] = section(QStringLiteral("What the room asked for"));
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
    if (!payload.summary.topTracks.isEmpty()) {
        auto [frame, layout] = section(QStringLiteral("Most requested songs"));
        const QList<TopTrack> tracks = payload.summary.topTracks;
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
        const int rowHeight = QFontMetrics(CWFont::font(14)).height() + 2;
        layout->addWidget(new LazyRowColumn(
            tracks.size(), layout->spacing(), makeRow, [rowHeight](qsizetype, int) { return rowHeight; }, m_scroll,
            frame));
    }
    if (!payload.payouts.feedback.isEmpty()) {
        auto [frame, layout] = section(QStringLiteral("Private feedback"));
        const QList<FeedbackNote> notes = payload.payouts.feedback;
        const auto makeRow = [notes](qsizetype index, QWidget *parent) -> QWidget * {
            QLabel *body = textLabel(DisplayText::isolated(notes.at(index).body), 14, QFont::Normal, Name::ink, parent);
            body->setWordWrap(true);
            return body;
        };
        // Lines from the length alone: exact heights come once a note is on screen.
        const QFontMetrics metrics(CWFont::font(14));
        const int lineHeight = metrics.lineSpacing();
        const qreal charWidth = metrics.averageCharWidth();
        const auto estimate = [notes, lineHeight, charWidth](qsizetype index, int width) {
            const qreal perLine = std::max<qreal>(1, width / std::max<qreal>(1, charWidth));
            const qreal lines = std::max<qreal>(1, std::ceil(qreal(notes.at(index).body.size()) / perLine));
            return int(std::min<qreal>(lines * lineHeight, QWIDGETSIZE_MAX / 16));
        };
        layout->addWidget(new LazyRowColumn(notes.size(), layout->spacing(), makeRow, estimate, m_scroll, frame));
    }
    column->addStretch();
    return content;
}

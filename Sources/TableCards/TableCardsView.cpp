#include "TableCards/TableCardsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDismissButton.h"
#include "DesignSystem/Components/CWLabel.h"
#include "DesignSystem/Components/CWThemed.h"
#include "TableCards/TableCardGrid.h"
#include "TableCards/TableCardPrinting.h"
#include "TableCards/TableCardShareButton.h"
#include "TableCards/TableCardView.h"
#include "TableCards/TagURLListView.h"

namespace {

using CWColor::Name;

// The two modes as one segmented control rather than tabs.
QString segmentStyle(const QWidget *widget)
{
    const auto color = [widget](Name name) { return CWColor::of(name, widget).name(QColor::HexArgb); };
    return QStringLiteral("QTabBar::tab { background: %1; color: %2; border: 1px solid %3; padding: 5px 16px;"
                          " margin: 0; }"
                          "QTabBar::tab:first { border-top-left-radius: 7px; border-bottom-left-radius: 7px; }"
                          "QTabBar::tab:last { border-top-right-radius: 7px; border-bottom-right-radius: 7px;"
                          " border-left: none; }"
                          "QTabBar::tab:selected { background: %4; color: %5; }"
                          "QTabBar::tab:hover:!selected { color: %5; }")
        .arg(color(Name::sunken), color(Name::muted), color(Name::line), color(Name::lifted), color(Name::ink));
}

// The segmented control between the two sheets; its sheet is made again in the
// window's colours whenever they change.
class SegmentPicker final : public CWThemed<QTabBar> {
public:
    explicit SegmentPicker(QWidget *parent)
        : CWThemed(parent)
    {
        applyColors();
    }

protected:
    void applyColors() override { setThemedStyleSheet(segmentStyle(this)); }
};

} // namespace

TableCardsView::TableCardsView(QUrl baseURL, SessionSummary session, QString avatarSeed, int maxTables, QWidget *parent)
    : QDialog(parent)
    , m_baseURL(std::move(baseURL))
    , m_session(std::move(session))
    , m_avatarSeed(std::move(avatarSeed))
    , m_maxTables(qMax(1, maxTables))
    , m_tableCount(qMin(kStartingTables, m_maxTables))
{
    setObjectName(QStringLiteral("tableCardsSheet"));
    setWindowTitle(tr("Table cards"));
    setMinimumSize(680, 560);
    // A sheet of the main window: its appearance (dark) rather than the desktop's.
    CWColor::setWindowAppearance(this, parent ? CWColor::appearanceOf(parent) : Appearance::dark);
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(18);

    // Header.
    {
        auto *row = new QHBoxLayout;
        QLabel *title =
            new CWLabel(QStringLiteral("Table cards: ") + m_session.eventName, 22, QFont::Bold, Name::ink, this);
        title->setObjectName(QStringLiteral("sheetTitle"));
        // A long event name wraps instead of widening the sheet.
        title->setWordWrap(true);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(title, 1);
        auto *dismiss = new CWDismissButton(this);
        connect(dismiss, &QAbstractButton::clicked, this, &QDialog::reject);
        row->addWidget(dismiss);
        column->addLayout(row);
    }

    m_picker = new SegmentPicker(this);
    m_picker->setObjectName(QStringLiteral("sheetPicker"));
    m_picker->setDrawBase(false);
    m_picker->setExpanding(false);
    m_picker->setFont(CWFont::font(13, QFont::Medium));
    m_picker->addTab(title(Sheet::cards));
    m_picker->addTab(title(Sheet::tags));
    connect(m_picker, &QTabBar::currentChanged, this,
            [this](int index) { setSheet(index == 1 ? Sheet::tags : Sheet::cards); });
    column->addWidget(m_picker, 0, Qt::AlignLeft);

    if (m_session.qrMode == QrMode::perTable) {
        auto *row = new QHBoxLayout;
        row->addWidget(new CWLabel(QStringLiteral("Tables"), 13, QFont::Normal, Name::muted, this));
        m_stepper = new QSpinBox(this);
        m_stepper->setObjectName(QStringLiteral("tableStepper"));
        m_stepper->setRange(1, m_maxTables);
        m_stepper->setSingleStep(1);
        m_stepper->setGroupSeparatorShown(false);
        m_stepper->setFont(CWFont::font(13, QFont::DemiBold));
        m_stepper->setValue(m_tableCount);
        m_stepper->setAccessibleName(QStringLiteral("Tables"));
        connect(m_stepper, &QSpinBox::valueChanged, this, &TableCardsView::setTableCount);
        row->addWidget(m_stepper);
        row->addStretch();
        column->addLayout(row);
    }

    m_pages = new QStackedWidget(this);
    // Printable cards.
    {
        auto *page = new QWidget(m_pages);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(18);
        if (hasUsableCode()) {
            m_scroll = new QScrollArea(page);
            m_scroll->setObjectName(QStringLiteral("cardScroll"));
            m_scroll->setWidgetResizable(true);
            m_scroll->setFrameShape(QFrame::NoFrame);
            m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            m_grid = new TableCardGrid(m_scroll);
            m_grid->setObjectName(QStringLiteral("cardGrid"));
            m_scroll->setWidget(m_grid);
            m_scroll->viewport()->setAutoFillBackground(false);
            m_grid->setAutoFillBackground(false);
            layout->addWidget(m_scroll, 1);
        } else {
            m_notice = new CWLabel(tr("This event's guest code can't be used in a link, so it has no cards."), 13,
                                   QFont::Normal, Name::muted, page);
            m_notice->setObjectName(QStringLiteral("noCardsNotice"));
            m_notice->setWordWrap(true);
            m_notice->setAlignment(Qt::AlignCenter);
            layout->addWidget(m_notice, 1);
        }
        m_print = new CWButton(ButtonStyle::primary, QStringLiteral("Print"), page);
        m_print->setObjectName(QStringLiteral("printButton"));
        m_print->setEnabled(hasUsableCode());
        connect(m_print, &QAbstractButton::clicked, this, &TableCardsView::print);
        auto *printRow = new QHBoxLayout;
        printRow->setSpacing(14);
        printRow->addWidget(m_print, 0, Qt::AlignLeft | Qt::AlignVCenter);
        m_printProblem = new CWLabel(QString(), 13, QFont::Medium, Name::rose, page);
        m_printProblem->setObjectName(QStringLiteral("printProblem"));
        m_printProblem->setWordWrap(true);
        m_printProblem->hide();
        printRow->addWidget(m_printProblem, 1, Qt::AlignVCenter);
        layout->addLayout(printRow);
        m_pages->addWidget(page);
    }
    m_tagList = new TagURLListView(m_pages);
    m_tagList->setObjectName(QStringLiteral("tagList"));
    m_pages->addWidget(m_tagList);
    column->addWidget(m_pages, 1);

    syncCards();
}

QString TableCardsView::title(Sheet sheet)
{
    switch (sheet) {
    case Sheet::cards:
        return QStringLiteral("Printable cards");
    case Sheet::tags:
        return QStringLiteral("NFC tag URLs");
    }
    return {};
}

void TableCardsView::setSheet(Sheet sheet)
{
    if (sheet == m_sheet)
        return;
    m_sheet = sheet;
    const int index = sheet == Sheet::tags ? 1 : 0;
    {
        const QSignalBlocker blocker(m_picker);
        m_picker->setCurrentIndex(index);
    }
    m_pages->setCurrentIndex(index);
}

void TableCardsView::setTableCount(int count)
{
    if (m_session.qrMode != QrMode::perTable)
        return;
    count = qBound(1, count, m_maxTables);
    if (count == m_tableCount)
        return;
    m_tableCount = count;
    if (m_stepper) {
        const QSignalBlocker blocker(m_stepper);
        m_stepper->setValue(count);
    }
    syncCards();
}

QList<GuestLink> TableCardsView::links() const
{
    return GuestLink::forEvent(m_baseURL, m_session.code, m_session.qrMode, m_tableCount);
}

QList<const TableCardView *> TableCardsView::cards() const
{
    QList<const TableCardView *> cards;
    if (m_grid) {
        for (const TableCardView *card : m_grid->cards())
            cards.append(card);
    }
    return cards;
}

TableCardView *TableCardsView::makeCard(const GuestLink &link) const
{
    auto *card = new TableCardView(m_session.eventName, link.label, link.url, m_avatarSeed);
    card->setObjectName(QStringLiteral("tableCard"));
    new TableCardShareButton(card);
    return card;
}

void TableCardsView::syncCards()
{
    const QList<GuestLink> current = links();
    if (m_grid) {
        // Only the end of the grid changes; the cards that stay are kept.
        m_grid->truncate(int(current.size()));
        for (qsizetype index = m_grid->count(); index < current.size(); ++index)
            m_grid->append(makeCard(current[index]));
    }
    m_tagList->setLinks(current);
}

void TableCardsView::print()
{
    const QList<const TableCardView *> shown = cards();
    if (shown.isEmpty())
        return;
    const QString problem = TableCardPrinting::problem(TableCardPrinting::print(shown, this));
    m_printProblem->setText(problem);
    m_printProblem->setVisible(!problem.isEmpty());
}

QString TableCardsView::printProblem() const
{
    return m_printProblem->text();
}

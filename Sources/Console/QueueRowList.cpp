#include "Console/QueueRowList.h"

#include <QCursor>
#include <QScrollBar>

#include "Console/ConsoleQueueModel.h"
#include "Console/QueueRow.h"
#include "DesignSystem/Components/CWLazyRowList.h"

namespace {

constexpr int kSidePadding = 14;
constexpr int kBottomPadding = 32;

} // namespace

QueueRowList::QueueRowList(QueueRowHost *host, QWidget *parent)
    : QScrollArea(parent)
    , m_host(host)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    m_rows = new CWLazyRowList(
        0, [host](qsizetype, QWidget *parent) { return new QueueRow(host, parent); }, this);
    m_rows->setUniformRowHeight(QueueRow::kHeight);
    m_rows->setContentsMargins(kSidePadding, 0, kSidePadding, kBottomPadding);
    m_rows->setRowBinder([this](QWidget *row, qsizetype index, bool moved) {
        const QueueCard &card = m_host->model()->card(int(index));
        auto *queueRow = static_cast<QueueRow *>(row);
        if (m_bindAll || moved || !(queueRow->card() == card))
            bind(queueRow, card);
    });
    connect(m_rows, &CWLazyRowList::rowsPlaced, this, [this] {
        followPointer();
        m_host->rowsPlaced();
    });
    setWidget(m_rows);
    // The role a plain scroll area's viewport has, which the rows' labels
    // inherit (they draw in the Text role); a QScrollArea clears it.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(false);
    m_rows->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

void QueueRowList::layoutRows(bool all)
{
    m_bindAll = all;
    m_rows->setRowCount(m_host->model()->rowCount()); // places them
    m_bindAll = false;
}

void QueueRowList::followPointer()
{
    if (!viewport()->underMouse())
        return;
    const QPoint at = m_rows->mapFromGlobal(QCursor::pos());
    QString key;
    for (QWidget *row : m_rows->rowWidgets()) {
        if (row->geometry().contains(at)) {
            if (const QueueCard *card = cardAt(m_rows->indexOf(row)))
                key = card->trackKey;
            break;
        }
    }
    m_host->setHoveredKey(key);
}

void QueueRowList::rebind(const QString &trackKey)
{
    for (QWidget *widget : m_rows->rowWidgets()) {
        auto *row = static_cast<QueueRow *>(widget);
        const QueueCard *card = cardAt(m_rows->indexOf(row));
        if (card && (card->trackKey == trackKey || row->card().trackKey == trackKey))
            bind(row, *card);
    }
}

void QueueRowList::rebindRows(qsizetype first, qsizetype last)
{
    for (QWidget *widget : m_rows->rowWidgets()) {
        const qsizetype index = m_rows->indexOf(widget);
        if (index < first || index > last)
            continue;
        if (const QueueCard *card = cardAt(index))
            bind(static_cast<QueueRow *>(widget), *card);
    }
}

void QueueRowList::rebindWhere(const std::function<bool(const QueueCard &)> &shows)
{
    for (QWidget *widget : m_rows->rowWidgets()) {
        const QueueCard *card = cardAt(m_rows->indexOf(widget));
        if (card && shows(*card))
            bind(static_cast<QueueRow *>(widget), *card);
    }
}

const QueueCard *QueueRowList::cardAt(qsizetype index) const
{
    if (index < 0 || index >= m_host->model()->rowCount())
        return nullptr;
    return &m_host->model()->card(int(index));
}

void QueueRowList::bind(QueueRow *row, const QueueCard &card)
{
    ++m_binds;
    row->bind(card, m_host->rowState(card));
}

QList<QueueRow *> QueueRowList::shownRows() const
{
    QList<QueueRow *> out;
    for (QWidget *row : m_rows->rowWidgets())
        out.append(static_cast<QueueRow *>(row));
    return out;
}

void QueueRowList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    layoutRows(true);
}

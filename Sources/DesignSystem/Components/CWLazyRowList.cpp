/*
 * Keeps widgets only for the rows near the visible part of a scroll area, while its own fixed
 * height stands for the entire list. layOut() gives each row a height, updateOffsets() turns the
 * heights into row tops and a total, and placeRows() matches the widgets to the range in view.
 * Scrolling, moving, showing and resizing lead to placeRows(), and most setters reach it only
 * while the list is visible. Heights, measured flags and offsets share the row index, so the
 * offsets must be rebuilt after a change to a height or to the spacing.
 */
#include "DesignSystem/Components/CWLazyRowList.h"

#include <algorithm>

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

CWLazyRowList::CWLazyRowList(qsizetype count, RowFactory makeRow, QScrollArea *scrollArea, QWidget *parent)
    : QWidget(parent)
    , m_makeRow(std::move(makeRow))
    , m_scrollArea(scrollArea)
    , m_heights(size_t(std::max<qsizetype>(0, count)), 0)
    , m_measured(m_heights.size(), false)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layOut();
    if (m_scrollArea) {
        connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &CWLazyRowList::placeRows);
        // The viewport can change size while the scroll value and this list stay as they are, so
        // its resizes are watched as well.
        m_scrollArea->viewport()->installEventFilter(this);
    }
}

void CWLazyRowList::setUniformRowHeight(int height)
{
    // layOut() prefers an estimate whenever one is set, so it has to go before a uniform height
    // can count.
    m_estimate = nullptr;
    if (height <= 0 && !m_heights.empty() && m_makeRow) {
        QWidget *first = m_rows.value(0);
        if (!first) {
            first = takeRow(0);
            first->hide();
            // Kept under index 0, the measured row is found again by the first placement instead
            // of being made twice.
            m_rows.insert(0, first);
        }
        height = std::max(first->sizeHint().height(), first->minimumHeight());
    }
    m_uniformHeight = std::max(0, height);
    layOut();
    placeWhenShown();
}

void CWLazyRowList::setEstimatedRowHeights(HeightEstimate estimate)
{
    m_estimate = std::move(estimate);
    layOut();
    placeWhenShown();
}

void CWLazyRowList::setSpacing(int spacing)
{
    m_spacing = spacing;
    updateOffsets();
    placeWhenShown();
}

void CWLazyRowList::setOverscan(int pixels)
{
    m_overscan = std::max(0, pixels);
    placeWhenShown();
}

void CWLazyRowList::setRowBinder(RowBinder bind)
{
    m_bind = std::move(bind);
    placeWhenShown();
}

void CWLazyRowList::setRowCount(qsizetype count)
{
    count = std::max<qsizetype>(0, count);
    if (count != rowCount()) {
        // Both vectors must have the new size before layOut() walks them together. It then
        // overwrites the heights of the rows that stay, too.
        m_heights.resize(size_t(count), m_uniformHeight);
        m_measured.resize(size_t(count), false);
        layOut();
    }
    // Runs for an unchanged count as well, so that a binder can refresh rows whose content
    // changed. Rows past a shorter end are retired in this pass.
    placeRows();
}

QList<QWidget *> CWLazyRowList::rowWidgets() const
{
    QList<qsizetype> indexes = m_rows.keys();
    std::sort(indexes.begin(), indexes.end());
    QList<QWidget *> rows;
    for (const qsizetype index : indexes)
        rows.append(m_rows.value(index));
    return rows;
}

qsizetype CWLazyRowList::indexOf(const QWidget *row) const
{
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (it.value() == row)
            return it.key();
    }
    return -1;
}

QSize CWLazyRowList::sizeHint() const
{
    return {QWidget::sizeHint().width(), height()};
}

bool CWLazyRowList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        placeRows();
    return QWidget::eventFilter(watched, event);
}

void CWLazyRowList::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeRows();
}

void CWLazyRowList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a new width calls for another layout. updateOffsets() changes the height itself, and
    // laying out again on that resize would throw away the heights just measured.
    if (m_estimate && contentsRect().width() != m_laidOutWidth)
        layOut(); // wrapped rows change height with the width
    placeRows();
}

void CWLazyRowList::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeRows();
}

void CWLazyRowList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ContentsRectChange) {
        layOut();
        placeWhenShown();
    }
}

// Drops all measured heights: each row goes back to its estimate or to the uniform height, and
// with an estimate it is measured again when next placed. The width passed to the estimate is at
// least 1.
void CWLazyRowList::layOut()
{
    const int width = std::max(1, contentsRect().width());
    m_laidOutWidth = width;
    for (size_t i = 0; i < m_heights.size(); ++i) {
        m_heights[i] = m_estimate ? std::max(1, m_estimate(qsizetype(i), width)) : m_uniformHeight;
        m_measured[i] = false;
    }
    updateOffsets();
}

// Turns heights into row tops plus one final total. Heights 20, 30 and 20 with a spacing of 4 give
// 0, 24, 58 and 78, as the last row adds no spacing. The sum is 64-bit and is capped at the
// tallest widget Qt allows before it becomes the fixed height.
void CWLazyRowList::updateOffsets()
{
    m_offsets.resize(m_heights.size() + 1);
    qint64 top = 0;
    for (size_t i = 0; i < m_heights.size(); ++i) {
        m_offsets[i] = top;
        top += m_heights[i] + (i + 1 < m_heights.size() ? m_spacing : 0);
    }
    m_offsets[m_heights.size()] = top;
    const QMargins margins = contentsMargins();
    const int total = int(std::min<qint64>(top + margins.top() + margins.bottom(), QWIDGETSIZE_MAX));
    if (height() != total || minimumHeight() != total || maximumHeight() != total)
        setFixedHeight(total);
}

void CWLazyRowList::placeWhenShown()
{
    // Before it is shown the list may not be in its viewport yet, and would
    // make every row: showing it places them.
    if (isVisible())
        placeRows();
}

// A spare may last have shown a different index, so it is reused only when a binder is there to
// bring it up to date.
QWidget *CWLazyRowList::takeRow(qsizetype index)
{
    if (m_bind && !m_spare.isEmpty())
        return m_spare.takeLast();
    return m_makeRow(index, this);
}

void CWLazyRowList::placeRows()
{
    if (m_placing) {
        // Asked during a pass (by the binder, a row's event, a new height):
        // once it ends, another places the rows for the list as it is now.
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    bool changed = false;
    do {
        m_placeAgain = false;
        // A height change found in an earlier round still counts when the last round finds none.
        changed |= placeOnce();
    } while (m_placeAgain);
    m_placing = false;
    // Sent after m_placing is cleared, so a slot that calls placeRows() gets a full pass of its
    // own.
    Q_EMIT rowsPlaced();
    // Measured heights moved the rows: fill what the viewport shows now.
    if (changed)
        QMetaObject::invokeMethod(this, &CWLazyRowList::placeRows, Qt::QueuedConnection);
}

// Finds the range in view, retires rows outside it, makes and measures the missing ones, then
// positions and binds. Measuring has to finish before positioning, because a changed height moves
// the rows below it.
bool CWLazyRowList::placeOnce()
{
    const QRect content = contentsRect();
    QRect shown = rect();
    if (m_scrollArea) {
        QWidget *viewport = m_scrollArea->viewport();
        // mapFrom() needs the viewport to be an ancestor. Until it is, the list's whole rectangle
        // counts as shown.
        if (viewport->isAncestorOf(this))
            shown = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(rect());
    }
    const qsizetype count = rowCount();
    const bool placeable = m_makeRow && (m_estimate || m_uniformHeight > 0);
    // Starts as an empty range, so without a factory, a usable height or a visible area, the
    // existing rows are all retired.
    qsizetype first = count;
    qsizetype last = count;
    if (placeable && !shown.isEmpty()) {
        const qint64 top = qint64(shown.top()) - content.top() - m_overscan;
        const qint64 bottom = qint64(shown.bottom()) - content.top() + m_overscan;
        // The first row whose bottom lies below the top.
        const auto after = std::upper_bound(m_offsets.begin() + 1, m_offsets.end(), top);
        // Searches the tops of the following rows. With offsets 0, 24, 58 and 78, a top of 30
        // finds 58 and so row 1; a bottom of 60 then takes in rows 1 and 2. The cap holds the
        // result at the row count when the top lies past the end.
        first = std::min(qsizetype(after - (m_offsets.begin() + 1)), count);
        last = first;
        while (last < count && m_offsets[size_t(last)] <= bottom)
            ++last;
    }

    // Retiring comes before making, so rows that just left the view can serve those coming in
    // during the same pass.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key() < first || it.key() >= last) {
            // Hidden at once, since deleteLater() leaves the widget alive until control returns to
            // the event loop.
            it.value()->hide();
            if (m_bind)
                m_spare.append(it.value());
            else
                it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    // Rows new to their index: made or taken from the spares now.
    std::vector<bool> moved(size_t(last - first), false);
    bool changed = false;
    for (qsizetype index = first; index < last; ++index) {
        QWidget *row = m_rows.value(index);
        if (!row) {
            row = takeRow(index);
            m_rows.insert(index, row);
            moved[size_t(index - first)] = true;
        }
        if (m_estimate && !m_measured[size_t(index)]) {
            const int measured =
                row->hasHeightForWidth() ? row->heightForWidth(content.width()) : row->sizeHint().height();
            m_measured[size_t(index)] = true;
            // A row that reports no height keeps its estimate.
            if (measured > 0 && measured != m_heights[size_t(index)]) {
                m_heights[size_t(index)] = measured;
                changed = true;
            }
        }
    }
    if (changed)
        updateOffsets();
    for (qsizetype index = first; index < last; ++index) {
        // Rows the binder took away wait for the next pass.
        if (index >= rowCount())
            break;
        QWidget *row = m_rows.value(index);
        row->setGeometry(content.left(), content.top() + int(m_offsets[size_t(index)]), content.width(),
                         m_heights[size_t(index)]);
        if (m_bind)
            m_bind(row, index, moved[size_t(index - first)]);
        // Shown last, so a new row appears already in its place and bound.
        row->show();
    }
    return changed;
}

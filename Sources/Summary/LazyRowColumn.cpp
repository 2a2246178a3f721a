#include "Summary/LazyRowColumn.h"

#include <algorithm>

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {
// Rows made beyond each edge of the viewport, in pixels.
constexpr int kOverscan = 200;
} // namespace

LazyRowColumn::LazyRowColumn(qsizetype count, int spacing, RowFactory makeRow, HeightEstimate estimate,
                             QScrollArea *scrollArea, QWidget *parent)
    : QWidget(parent)
    , m_spacing(spacing)
    , m_makeRow(std::move(makeRow))
    , m_estimate(std::move(estimate))
    , m_scrollArea(scrollArea)
    , m_heights(size_t(std::max<qsizetype>(0, count)), 0)
    , m_measured(m_heights.size(), false)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    estimateAll(std::max(1, width()));
    if (m_scrollArea) {
        connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyRowColumn::placeRows);
        m_scrollArea->viewport()->installEventFilter(this);
    }
}

QList<QWidget *> LazyRowColumn::rowWidgets() const
{
    QList<qsizetype> indexes = m_rows.keys();
    std::sort(indexes.begin(), indexes.end());
    QList<QWidget *> rows;
    for (const qsizetype index : indexes)
        rows.append(m_rows.value(index));
    return rows;
}

void LazyRowColumn::estimateAll(int width)
{
    m_laidOutWidth = width;
    for (size_t i = 0; i < m_heights.size(); ++i) {
        m_heights[i] = std::max(1, m_estimate(qsizetype(i), width));
        m_measured[i] = false;
    }
    updateOffsets();
}

void LazyRowColumn::updateOffsets()
{
    m_offsets.resize(m_heights.size() + 1);
    qint64 top = 0;
    for (size_t i = 0; i < m_heights.size(); ++i) {
        m_offsets[i] = top;
        top += m_heights[i] + (i + 1 < m_heights.size() ? m_spacing : 0);
    }
    m_offsets[m_heights.size()] = top;
    const int total = int(std::min<qint64>(top, QWIDGETSIZE_MAX));
    if (height() != total || minimumHeight() != total)
        setFixedHeight(total);
}

bool LazyRowColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize)
        placeRows();
    return QWidget::eventFilter(watched, event);
}

void LazyRowColumn::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeRows();
}

void LazyRowColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() != m_laidOutWidth)
        estimateAll(width()); // wrapped rows change height with the width
    placeRows();
}

void LazyRowColumn::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeRows();
}

void LazyRowColumn::placeRows()
{
    if (m_placing || m_heights.empty() || !m_makeRow)
        return;
    m_placing = true;
    QRect shown = rect();
    if (m_scrollArea) {
        QWidget *viewport = m_scrollArea->viewport();
        if (viewport->isAncestorOf(this))
            shown = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size()).intersected(rect());
    }
    const qint64 top = qint64(shown.top()) - kOverscan;
    const qint64 bottom = qint64(shown.bottom()) + kOverscan;
    const auto firstAfter = [this](qint64 y) {
        // The first row whose bottom lies below y.
        const auto it = std::upper_bound(m_offsets.begin() + 1, m_offsets.end(), y);
        return qsizetype(it - (m_offsets.begin() + 1));
    };
    const qsizetype count = rowCount();
    qsizetype first = shown.isEmpty() ? count : std::min(firstAfter(top), count);
    qsizetype last = first;
    while (last < count && m_offsets[size_t(last)] <= bottom)
        ++last;

    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key() < first || it.key() >= last) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    bool changed = false;
    for (qsizetype index = first; index < last; ++index) {
        QWidget *row = m_rows.value(index);
        if (!row) {
            row = m_makeRow(index, this);
            m_rows.insert(index, row);
        }
        if (!m_measured[size_t(index)]) {
            const int measured = row->hasHeightForWidth() ? row->heightForWidth(width()) : row->sizeHint().height();
            m_measured[size_t(index)] = true;
            if (measured > 0 && measured != m_heights[size_t(index)]) {
                m_heights[size_t(index)] = measured;
                changed = true;
            }
        }
    }
    if (changed)
        updateOffsets();
    for (qsizetype index = first; index < last; ++index) {
        QWidget *row = m_rows.value(index);
        row->setGeometry(0, int(m_offsets[size_t(index)]), width(), m_heights[size_t(index)]);
        row->show();
    }
    m_placing = false;
    // Measured heights moved the rows: fill what the viewport shows now.
    if (changed)
        QMetaObject::invokeMethod(this, &LazyRowColumn::placeRows, Qt::QueuedConnection);
}

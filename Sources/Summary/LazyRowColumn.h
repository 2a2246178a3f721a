#pragma once

#include <functional>
#include <vector>

#include <QHash>
#include <QPointer>
#include <QWidget>

class QScrollArea;

// A column of rows inside a scroll area where only the rows on screen exist as
// widgets. Rows not made yet take the height `estimate` gives for the column's
// width; a row's own height replaces that once it has been made, so any number
// of rows is laid out at once and the column settles as it is scrolled.
// Owner: its parent. Thread: GUI thread only.
class LazyRowColumn final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LazyRowColumn)

public:
    using RowFactory = std::function<QWidget *(qsizetype index, QWidget *parent)>;
    using HeightEstimate = std::function<int(qsizetype index, int width)>;

    LazyRowColumn(qsizetype count, int spacing, RowFactory makeRow, HeightEstimate estimate,
                  QScrollArea *scrollArea, QWidget *parent = nullptr);

    qsizetype rowCount() const { return qsizetype(m_heights.size()); }
    // The rows that exist now.
    QList<QWidget *> rowWidgets() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void estimateAll(int width);
    void updateOffsets();
    void placeRows();

    int m_spacing;
    RowFactory m_makeRow;
    HeightEstimate m_estimate;
    QPointer<QScrollArea> m_scrollArea;
    int m_laidOutWidth = -1;
    std::vector<int> m_heights;
    std::vector<qint64> m_offsets; // top of each row, then the total
    std::vector<bool> m_measured;
    QHash<qsizetype, QWidget *> m_rows;
    bool m_placing = false;
};

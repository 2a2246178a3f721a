#pragma once

#include <functional>
#include <vector>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QScrollArea;

// A column of rows inside a scroll area where only the rows in view (and
// `overscan` pixels beyond each edge) exist as widgets, made by the factory as
// they come into view, so a list of any length is laid out at once and
// scrolls smoothly. The list is as tall as all its rows; rows fill its
// contents rect, one under another with `spacing` between them.
//
// Heights: either one height for every row (given, or that of the first row),
// or an estimate per row for the list's width that a row's own height replaces
// once it has been made, so the list settles as it is scrolled.
//
// A row that leaves the view is deleted, unless a binder is set: then it waits
// hidden for the next index that comes into view, and the binder is called for
// every row in view each time rows are placed, to bring it up to date with its
// index (cheaply, when it already is).
//
// Owner: its parent; the scroll area must be an ancestor when it is shown.
// Thread: GUI thread only.
class CWLazyRowList : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWLazyRowList)

public:
    using RowFactory = std::function<QWidget *(qsizetype index, QWidget *parent)>;
    // `moved`: the row came to `index` in this placement (made, or a spare taken).
    using RowBinder = std::function<void(QWidget *row, qsizetype index, bool moved)>;
    using HeightEstimate = std::function<int(qsizetype index, int width)>;

    CWLazyRowList(qsizetype count, RowFactory makeRow, QScrollArea *scrollArea, QWidget *parent = nullptr);

    // Every row `height` tall; 0: as tall as the first row, which is made now to measure it.
    void setUniformRowHeight(int height);
    // Rows not made yet take the estimate for the list's width.
    void setEstimatedRowHeights(HeightEstimate estimate);
    void setSpacing(int spacing);
    void setOverscan(int pixels);
    void setRowBinder(RowBinder bind);

    qsizetype rowCount() const { return qsizetype(m_heights.size()); }
    // A list whose rows came, went or changed: places (and binds) the rows in view.
    void setRowCount(qsizetype count);
    int uniformRowHeight() const { return m_uniformHeight; }
    // The rows that exist now, by index.
    QList<QWidget *> rowWidgets() const;
    // The index a row of rowWidgets() shows, or -1.
    qsizetype indexOf(const QWidget *row) const;

    QSize sizeHint() const override;

    // Makes, places (and binds) the rows the viewport shows now. Asked for while
    // rows are being bound, it places them again once that binding is done.
    void placeRows();

Q_SIGNALS:
    // The rows in view have been placed (and bound).
    void rowsPlaced();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layOut(); // heights for the width, then offsets
    void updateOffsets();
    void placeWhenShown();
    bool placeOnce(); // true: measured heights changed the offsets
    QWidget *takeRow(qsizetype index);

    RowFactory m_makeRow;
    RowBinder m_bind;
    HeightEstimate m_estimate; // none: all rows m_uniformHeight tall
    QPointer<QScrollArea> m_scrollArea;
    int m_uniformHeight = 0;
    int m_spacing = 0;
    int m_overscan = 0;
    int m_laidOutWidth = -1;
    std::vector<int> m_heights;
    std::vector<qint64> m_offsets; // top of each row in the contents rect, then the total
    std::vector<bool> m_measured;
    QHash<qsizetype, QWidget *> m_rows;
    QList<QWidget *> m_spare; // hidden rows waiting for an index, with a binder
    bool m_placing = false;
    bool m_placeAgain = false; // placing was asked for during a pass
};

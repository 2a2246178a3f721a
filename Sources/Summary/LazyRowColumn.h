#pragma once

#include "DesignSystem/Components/CWLazyRowList.h"

// A column of the summary's rows inside a scroll area where only the rows on
// screen exist as widgets. Rows not made yet take the height `estimate` gives
// for the column's width; a row's own height replaces that once it has been
// made, so any number of rows is laid out at once and the column settles as it
// is scrolled. Owner: its parent. Thread: GUI thread only.
class LazyRowColumn final : public CWLazyRowList {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LazyRowColumn)

public:
    LazyRowColumn(qsizetype count, int spacing, RowFactory makeRow, HeightEstimate estimate, QScrollArea *scrollArea,
                  QWidget *parent = nullptr);
};

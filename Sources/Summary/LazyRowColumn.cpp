#include "Summary/LazyRowColumn.h"

namespace {
// Rows made beyond each edge of the viewport, in pixels.
constexpr int kOverscan = 200;
} // namespace

LazyRowColumn::LazyRowColumn(qsizetype count, int spacing, RowFactory makeRow, HeightEstimate estimate,
                             QScrollArea *scrollArea, QWidget *parent)
    : CWLazyRowList(count, std::move(makeRow), scrollArea, parent)
{
    setSpacing(spacing);
    setOverscan(kOverscan);
    setEstimatedRowHeights(std::move(estimate));
}

/*
 * Places fixed-size cards in centred columns without a QLayout. The static functions work from a
 * count and a width alone, so the height can be asked for a width the grid does not have yet,
 * while place() applies the same cells to the widgets after an append or a resize. A change of
 * count calls updateGeometry() so that an enclosing layout asks for the size again.
 */
#include "TableCards/TableCardGrid.h"

#include "TableCards/TableCardView.h"

TableCardGrid::TableCardGrid(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TableCardGrid::append(TableCardView *card)
{
    card->setParent(this);
    m_cards.append(card);
    place(count() - 1);
    card->show();
    updateGeometry();
}

void TableCardGrid::truncate(int count)
{
    while (this->count() > qMax(0, count))
        delete m_cards.takeLast();
    updateGeometry();
}

int TableCardGrid::columnCount(int width)
{
    // The last column needs no spacing after it, so one is added to the width first: 676 gives 684
    // / 228 = 3 columns, 675 gives 2.
    return qMax(1, (width + kColumnSpacing) / (TableCardView::kWidth + kColumnSpacing));
}

QRect TableCardGrid::cellRect(int index, int count, int width)
{
    // Two cards in a width of 676 use 2 columns, not 3: 448 wide, starting at 114.
    const int columns = qMin(columnCount(width), qMax(1, count));
    const int used = columns * TableCardView::kWidth + (columns - 1) * kColumnSpacing;
    const int left = qMax(0, (width - used) / 2);
    const int column = index % columns;
    const int row = index / columns;
    return QRect(left + column * (TableCardView::kWidth + kColumnSpacing), row * (TableCardView::kHeight + kRowSpacing),
                 TableCardView::kWidth, TableCardView::kHeight);
}

int TableCardGrid::contentHeight(int count, int width)
{
    if (count <= 0)
        return 0;
    // Rounds up, so 4 cards in 3 columns take (4 + 2) / 3 = 2 rows.
    const int rows = (count + columnCount(width) - 1) / columnCount(width);
    return rows * TableCardView::kHeight + (rows - 1) * kRowSpacing;
}

QSize TableCardGrid::sizeHint() const
{
    const int width = 3 * TableCardView::kWidth + 2 * kColumnSpacing;
    return {width, contentHeight(count(), width)};
}

QSize TableCardGrid::minimumSizeHint() const
{
    return {TableCardView::kWidth, 0};
}

void TableCardGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(0);
}

void TableCardGrid::place(int from)
{
    // With fewer cards than columns the row is centred, so a new card moves the others.
    if (count() <= columnCount(width()))
        from = 0;
    for (int index = from; index < count(); ++index)
        m_cards[index]->setGeometry(cellRect(index, count(), width()));
}

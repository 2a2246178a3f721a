#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "DesignSystem/Components/CWLazyRowList.h"

namespace {

constexpr int kViewportHeight = 200;

// A list of `count` rows in a shown scroll area; each row is a label naming its index.
struct ScrolledList {
    explicit ScrolledList(qsizetype count, CWLazyRowList::RowFactory makeRow = {})
    {
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.setWidgetResizable(true);
        scroll.resize(300, kViewportHeight);
        if (!makeRow) {
            makeRow = [this](qsizetype index, QWidget *parent) {
                ++made;
                return new QLabel(QString::number(index), parent);
            };
        }
        list = new CWLazyRowList(count, std::move(makeRow), &scroll);
    }

    void show()
    {
        scroll.setWidget(list);
        scroll.show();
        QApplication::processEvents();
    }

    void scrollTo(int y)
    {
        scroll.verticalScrollBar()->setValue(y);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QList<qsizetype> shownIndexes() const
    {
        QList<qsizetype> indexes;
        for (QWidget *row : list->rowWidgets()) {
            EXPECT_TRUE(row->isVisible());
            EXPECT_EQ(static_cast<QLabel *>(row)->text(), QString::number(list->indexOf(row)));
            indexes.append(list->indexOf(row));
        }
        return indexes;
    }

    QScrollArea scroll;
    CWLazyRowList *list = nullptr;
    int made = 0;
};

QList<qsizetype> range(qsizetype first, qsizetype last)
{
    QList<qsizetype> indexes;
    for (qsizetype i = first; i <= last; ++i)
        indexes.append(i);
    return indexes;
}

} // namespace

// Rows of one height are made as they scroll into view and deleted once they
// leave it; the list is as tall as all of them.
TEST(LazyRowList, MakesRowsAsTheyScrollInAndDropsThemAfter)
{
    ScrolledList view(100'000);
    view.list->setUniformRowHeight(20);
    view.list->setOverscan(20);
    view.show();
    EXPECT_EQ(view.list->height(), 2'000'000);
    EXPECT_EQ(view.shownIndexes(), range(0, 10)) << "the ten rows in view and one below";
    QPointer<QWidget> first = view.list->rowWidgets().constFirst();

    view.scrollTo(50'010);
    EXPECT_EQ(view.shownIndexes(), range(2499, 2511));
    EXPECT_EQ(view.list->rowWidgets().constFirst()->geometry(),
              QRect(0, 2499 * 20, view.scroll.viewport()->width(), 20));
    EXPECT_TRUE(first.isNull()) << "a row that left the view stays";
    EXPECT_LT(view.made, 30);
}

// Estimated heights lay the list out at once; a row's own height replaces its
// estimate once it is made, and the rows below move down.
TEST(LazyRowList, MeasuredHeightsReplaceTheEstimates)
{
    ScrolledList view(1000, [](qsizetype index, QWidget *parent) {
        auto *row = new QLabel(QString::number(index), parent);
        row->setFixedHeight(index % 2 ? 30 : 50);
        return row;
    });
    view.list->setSpacing(4);
    view.list->setEstimatedRowHeights([](qsizetype, int) { return 10; });
    const int estimated = 1000 * 10 + 999 * 4;
    EXPECT_EQ(view.list->height(), estimated);

    view.show();
    QApplication::processEvents(); // the rows moved by measuring are filled in
    const QList<QWidget *> rows = view.list->rowWidgets();
    ASSERT_GE(rows.size(), 4);
    int top = 0;
    for (QWidget *row : rows) {
        const int height = view.list->indexOf(row) % 2 ? 30 : 50;
        EXPECT_EQ(row->geometry(), QRect(0, top, view.scroll.viewport()->width(), height));
        top += row->height() + 4;
    }
    EXPECT_EQ(view.list->indexOf(rows.constFirst()), 0);
    EXPECT_GE(top, kViewportHeight) << "the rows fill the viewport";
    EXPECT_GT(view.list->height(), estimated);
}

// With a binder, rows that leave the view wait hidden and come back bound to
// the next index; rows that stay keep their index and are told so.
TEST(LazyRowList, ABinderReusesRowsThatLeaveTheView)
{
    ScrolledList view(0);
    QHash<QWidget *, qsizetype> boundTo;
    int moves = 0;
    view.list->setUniformRowHeight(20);
    view.list->setRowBinder([&](QWidget *row, qsizetype index, bool moved) {
        if (moved) {
            ++moves;
            boundTo.insert(row, index);
            static_cast<QLabel *>(row)->setText(QString::number(index));
        }
        EXPECT_EQ(boundTo.value(row, -1), index) << "a row kept its index without being told it moved";
    });
    view.show();
    view.list->setRowCount(5000);
    EXPECT_EQ(view.shownIndexes(), range(0, 9));
    const int madeForOneView = view.made;

    for (int y = 130; y < 40'000; y += 130) // steps that leave some rows in view
        view.scrollTo(y);
    view.scrollTo(40'000);
    EXPECT_EQ(view.shownIndexes(), range(2000, 2009));
    EXPECT_LE(view.made, madeForOneView + 1) << "rows were made again instead of reused";
    EXPECT_GE(moves, 2000);

    view.list->setRowCount(3);
    QApplication::processEvents();
    EXPECT_EQ(view.shownIndexes(), range(0, 2));
    EXPECT_EQ(view.list->height(), 60);
}

// A placement asked for while rows are being bound (by a row's event, or by a
// change the binding itself causes) is carried out once that binding is done:
// every row in view then shows its own index, for the list as it is now.
TEST(LazyRowList, APlacementAskedForWhileBindingIsNotLost)
{
    struct Case {
        const char *name;
        std::function<void(ScrolledList &)> change; // while index 2 is bound
        QList<qsizetype> shown;
    };
    const Case cases[] = {
        {"scrolled", [](ScrolledList &view) { view.scroll.verticalScrollBar()->setValue(400); }, range(20, 29)},
        {"fewer rows", [](ScrolledList &view) { view.list->setRowCount(4); }, range(0, 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScrolledList view(100);
        bool armed = false;
        view.list->setUniformRowHeight(20);
        view.list->setRowBinder([&](QWidget *row, qsizetype index, bool moved) {
            if (moved)
                static_cast<QLabel *>(row)->setText(QString::number(index));
            if (armed && index == 2) {
                armed = false;
                c.change(view);
            }
        });
        view.show();
        ASSERT_EQ(view.shownIndexes(), range(0, 9));

        armed = true;
        view.list->setRowCount(100); // the same rows: places and binds the rows in view
        QApplication::processEvents();
        EXPECT_FALSE(armed);
        EXPECT_EQ(view.shownIndexes(), c.shown);
    }
}

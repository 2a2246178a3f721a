#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

class QPrinter;
class QWidget;
class TableCardView;

// Prints cards at their true size (one layout point is one printer's point):
// whole cards in a grid on each page, page after page, each card painted by its
// own vector drawing, so nothing is cut at a page edge and codes stay sharp.
//
// GUI thread; the print dialog is modal and the pages are painted before
// print() returns.
class TableCardPrinting {
public:
    TableCardPrinting() = delete;

    static constexpr qreal kPageMargin = 20; // points, the printer's starting margins
    static constexpr qreal kSpacing = 16;    // points between cards
    static constexpr int kResolution = 96;   // the printer's coordinate units per inch

    // Where the cards of one page go, in points from the printable area's corner.
    struct PageGrid {
        int columns = 1;
        int rows = 1;
        qreal scale = 1; // below 1 only when not even one card fits at true size
        QPointF origin;

        int cardsPerPage() const { return columns * rows; }
        QPointF cardOrigin(int slot) const;
    };

    static PageGrid pageGrid(QSizeF printable);

    // The printer kept for the run, so the dialog's choices carry over.
    static QPrinter &printer();

    // Shows the print dialog over `parent`; prints the cards unless it is
    // cancelled. True when the pages were printed.
    static bool print(const QList<const TableCardView *> &cards, QWidget *parent);

    // Paints the cards onto `printer`'s pages without asking. False when the
    // printer could not be started or there is nothing to print.
    static bool printTo(QPrinter &printer, const QList<const TableCardView *> &cards);
};

#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPrinter;
class QWidget;
class TableCardView;

// Prints cards at their true size (one layout point is one printer's point):
// whole cards in a grid on each page, page after page, each card painted by its
// own vector drawing, so nothing is cut at a page edge and codes stay sharp.
// Only the pages of the printer's range are printed (from/to 0: all of them),
// so one spoilt card can be reprinted on its own sheet.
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
    // How many pages `cardCount` cards take on `printer`'s paper.
    static int pageCount(const QPrinter &printer, qsizetype cardCount);

    enum class Outcome { printed, cancelled, nothingToPrint, noOutput, failed };
    // What the DJ is told when the cards were not printed; empty for printed
    // and cancelled.
    static QString problem(Outcome outcome);

    // The printer kept for the run, so the dialog's choices carry over.
    static QPrinter &printer();

    // Shows the print dialog over `parent`, offering pages 1 … pageCount, and
    // prints the cards unless it is cancelled. Each dialog starts on all pages.
    static Outcome print(const QList<const TableCardView *> &cards, QWidget *parent);

    // Paints the cards of the printer's page range onto its pages without
    // asking. The output is checked first (a PDF file that can't be written,
    // a printer that isn't there), so a failing printer is reported, not
    // half started.
    static Outcome printTo(QPrinter &printer, const QList<const TableCardView *> &cards);
};

#include "TableCards/TableCardPrinting.h"

#include <cmath>

#include <QFile>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "TableCards/TableCardView.h"

namespace {

// QPainter::begin() on a printer that can't write fails with a warning and no
// reason, so the output is tried first: the PDF file opens for writing (and is
// left as it was), or the printer exists.
bool outputIsUsable(const QPrinter &printer)
{
    const QString path = printer.outputFileName();
    if (!path.isEmpty()) {
        QFile file(path);
        const bool existed = file.exists();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        file.close();
        if (!existed)
            file.remove();
        return true;
    }
    return printer.outputFormat() == QPrinter::NativeFormat && printer.isValid();
}

} // namespace

QPointF TableCardPrinting::PageGrid::cardOrigin(int slot) const
{
    const int column = slot % columns;
    const int row = slot / columns;
    return origin
           + QPointF(column * (TableCardView::kWidth + kSpacing) * scale,
                     row * (TableCardView::kHeight + kSpacing) * scale);
}

TableCardPrinting::PageGrid TableCardPrinting::pageGrid(QSizeF printable)
{
    const qreal cardWidth = TableCardView::kWidth;
    const qreal cardHeight = TableCardView::kHeight;
    PageGrid grid;
    if (printable.width() < cardWidth || printable.height() < cardHeight) {
        // A page smaller than a card still gets the whole card, scaled down.
        grid.scale = qMax(0.01, qMin(printable.width() / cardWidth, printable.height() / cardHeight));
    } else {
        grid.columns = int(std::floor((printable.width() + kSpacing) / (cardWidth + kSpacing)));
        grid.rows = int(std::floor((printable.height() + kSpacing) / (cardHeight + kSpacing)));
    }
    const qreal used = (grid.columns * cardWidth + (grid.columns - 1) * kSpacing) * grid.scale;
    grid.origin = QPointF(qMax(0.0, (printable.width() - used) / 2), 0);
    return grid;
}

int TableCardPrinting::pageCount(const QPrinter &printer, qsizetype cardCount)
{
    const PageGrid grid = pageGrid(printer.pageLayout().paintRect(QPageLayout::Point).size());
    return int((cardCount + grid.cardsPerPage() - 1) / grid.cardsPerPage());
}

QString TableCardPrinting::problem(Outcome outcome)
{
    switch (outcome) {
    case Outcome::printed:
    case Outcome::cancelled:
        return {};
    case Outcome::nothingToPrint:
        return QStringLiteral("The cards weren't printed: the chosen pages have no cards.");
    case Outcome::noOutput:
        return QStringLiteral("The cards weren't printed: the printer or the file can't be written to. "
                              "Choose another printer or file and print again.");
    case Outcome::failed:
        return QStringLiteral("The cards weren't printed: the printer stopped. Print again.");
    }
    return {};
}

QPrinter &TableCardPrinting::printer()
{
    static QPrinter *shared = [] {
        auto *printer = new QPrinter;
        printer->setPageMargins(QMarginsF(kPageMargin, kPageMargin, kPageMargin, kPageMargin), QPageLayout::Point);
        printer->setDocName(QStringLiteral("Cratewise table cards"));
        return printer;
    }();
    return *shared;
}

TableCardPrinting::Outcome TableCardPrinting::print(const QList<const TableCardView *> &cards, QWidget *parent)
{
    if (cards.isEmpty())
        return Outcome::nothingToPrint;
    QPrinter &shared = printer();
    // The paper and printer carry over; a page range chosen for the last
    // sheet would silently drop cards from this one.
    shared.setPrintRange(QPrinter::AllPages);
    shared.setFromTo(0, 0);
    QPrintDialog dialog(&shared, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, pageCount(shared, cards.size()));
    if (dialog.exec() != QDialog::Accepted)
        return Outcome::cancelled;
    return printTo(shared, cards);
}

TableCardPrinting::Outcome TableCardPrinting::printTo(QPrinter &printer, const QList<const TableCardView *> &cards)
{
    if (cards.isEmpty())
        return Outcome::nothingToPrint;
    // Qt scales absolute letter spacing by the device's DPI over the screen's,
    // which spreads the cards' tracked capitals apart on a 1200 dpi page. At the
    // screen's DPI the page is still vector output, and the text is right.
    printer.setResolution(kResolution);
    const QRectF printable = printer.pageLayout().paintRect(QPageLayout::Point);
    const PageGrid grid = pageGrid(printable.size());
    const int pages = pageCount(printer, cards.size());
    int firstPage = printer.fromPage();
    int lastPage = printer.toPage();
    if (firstPage == 0 && lastPage == 0)
        lastPage = pages;
    firstPage = qMax(1, firstPage);
    lastPage = lastPage == 0 ? pages : qMin(pages, lastPage);
    if (firstPage > lastPage)
        return Outcome::nothingToPrint;
    if (!outputIsUsable(printer))
        return Outcome::noOutput;
    QPainter painter;
    if (!painter.begin(&printer))
        return Outcome::failed;
    // The painter starts at the printable area's corner, in device pixels.
    const qreal pixelsPerPoint = printer.resolution() / 72.0;
    const qsizetype first = qsizetype(firstPage - 1) * grid.cardsPerPage();
    const qsizetype end = qMin(cards.size(), qsizetype(lastPage) * grid.cardsPerPage());
    for (qsizetype index = first; index < end; ++index) {
        const int slot = int(index % grid.cardsPerPage());
        if (index > first && slot == 0 && !printer.newPage()) {
            painter.end();
            return Outcome::failed;
        }
        painter.save();
        painter.scale(pixelsPerPoint, pixelsPerPoint);
        painter.translate(grid.cardOrigin(slot));
        painter.scale(grid.scale, grid.scale);
        cards[index]->paint(painter);
        painter.restore();
    }
    return painter.end() ? Outcome::printed : Outcome::failed;
}

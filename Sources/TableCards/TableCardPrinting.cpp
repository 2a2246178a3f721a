#include "TableCards/TableCardPrinting.h"

#include <cmath>

#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "TableCards/TableCardView.h"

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

bool TableCardPrinting::print(const QList<const TableCardView *> &cards, QWidget *parent)
{
    if (cards.isEmpty())
        return false;
    QPrintDialog dialog(&printer(), parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return printTo(printer(), cards);
}

bool TableCardPrinting::printTo(QPrinter &printer, const QList<const TableCardView *> &cards)
{
    if (cards.isEmpty())
        return false;
    // Qt scales absolute letter spacing by the device's DPI over the screen's,
    // which spreads the cards' tracked capitals apart on a 1200 dpi page. At the
    // screen's DPI the page is still vector output, and the text is right.
    printer.setResolution(kResolution);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRectF printable = printer.pageLayout().paintRect(QPageLayout::Point);
    const PageGrid grid = pageGrid(printable.size());
    // The painter starts at the printable area's corner, in device pixels.
    const qreal pixelsPerPoint = printer.resolution() / 72.0;
    for (qsizetype index = 0; index < cards.size(); ++index) {
        const int slot = int(index % grid.cardsPerPage());
        if (index > 0 && slot == 0 && !printer.newPage()) {
            painter.end();
            return false;
        }
        painter.save();
        painter.scale(pixelsPerPoint, pixelsPerPoint);
        painter.translate(grid.cardOrigin(slot));
        painter.scale(grid.scale, grid.scale);
        cards[index]->paint(painter);
        painter.restore();
    }
    return painter.end();
}

/*
 * Tests printing by its result on the page. Cards go through TableCardPrinting::printTo() into a
 * PDF, pdftoppm renders the pages to PNG, and the QR codes decoded from those are compared with
 * the links the cards were made from. Both sides are sorted as text first, so the order on the
 * page does not matter. The other tests cover the page grid's arithmetic, the letter spacing, and
 * the outcomes in which no file may appear. Tests that look at rendered pages need pdftoppm on the
 * search path.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "TableCards/GuestLink.h"
#include "TableCards/TableCardPrinting.h"
#include "TableCards/TableCardView.h"
#include "TableCardsSupport.h"

namespace {

using namespace TableCardsTesting;
using Outcome = TableCardPrinting::Outcome;

const QUrl kBase(QStringLiteral("http://127.0.0.1:8080"));

// Renders every page of the PDF to PNG; the page files in order.
QStringList renderedPages(const QString &pdf, const QString &folder)
{
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                                                pdf, folder + QStringLiteral("/page")});
    // waitForFinished() also returns false when the program could not be started. The empty list
    // then fails the caller's comparison, so a missing tool does not pass unnoticed.
    if (!pdftoppm.waitForFinished(120000) || pdftoppm.exitCode() != 0)
        return {};
    QStringList pages;
    // Sorting by name gives page order because pdftoppm pads the numbers to equal width: page-01
    // to page-15.
    for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name))
        pages.append(file.absoluteFilePath());
    return pages;
}

// The cards of tables 1 … count of one event.
struct TableCards {
    explicit TableCards(int count)
    {
        for (const GuestLink &link : GuestLink::forEvent(kBase, QStringLiteral("K7Q2"), QrMode::perTable, count)) {
            owned.push_back(std::make_unique<TableCardView>(QStringLiteral("Spring Gala"), link.label, link.url));
            cards.append(owned.back().get());
        }
    }

    // Owns the views that `cards` points to, so the struct must live until printing is done. Each
    // view has its own allocation, so its address stays valid while the vector grows.
    std::vector<std::unique_ptr<TableCardView>> owned;
    QList<const TableCardView *> cards;
};

// The guest links of tables from … to, sorted as decodedQRCodes() is.
QStringList tableTexts(int from, int to)
{
    QStringList texts;
    for (int table = from; table <= to; ++table)
        texts.append(GuestLink::forTable(kBase, QStringLiteral("K7Q2"), table).text());
    // Sorted as text, not by number: tables 9 to 13 come out as 10, 11, 12, 13, 9.
    std::sort(texts.begin(), texts.end());
    return texts;
}

// A4 with these margins leaves about 555 by 802 pt, room for two columns and two rows of cards.
// The page numbers in the range tests rest on these four cards a page.
void usePDF(QPrinter &printer, const QString &pdf)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
}

TEST(TableCardPrinting, PageGridHoldsWholeCardsAtTrueSize)
{
    struct Case {
        QSizeF printable;
        int columns;
        int rows;
        qreal scale;
    };
    // A card is 220 by 278 pt. A4 holds 555.28 / 220 = 2.5 across and 801.89 / 278 = 2.9 down, so
    // two by two whole cards. Turned to landscape it holds 3.6 across but just under two down, so
    // one row of three. At 110 pt wide not even one fits, and the scale becomes 110 / 220 = 0.5.
    // Spare room never enlarges a card: the scale stays 1.
    const Case cases[] = {
        {QSizeF(555.28, 801.89), 2, 2, 1}, // A4 less 20 pt margins
        {QSizeF(572, 752), 2, 2, 1},       // Letter
        {QSizeF(801.89, 555.28), 3, 1, 1}, // A4 landscape
        {QSizeF(220, 278), 1, 1, 1},       // exactly one card
        {QSizeF(110, 278), 1, 1, 0.5},     // too small: one card, scaled down
    };
    for (const Case &c : cases) {
        const TableCardPrinting::PageGrid grid = TableCardPrinting::pageGrid(c.printable);
        EXPECT_EQ(grid.columns, c.columns) << c.printable.width();
        EXPECT_EQ(grid.rows, c.rows) << c.printable.width();
        EXPECT_DOUBLE_EQ(grid.scale, c.scale) << c.printable.width();
        // The last card of a page ends inside the printable area.
        const QPointF last = grid.cardOrigin(grid.cardsPerPage() - 1);
        // The small allowance absorbs floating-point rounding when a card ends exactly at the
        // edge, as in the case of exactly one card.
        EXPECT_LE(last.x() + 220 * grid.scale, c.printable.width() + 1e-6);
        EXPECT_LE(last.y() + 278 * grid.scale, c.printable.height() + 1e-6);
    }
}

// Every guest URL is found exactly once across the rendered pages: each card
// was printed whole and its code is readable.
TEST(TableCardPrinting, EveryCardIsPrintedWholeAndScannableOnce)
{
    struct Case {
        QPageSize::PageSizeId paper;
        QrMode mode;
        int tables;
        int pages;
    };
    // Four cards fit a page on both papers: 60 cards make 15 full pages, and 13 make three full
    // ones and a fourth with a single card.
    const Case cases[] = {
        {QPageSize::A4, QrMode::perTable, 60, 15},
        {QPageSize::Letter, QrMode::perTable, 13, 4},
        {QPageSize::A4, QrMode::single, 1, 1},
    };
    for (const Case &c : cases) {
        // The slash, the accented letter and the question mark all have to be escaped in the URL,
        // so this also shows that an encoded link survives printing and scanning.
        const QList<GuestLink> links = GuestLink::forEvent(kBase, QStringLiteral("K7Q2/é?"), c.mode, c.tables);
        std::vector<std::unique_ptr<TableCardView>> owned;
        QList<const TableCardView *> cards;
        QStringList expected;
        for (const GuestLink &link : links) {
            owned.push_back(std::make_unique<TableCardView>(QStringLiteral("Spring Gala"), link.label, link.url,
                                                            QStringLiteral("nova")));
            cards.append(owned.back().get());
            expected.append(link.text());
        }
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("cards.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // Set up here because the paper varies by case, while usePDF() is fixed to A4.
        printer.setPageSize(QPageSize(c.paper));
        printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
        ASSERT_EQ(TableCardPrinting::printTo(printer, cards), Outcome::printed);

        const QStringList pages = renderedPages(pdf, folder.path());
        EXPECT_EQ(pages.size(), c.pages) << c.tables;
        QStringList found = decodedQRCodes(pages);
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << c.tables;
        // Keeps a picture of the first Letter page in the build folder for people to look at; no
        // check depends on it. The old one is removed first because QFile::copy() does not
        // overwrite.
        if (c.tables == 13 && !pages.isEmpty()) {
            const QString shot =
                buildFolder(QStringLiteral("screenshots/tablecards")) + QStringLiteral("/printed-letter-page-1.png");
            QFile::remove(shot);
            QFile::copy(pages.first(), shot);
        }
    }
}

// Columns of `image` within `band` that hold ink (a dark pixel).
QList<bool> inkColumns(const QImage &image, const QRect &band)
{
    // One entry per pixel column, from left to right. A column counts as inked at its first pixel
    // with a grey value under 200 of 255, so the faint edges of smoothed letters are left out.
    QList<bool> columns;
    for (int x = band.left(); x <= band.right(); ++x) {
        bool ink = false;
        for (int y = band.top(); y <= band.bottom() && !ink; ++y)
            ink = qGray(image.pixel(x, y)) < 200;
        columns.append(ink);
    }
    return columns;
}

// The printed card reads like the card on screen: its tracked capitals stay
// in place instead of spreading across the page.
TEST(TableCardPrinting, PrintedLettersKeepTheirSpacing)
{
    const GuestLink link = GuestLink::forTable(kBase, QStringLiteral("K7Q2"), 1);
    TableCardView card(QStringLiteral("Spring Gala"), link.label, link.url);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("card.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
    ASSERT_EQ(TableCardPrinting::printTo(printer, {&card}), Outcome::printed);
    QProcess pdftoppm;
    // 144 dots per inch is twice the 72 points of an inch, so a point is two pixels, the same
    // scale as the screen image below. With -singlefile the output is plain page.png, without a
    // page number.
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                    pdf, folder.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(pdftoppm.waitForFinished(60000));
    const QImage page(folder.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());

    QImage screen(TableCardView::kWidth * 2, TableCardView::kHeight * 2, QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read; until then the drawing is not
        // sure to be complete.
        QPainter painter(&screen);
        painter.scale(2, 2);
        card.paint(painter);
    }
    // Letter less 20 pt margins holds one centred card at (20 + 58, 20) pt: two pixels per point.
    const QPoint corner(2 * (20 + 58), 2 * 20);
    // A strip of the card that holds one line of text. Top and height are in points from the
    // card's upper edge.
    struct Band {
        const char *text;
        int top;
        int height;
    };
    const Band bands[] = {{"TABLE 1", 16, 12}, {"SCAN TO REQUEST A SONG", 81, 10}, {"CRATEWISE", 242, 10}};
    for (const Band &b : bands) {
        // Points become pixels by doubling: the "TABLE 1" strip starts at row 32 and is 24 rows
        // high. On the printed page the same strip is shifted by the card's corner, so both lists
        // have one entry per column of the card and can be compared by index.
        const QRect onScreen(0, 2 * b.top, 2 * TableCardView::kWidth, 2 * b.height);
        const QList<bool> expected = inkColumns(screen, onScreen);
        const QList<bool> printed = inkColumns(page, onScreen.translated(corner));
        const qsizetype inked = std::count(expected.begin(), expected.end(), true);
        qsizetype differing = 0;
        // Counts the columns that are inked in one image and blank in the other.
        for (qsizetype x = 0; x < expected.size(); ++x)
            differing += expected[x] != printed[x];
        // Guards the next check: two blank strips would not differ at all and would say nothing
        // about the letters.
        EXPECT_GT(inked, 10) << b.text;
        // Some columns differ because the two renderers smooth edges differently, so up to a
        // quarter is tolerated: with 200 inked columns, fewer than 50 may differ. Letters that
        // spread out would drift away from their columns and exceed that.
        EXPECT_LT(differing, inked / 4) << b.text;
    }
}

// A4 holds four cards a page. The range is set as the print dialog sets it.
TEST(TableCardPrinting, OnlyThePagesOfTheChosenRangeArePrinted)
{
    struct Case {
        int tables;
        int fromPage;
        int toPage;
        int pages;     // in the PDF
        int firstCard; // tables firstCard … lastCard are on them
        int lastCard;
    };
    // Page n holds cards 4n - 3 to 4n, so page 2 has 5 to 8 and page 15 has 57 to 60. With 13
    // cards there are four pages, so a range of 3 to 9 prints pages 3 and 4, which are cards 9 to
    // 13.
    const Case cases[] = {
        {12, 2, 2, 1, 5, 8},     // one page of three
        {60, 15, 15, 1, 57, 60}, // the last sheet of fifteen
        {12, 0, 0, 3, 1, 12},    // unset: all of them
        {13, 3, 9, 2, 9, 13},    // past the end: up to the last page
        {12, 1, 1, 1, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tables << " cards, pages " << c.fromPage << " to " << c.toPage);
        const TableCards cards(c.tables);
        QTemporaryDir folder;
        const QString pdf = folder.filePath(QStringLiteral("cards.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        usePDF(printer, pdf);
        // Zero stands for no range in this table, and 0, 0 is also what QPrinter itself uses for
        // an unset one.
        printer.setPrintRange(c.fromPage > 0 ? QPrinter::PageRange : QPrinter::AllPages);
        printer.setFromTo(c.fromPage, c.toPage);
        ASSERT_EQ(TableCardPrinting::printTo(printer, cards.cards), Outcome::printed);
        EXPECT_EQ(pdfPageCount(pdf), c.pages);
        QStringList found = decodedQRCodes(renderedPages(pdf, folder.path()));
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, tableTexts(c.firstCard, c.lastCard));
    }
}

TEST(TableCardPrinting, ARangeWithNoCardsPrintsNothing)
{
    const TableCards cards(12);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("cards.pdf"));
    QPrinter printer;
    usePDF(printer, pdf);
    printer.setPrintRange(QPrinter::PageRange);
    // Twelve cards fill three pages, so this range starts just past the last one. A range that
    // merely ends too late is cut short instead, as the test above shows.
    printer.setFromTo(4, 6);
    EXPECT_EQ(TableCardPrinting::printTo(printer, cards.cards), Outcome::nothingToPrint);
    // QPrinter creates its PDF when painting begins, so a missing file shows that printing stopped
    // before that.
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

// A file that can't be written is found before painting starts: no Qt
// warning, no file, and a reason the DJ can act on.
TEST(TableCardPrinting, AnUnwritableFileIsReportedBeforePainting)
{
    QTemporaryDir folder;
    QFile inTheWay(folder.filePath(QStringLiteral("in-the-way")));
    ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    inTheWay.close();
    const QString directory = folder.filePath(QStringLiteral("a-folder.pdf"));
    ASSERT_TRUE(QDir().mkpath(directory));
    // Three different obstacles: the parent is a file, the parent does not exist, and the target
    // itself is a folder.
    const QString paths[] = {folder.filePath(QStringLiteral("in-the-way/cards.pdf")),
                             folder.filePath(QStringLiteral("missing/cards.pdf")), directory};
    const TableCards cards(3);
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        QPrinter printer;
        usePDF(printer, path);
        const Outcome outcome = TableCardPrinting::printTo(printer, cards.cards);
        EXPECT_EQ(outcome, Outcome::noOutput);
        EXPECT_FALSE(TableCardPrinting::problem(outcome).isEmpty());
        // Asks for a regular file rather than for existence, because the third path does exist, as
        // a folder.
        EXPECT_FALSE(QFileInfo(path).isFile());
    }
}

TEST(TableCardPrinting, NothingToPrintIsRefused)
{
    QTemporaryDir folder;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("none.pdf")));
    // An empty list gives the same outcome as a range without cards, even though this printer
    // could write its file.
    EXPECT_EQ(TableCardPrinting::printTo(printer, {}), Outcome::nothingToPrint);
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("none.pdf"))));
}

TEST(TableCardPrinting, CancellingThePrintDialogPrintsNothing)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("cancelled.pdf"));
    // print() takes no printer, so the output is redirected on the shared one. If cancelling did
    // print, the PDF would appear here and fail the last check.
    QPrinter &printer = TableCardPrinting::printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    TableCardView card(QStringLiteral("Spring Gala"), QStringLiteral("Table 1"),
                       GuestLink::forTable(kBase, QStringLiteral("K7Q2"), 1).url);
    bool sawDialog = false;
    // Queued before print() is called, because print() does not return until its dialog closes.
    // The timer fires inside the dialog's own event loop and cancels it there, as a user would.
    QTimer::singleShot(0, [&sawDialog] {
        if (auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
            sawDialog = true;
            dialog->reject();
        }
    });
    EXPECT_EQ(TableCardPrinting::print({&card}, nullptr), Outcome::cancelled);
    // Without this, a print() that gave up before showing a dialog would pass as cancelled.
    EXPECT_TRUE(sawDialog);
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

} // namespace

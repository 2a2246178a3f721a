/*
 * Drives the table cards sheet as a user would and compares what it shows with expected links,
 * geometry, print output and pixels. Most tests build a TableCardsView from a session made by
 * event(), change its count or sheet, and flatten cards and tag links to strings that can be
 * compared as lists. The print tests share one application-wide printer, which SharedPDFPrinter
 * redirects to a file, and answer the modal dialog from a timer queued before the click. Tests
 * that measure laid-out widgets or open menus show the window first and wait until it is exposed.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QEnterEvent>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "Platform/ShareMenu.h"
#include "TableCards/TableCardGrid.h"
#include "TableCards/TableCardPrinting.h"
#include "TableCards/TableCardShareButton.h"
#include "TableCards/TableCardView.h"
#include "TableCards/TableCardsView.h"
#include "TableCards/TagURLListView.h"
#include "TableCardsSupport.h"

namespace {

using namespace TableCardsTesting;

const QUrl kBase(QStringLiteral("http://127.0.0.1:8080"));
// The views are given a base on port 8080, yet guest links are expected on port 3000, so a link
// that merely copied the base would fail.
const QString kOrigin = QStringLiteral("http://127.0.0.1:3000");

// The code is a parameter so that tests can pass codes that are refused or need escaping; the mode
// decides between numbered tables and a single booth card.
SessionSummary event(QrMode mode, const QString &code = QStringLiteral("K7Q2"))
{
    SessionSummary session;
    session.id = QStringLiteral("s1");
    session.eventName = QStringLiteral("Spring Gala");
    session.code = code;
    session.consoleToken = QStringLiteral("token-1");
    session.qrMode = mode;
    return session;
}

// Joins label and address with a bar, in card order, so one list comparison catches a wrong label,
// a wrong link, a wrong order and a wrong count. The URL is fully encoded to match the form that
// tagLinks() gets from the link's text.
QStringList cardLinks(const TableCardsView &view)
{
    QStringList out;
    for (const TableCardView *card : view.cards())
        out.append(card->cardLabel() + QLatin1Char('|') + card->url().toString(QUrl::FullyEncoded));
    return out;
}

QStringList tagLinks(const TableCardsView &view)
{
    QStringList out;
    for (const GuestLink &link : view.tagList()->links())
        out.append(link.label + QLatin1Char('|') + link.text());
    return out;
}

// Both ends are included. The first arg() fills both %1 markers with the table number and the
// second fills %2 with the origin, so table 3 gives "Table 3|", the origin, then "/j/K7Q2/3".
QStringList tableLinks(int from, int to)
{
    QStringList out;
    for (int table = from; table <= to; ++table)
        out.append(QStringLiteral("Table %1|%2/j/K7Q2/%1").arg(table).arg(kOrigin));
    return out;
}

// The table card's paper, give or take the antialiasing of what is drawn on it.
bool isPaper(QRgb pixel)
{
    return qAbs(qRed(pixel) - 246) <= 3 && qAbs(qGreen(pixel) - 238) <= 3 && qAbs(qBlue(pixel) - 221) <= 3;
}

qsizetype paperPixels(const QImage &image)
{
    // The conversion guarantees 32 bits a pixel, which the cast of each scan line to QRgb below
    // depends on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qsizetype count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            count += isPaper(line[x]);
    }
    return count;
}

// Counts the pixels whose grey level is more than 40 away from the ground's, which finds text
// without knowing its colour. The loops include the area's right and bottom edges, as QRect does,
// and stop at the image's far edges; the area's top left corner has to lie inside the image.
qsizetype pixelsUnlike(const QImage &image, const QRect &area, const QColor &ground)
{
    qsizetype count = 0;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qAbs(qGray(pixel) - qGray(ground.rgb())) > 40;
        }
    }
    return count;
}

// The run's shared printer set to write `pdf` on A4 while it lives.
class SharedPDFPrinter {
public:
    // The reference reaches the same printer that the sheet's Print button uses, so these settings
    // take effect without being passed to the view. Create it before clicking Print.
    explicit SharedPDFPrinter(const QString &pdf)
    {
        QPrinter &printer = TableCardPrinting::printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
    }
    // Clearing the name turns printing to a file off, so a later test does not write to this one's
    // path. The A4 page size stays set.
    ~SharedPDFPrinter() { TableCardPrinting::printer().setOutputFileName(QString()); }
};

// Twelve is the starting count when the limit allows it; the limit of 60 shows up as the stepper's
// maximum.
TEST(TableCardsSheet, PerTableEventOpensWithTwelveCardsAndTheSameNFCList)
{
    TableCardsView view(kBase, event(QrMode::perTable), QStringLiteral("nova"), 60);
    EXPECT_EQ(view.sheet(), TableCardsView::Sheet::cards);
    EXPECT_EQ(view.tableCount(), 12);
    EXPECT_EQ(cardLinks(view), tableLinks(1, 12));
    EXPECT_EQ(tagLinks(view), tableLinks(1, 12));
    auto *stepper = view.findChild<QSpinBox *>(QStringLiteral("tableStepper"));
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(stepper->minimum(), 1);
    EXPECT_EQ(stepper->maximum(), 60);
    EXPECT_EQ(stepper->value(), 12);
    EXPECT_TRUE(view.printButton()->isEnabled());
    auto *picker = view.findChild<QTabBar *>(QStringLiteral("sheetPicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->tabText(0), QStringLiteral("Printable cards"));
    EXPECT_EQ(picker->tabText(1), QStringLiteral("NFC tag URLs"));
    auto *title = view.findChild<QLabel *>(QStringLiteral("sheetTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Table cards: Spring Gala"));
}

TEST(TableCardsSheet, CountChangesOnlyTouchTheEndOfTheGrid)
{
    TableCardsView view(kBase, event(QrMode::perTable), {}, 60);
    // These are pointers, so comparing them later tells whether the very same widgets survived,
    // not just whether equal cards are shown.
    const QList<const TableCardView *> first = view.cards();
    auto *stepper = view.findChild<QSpinBox *>(QStringLiteral("tableStepper"));
    ASSERT_NE(stepper, nullptr);

    stepper->stepUp();
    EXPECT_EQ(view.tableCount(), 13);
    EXPECT_EQ(cardLinks(view), tableLinks(1, 13));
    EXPECT_EQ(tagLinks(view), tableLinks(1, 13));
    EXPECT_EQ(view.cards().mid(0, 12), first) << "the first twelve cards are kept";

    struct Case {
        int asked;
        int shown;
    };
    // Requests are clamped to the range 1 to 60: -5 and 0 become 1, 61 and 1000 become 60. The
    // order matters too, as the count shrinks and grows repeatedly and the stepper, cards and tags
    // must agree after every step.
    const Case cases[] = {{1, 1}, {0, 1}, {-5, 1}, {60, 60}, {61, 60}, {1000, 60}, {3, 3}};
    for (const Case &c : cases) {
        view.setTableCount(c.asked);
        EXPECT_EQ(view.tableCount(), c.shown) << c.asked;
        EXPECT_EQ(stepper->value(), c.shown) << c.asked;
        EXPECT_EQ(cardLinks(view), tableLinks(1, c.shown)) << c.asked;
        EXPECT_EQ(tagLinks(view), tableLinks(1, c.shown)) << c.asked;
    }
    // The count went down to 1 along the way, so the first card is the one widget that can be
    // expected to have lasted throughout.
    EXPECT_EQ(view.cards().first(), first.first()) << "table 1 was never rebuilt";
}

TEST(TableCardsSheet, StartingCountIsClampedToTheLargestTableCount)
{
    struct Case {
        int maxTables;
        int start;
        int stepperMax;
    };
    // The start is the smaller of 12 and the limit, but at least 1: a limit of 5 starts at 5, and
    // a limit of 0 still gives one card and a stepper maximum of 1.
    const Case cases[] = {{60, 12, 60}, {12, 12, 12}, {5, 5, 5}, {1, 1, 1}, {0, 1, 1}};
    for (const Case &c : cases) {
        TableCardsView view(kBase, event(QrMode::perTable), {}, c.maxTables);
        EXPECT_EQ(view.tableCount(), c.start) << c.maxTables;
        EXPECT_EQ(view.cards().size(), c.start) << c.maxTables;
        EXPECT_EQ(view.findChild<QSpinBox *>(QStringLiteral("tableStepper"))->maximum(), c.stepperMax);
    }
}

TEST(TableCardsSheet, BoothEventHasOneBoothCardAndNoTablesRow)
{
    TableCardsView view(kBase, event(QrMode::single), QStringLiteral("nova"), 60);
    const QStringList booth{QStringLiteral("DJ Booth|") + kOrigin + QStringLiteral("/j/K7Q2")};
    EXPECT_EQ(cardLinks(view), booth);
    EXPECT_EQ(tagLinks(view), booth);
    ASSERT_EQ(view.cards().size(), 1);
    EXPECT_TRUE(view.cards().first()->isBooth());
    EXPECT_EQ(view.findChild<QSpinBox *>(QStringLiteral("tableStepper")), nullptr);
    // Asking for more tables has no effect on a booth event, which keeps its single card.
    view.setTableCount(30);
    EXPECT_EQ(cardLinks(view), booth);
}

TEST(TableCardsSheet, RefusedCodeShowsANoticeInsteadOfCards)
{
    // An empty code leaves nothing to put in the path, and "." and ".." are dot segments that URL
    // resolution removes: with "..", a path such as /j/../3 would collapse to /3 and lead
    // somewhere else.
    for (const char *code : {"", ".", ".."}) {
        for (const QrMode mode : {QrMode::perTable, QrMode::single}) {
            TableCardsView view(kBase, event(mode, QString::fromUtf8(code)), {}, 60);
            EXPECT_TRUE(view.cards().isEmpty()) << code;
            EXPECT_EQ(view.findChild<TableCardView *>(), nullptr) << code;
            EXPECT_NE(view.findChild<QLabel *>(QStringLiteral("noCardsNotice")), nullptr) << code;
            EXPECT_FALSE(view.printButton()->isEnabled()) << code;
            EXPECT_TRUE(view.tagList()->links().isEmpty()) << code;
            // Changing the count must not bring links back for a refused code.
            view.setTableCount(20);
            EXPECT_TRUE(view.tagList()->links().isEmpty()) << code;
        }
    }
}

// The inner block destroys the first view before the second is built, so the second shows whether
// the count of 20 or the chosen sheet outlives its window. Neither does: it opens on the cards
// with 12 tables.
TEST(TableCardsSheet, ModesShareTheCountAndEachSheetStartsAfresh)
{
    {
        TableCardsView view(kBase, event(QrMode::perTable), {}, 60);
        auto *picker = view.findChild<QTabBar *>(QStringLiteral("sheetPicker"));
        auto *pages = view.findChild<QStackedWidget *>();
        view.setTableCount(20);
        picker->setCurrentIndex(1);
        EXPECT_EQ(view.sheet(), TableCardsView::Sheet::tags);
        EXPECT_EQ(pages->currentWidget(), view.tagList());
        EXPECT_EQ(view.tagList()->links().size(), 20);
        // The sheet was changed through the picker above and is changed through the view here, so
        // both directions of the link between them are covered.
        view.setSheet(TableCardsView::Sheet::cards);
        EXPECT_EQ(picker->currentIndex(), 0);
        EXPECT_EQ(view.cards().size(), 20);
    }
    TableCardsView again(kBase, event(QrMode::perTable), {}, 60);
    EXPECT_EQ(again.sheet(), TableCardsView::Sheet::cards);
    EXPECT_EQ(again.tableCount(), 12);
}

TEST(TableCardsSheet, GridFitsWholeColumnsAndGrowsWithTheCards)
{
    struct Case {
        int width;
        int columns;
    };
    // n columns need 220n + 8(n - 1) pixels: 448 for two, 676 for three, 904 for four. Hence 447
    // still gives one column and 900 still gives three, while a width of 100, too narrow for a
    // card, gives one rather than none.
    const Case cases[] = {{100, 1}, {220, 1}, {447, 1}, {448, 2}, {676, 3}, {900, 3}, {904, 4}};
    for (const Case &c : cases)
        EXPECT_EQ(TableCardGrid::columnCount(c.width), c.columns) << c.width;
    // Three columns of 220 with 8 between, centred in 700.
    EXPECT_EQ(TableCardGrid::cellRect(0, 12, 700), QRect(12, 0, 220, 278));
    // Index 4 is the second card of the second row: x is 12 + 220 + 8 = 240, and y is one card and
    // one row gap down, 278 + 18 = 296.
    EXPECT_EQ(TableCardGrid::cellRect(4, 12, 700), QRect(240, 296, 220, 278));
    // Twelve cards in three columns make four rows with three gaps between them, 1166 pixels in
    // total.
    EXPECT_EQ(TableCardGrid::contentHeight(12, 700), 4 * 278 + 3 * 18);
    // A lone booth card sits in the middle.
    EXPECT_EQ(TableCardGrid::cellRect(0, 1, 700), QRect(240, 0, 220, 278));

    TableCardsView view(kBase, event(QrMode::perTable), {}, 60);
    view.resize(800, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 10000));
    auto *scroll = view.findChild<QScrollArea *>(QStringLiteral("cardScroll"));
    // Read after the window is exposed, since the scroll area decides the grid's real width when
    // it is laid out. The expected cells are computed from that width instead of a fixed one,
    // which would depend on the style's scroll bar and margins.
    const int width = view.grid()->width();
    EXPECT_GE(view.grid()->height(), TableCardGrid::contentHeight(12, width));
    for (int index = 0; index < view.cards().size(); ++index)
        EXPECT_EQ(view.cards()[index]->geometry(), TableCardGrid::cellRect(index, 12, width)) << index;
    view.setTableCount(60);
    // Layout changes are delivered as posted events, so they have to run before the new height and
    // scroll range can be read.
    QCoreApplication::processEvents();
    EXPECT_GE(view.grid()->height(), TableCardGrid::contentHeight(60, view.grid()->width()));
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

TEST(TableCardsSheet, ShareButtonSitsOnEachCardWithItsLabelAndHover)
{
    TableCardsView view(kBase, event(QrMode::perTable), {}, 60);
    // Indexes start at 0, so this is table 3.
    const TableCardView *card = view.cards().at(2);
    auto *button = card->findChild<TableCardShareButton *>();
    ASSERT_NE(button, nullptr);
    // The 24-pixel button keeps 8 pixels from the card's right and bottom edges, which puts its
    // corner at 188, 246.
    EXPECT_EQ(button->geometry(), QRect(220 - 8 - 24, 278 - 8 - 24, 24, 24));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Share Table 3 QR code"));
    EXPECT_TRUE(button->toolTip().contains(QStringLiteral("Share as image (copy, save, open with…)")));

    struct Case {
        bool booth;
        bool hovering;
        QColor fill;
    };
    const Case cases[] = {
        {false, false, QColor::fromRgbF(0.55f, 0.38f, 0.15f, 0.12f)},
        {false, true, QColor::fromRgbF(0.55f, 0.38f, 0.15f, 0.22f)},
        {true, false, QColor::fromRgbF(1, 1, 1, 0.16f)},
        {true, true, QColor::fromRgbF(1, 1, 1, 0.28f)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TableCardShareButton::glyphFill(c.booth, c.hovering), c.fill) << c.booth << c.hovering;

    // The events are sent straight to the button, so the result does not depend on where the real
    // pointer is, and sendEvent() returns after they have been handled.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->isHovering());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_FALSE(button->isHovering());
}

TEST(TableCardsSheet, ShareButtonExportsTheCardAndOffersTheMenu)
{
    ScopedRuntimeFolder runtime;
    TableCardsView view(kBase, event(QrMode::perTable), {}, 60);
    view.resize(800, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 10000));
    auto *button = view.cards().at(2)->findChild<TableCardShareButton *>();
    // The spy must be connected before the click, or an export that finishes at once would go
    // unnoticed.
    QSignalSpy exported(button, &TableCardShareButton::exported);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(exported.count() > 0 || exported.wait(10000));
    const QString path = exported.first().first().toString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Cratewise QR - Table 3.jpg"))) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    // The menu is expected to be open by the time the signal has been seen, and to hold the same
    // path that the signal carried.
    ShareMenu *menu = button->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->filePath(), path);
    QStringList actions;
    for (const QAction *action : menu->actions())
        actions.append(action->text());
    EXPECT_EQ(actions,
              (QStringList{QStringLiteral("Copy Image"), QStringLiteral("Save As…"),
                           QStringLiteral("Open with Default Application"), QStringLiteral("Show in Folder")}));
    // Under the button.
    EXPECT_GE(menu->pos().y(), button->mapToGlobal(QPoint(0, 0)).y() + button->height() - 1);
    // The popup is closed while the button and its view still exist.
    menu->close();
}

// A screen reader hears each card's table and the link its code holds, also
// for cards added when the count grows.
TEST(TableCardsSheet, EachCardIsNamedByItsTableAndLink)
{
    struct Case {
        QrMode mode;
        int tables;
        QStringList names;
    };
    const Case cases[] = {
        {QrMode::perTable,
         13,
         {QStringLiteral("Table 1 card, ") + kOrigin + QStringLiteral("/j/K7Q2/1"),
          QStringLiteral("Table 13 card, ") + kOrigin + QStringLiteral("/j/K7Q2/13")}},
        {QrMode::single, 1, {QStringLiteral("DJ Booth card, ") + kOrigin + QStringLiteral("/j/K7Q2")}},
    };
    for (const Case &c : cases) {
        TableCardsView view(kBase, event(c.mode), {}, 60);
        // For the booth case this asks for 1, which is what it already has.
        view.setTableCount(c.tables);
        ASSERT_EQ(view.cards().size(), c.tables);
        QStringList heard;
        for (const TableCardView *card : view.cards()) {
            // Qt's accessibility lookup takes a non-const object, while the view hands out const
            // cards; the cast serves that call, and just texts are read from the result.
            QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(const_cast<TableCardView *>(card));
            ASSERT_NE(spoken, nullptr);
            heard.append(spoken->text(QAccessible::Name));
            EXPECT_EQ(spoken->text(QAccessible::Description), QStringLiteral("Spring Gala"));
        }
        EXPECT_EQ(heard.first(), c.names.first());
        EXPECT_EQ(heard.last(), c.names.last());
        // The case table names the first and last cards; this loop covers the ones in between too,
        // and relies on cards() and links() being in the same order.
        for (int index = 0; index < heard.size(); ++index) {
            EXPECT_TRUE(heard[index].contains(view.cards()[index]->cardLabel())) << heard[index].toStdString();
            EXPECT_TRUE(heard[index].contains(view.links()[index].text())) << heard[index].toStdString();
        }
    }
}

// As the DJ prints: Print, pages 2 to 2 in the dialog, Print. The dialog
// offers the sheet's three pages, and only the second is printed.
TEST(TableCardsSheet, PrintingTheChosenPagesOfTheDialog)
{
    TableCardsView view(kBase, event(QrMode::perTable), {}, 60);
    ASSERT_EQ(view.cards().size(), 12);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("cards.pdf"));
    SharedPDFPrinter printer(pdf);
    // The values start out as ones the dialog would not give, so a dialog that never appeared
    // fails the checks below instead of passing by accident.
    int minPage = -1;
    int maxPage = -1;
    bool offersRange = false;
    bool choseRange = false;
    // The click on Print does not return until the dialog closes, so the answer has to be queued
    // beforehand. The timer then fires inside the dialog's own event loop, where the dialog is the
    // active modal widget.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        minPage = dialog->minPage();
        maxPage = dialog->maxPage();
        offersRange = dialog->testOption(QAbstractPrintDialog::PrintPageRange);
        // These widgets belong to Qt's print dialog and are found by their object names. If one is
        // absent or disabled, choseRange stays false and the dialog is still accepted, so the test
        // fails rather than hangs.
        auto *range = dialog->findChild<QRadioButton *>(QStringLiteral("printRange"));
        auto *from = dialog->findChild<QSpinBox *>(QStringLiteral("from"));
        auto *to = dialog->findChild<QSpinBox *>(QStringLiteral("to"));
        if (range && from && to && range->isEnabled()) {
            range->click();
            to->setValue(2);
            from->setValue(2);
            choseRange = true;
        }
        dialog->accept();
    });
    QTest::mouseClick(view.printButton(), Qt::LeftButton);
    EXPECT_EQ(minPage, 1);
    EXPECT_EQ(maxPage, 3);
    EXPECT_TRUE(offersRange);
    // Stops here if the range was not set, since the page count below would then say nothing about
    // it.
    ASSERT_TRUE(choseRange);
    EXPECT_EQ(view.printProblem(), QString());
    EXPECT_EQ(pdfPageCount(pdf), 1);

    // The next print starts on all pages again.
    QFile::remove(pdf);
    bool allChosen = false;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
            auto *all = dialog->findChild<QRadioButton *>(QStringLiteral("printAll"));
            allChosen = all && all->isChecked();
            dialog->accept();
        }
    });
    QTest::mouseClick(view.printButton(), Qt::LeftButton);
    EXPECT_TRUE(allChosen);
    // The earlier file was removed, so these three pages, the full twelve cards, come from the
    // second print.
    EXPECT_EQ(pdfPageCount(pdf), 3);
}

// The file chosen in the dialog can no longer be written when the pages are
// painted (its folder was replaced): the DJ reads under Print that the cards
// were not printed, and Qt has nothing to warn about.
TEST(TableCardsSheet, AFailedPrintIsToldUnderThePrintButton)
{
    TableCardsView view(kBase, event(QrMode::perTable), {}, 60);
    view.resize(760, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 10000));
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("cards.pdf"));
    SharedPDFPrinter printer(pdf);
    bool accepted = false;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget())) {
            dialog->accept();
            // The dialog can decline to close on accept(), so its result is read back to confirm
            // that printing really went ahead.
            accepted = dialog->result() == QDialog::Accepted;
            // Creates a directory under the PDF's own name, so the file cannot be opened for
            // writing. It comes after accept(), while the dialog still sees a usable name, and
            // before the dialog's event loop returns to the code that paints the pages.
            QDir().mkpath(pdf);
        }
    });
    QTest::mouseClick(view.printButton(), Qt::LeftButton);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(view.printProblem().startsWith(QStringLiteral("The cards weren't printed")))
        << view.printProblem().toStdString();
    auto *problem = view.findChild<QLabel *>(QStringLiteral("printProblem"));
    ASSERT_NE(problem, nullptr);
    // A widget counts as visible just when its parents are shown as well, which is why this test
    // shows the window.
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->text(), view.printProblem());

    // A print that works clears the message.
    QDir(pdf).removeRecursively();
    // The directory has been removed, so the same name can be written again.
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    QTest::mouseClick(view.printButton(), Qt::LeftButton);
    EXPECT_EQ(view.printProblem(), QString());
    EXPECT_FALSE(problem->isVisible());
    EXPECT_EQ(pdfPageCount(pdf), 3);
}

TEST(TableCardsSheet, ScreenshotsOfEachLook)
{
    // The code is given as UTF-8 bytes; ".." is one of the refused codes and so yields the notice,
    // and the accented one gives the tag list links that need escaping.
    struct Case {
        QrMode mode;
        const char *code;
        bool tags;
        const char *name;
    };
    const Case cases[] = {
        {QrMode::perTable, "K7Q2", false, "sheet-per-table.png"},
        {QrMode::single, "K7Q2", false, "sheet-booth.png"},
        {QrMode::perTable, "..", false, "sheet-refused-code.png"},
        {QrMode::perTable, "caf\xC3\xA9/?", true, "sheet-nfc-list.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TableCardsView view(kBase, event(c.mode, QString::fromUtf8(c.code)), QStringLiteral("nova"), 60);
        if (c.tags)
            view.setSheet(TableCardsView::Sheet::tags);
        view.resize(760, 640);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, 10000));
        if (!c.tags) {
            EXPECT_EQ(view.printButton()->width(), view.printButton()->sizeHint().width()) << "Print keeps its size";
        }
        const QImage shot = saveScreenshot(&view, QString::fromUtf8(c.name));
        ASSERT_FALSE(shot.isNull());
        // saveScreenshot() draws at twice the widget's size, so view coordinates are doubled below
        // before they index into the picture.
        EXPECT_EQ(shot.size(), QSize(760, 640) * 2);

        // Each card wholly in sight shows its look just inside its frame: paper
        // for a table, night for the booth. Anything else shows no paper at all.
        int cardsInSight = 0;
        // The grid's parent is the scroll area's viewport. Its rectangle is mapped into the view's
        // coordinates so that it can be compared with the cards'; without cards it stays null.
        const QRect viewport = view.cards().isEmpty() ? QRect()
                                                      : QRect(view.grid()->parentWidget()->mapTo(&view, QPoint(0, 0)),
                                                              view.grid()->parentWidget()->size());
        for (const TableCardView *card : view.cards()) {
            const QRect onSheet(card->mapTo(&view, QPoint(0, 0)), card->size());
            // Cards cut off by the scrolling are skipped, because their sample point might fall
            // outside what was drawn.
            if (c.tags || !viewport.contains(onSheet))
                continue;
            ++cardsInSight;
            // The point is 14 pixels in from the card's left edge and about halfway down its 278,
            // doubled to picture pixels.
            const QColor look = shot.pixelColor((onSheet.topLeft() + QPoint(14, 140)) * 2);
            if (card->isBooth())
                EXPECT_TRUE(qGray(look.rgb()) < 60 && look.blue() > look.red()) << look.name().toStdString();
            else
                EXPECT_TRUE(isPaper(look.rgb())) << look.name().toStdString();
        }
        // A card's paper is about 50,000 pixels; a few stray ones may be an
        // antialiased edge of another colour.
        const qsizetype paper = paperPixels(shot);
        if (c.tags || view.cards().isEmpty()) {
            EXPECT_LT(paper, 500);
        } else if (c.mode == QrMode::single) {
            EXPECT_EQ(cardsInSight, 1);
            EXPECT_LT(paper, 500);
        } else {
            EXPECT_GE(cardsInSight, 3) << "a whole row of cards in sight";
            // Asks for an area of 200 by 150 for each card in sight, about half of its 220 by 278;
            // the factor 4 is the doubling in both directions. Three cards must therefore show
            // more than 360,000 paper pixels.
            EXPECT_GT(paper, cardsInSight * 4 * 200 * 150);
        }
        // What stands instead of the cards has something written on it.
        QWidget *instead =
            c.tags ? static_cast<QWidget *>(view.tagList()) : view.findChild<QLabel *>(QStringLiteral("noCardsNotice"));
        // Null when ordinary cards are shown, as there is then no notice to look at.
        if (instead) {
            const QRect area(instead->mapTo(&view, QPoint(0, 0)) * 2, instead->size() * 2);
            // A pixel just inside the corner is taken as the background, so the check works
            // whatever colour the sheet has. A blank widget would give a count near zero.
            const QColor ground = shot.pixelColor(area.topLeft() + QPoint(1, 1));
            EXPECT_GT(pixelsUnlike(shot, area, ground), 500);
        }
    }
}

} // namespace

// The picker between the two sheets takes the window's colours when its
// appearance changes: its selected segment is filled in the new "lifted".
TEST(TableCardsSheet, ThePickerFollowsTheWindowsAppearance)
{
    // Sets a known starting appearance, so the result does not depend on the desktop the tests run
    // on.
    CWColor::setSystemAppearance(Appearance::dark);
    TableCardsView view(kBase, event(QrMode::perTable), {}, 60);
    CWColor::followSystemAppearance(&view);
    view.show();
    auto *picker = view.findChild<QTabBar *>(QStringLiteral("sheetPicker"));
    ASSERT_NE(picker, nullptr);
    // The sheet opens on the cards, so tab 0 is the selected segment. The point is 4 pixels in
    // from its left edge at mid height, to meet the fill rather than the label.
    const QPoint inside(picker->tabRect(0).left() + 4, picker->tabRect(0).center().y());
    // Dark comes first and matches the starting state; the light round is the one that shows the
    // existing picker being repainted after a change.
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        CWColor::setSystemAppearance(appearance);
        EXPECT_EQ(picker->grab().toImage().pixelColor(inside), CWColor::resolve(CWColor::Name::lifted, appearance))
            << (appearance == Appearance::light ? "light" : "dark");
    }
    // The appearance is set by a static call and not on the view, so without this the light value
    // of the last round would carry over to whatever runs next.
    CWColor::setSystemAppearance(Appearance::dark);
}

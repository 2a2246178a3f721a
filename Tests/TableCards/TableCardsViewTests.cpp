#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileInfo>
#include <QEnterEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include "DesignSystem/Components/CWButton.h"
#include "Platform/ShareMenu.h"
#include "TableCards/TableCardGrid.h"
#include "TableCards/TableCardShareButton.h"
#include "TableCards/TableCardView.h"
#include "TableCards/TableCardsView.h"
#include "TableCards/TagURLListView.h"
#include "TableCardsSupport.h"

namespace {

using namespace TableCardsTesting;

const QUrl kBase(QStringLiteral("http://127.0.0.1:8080"));
const QString kOrigin = QStringLiteral("http://127.0.0.1:3000");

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

QStringList tableLinks(int from, int to)
{
    QStringList out;
    for (int table = from; table <= to; ++table)
        out.append(QStringLiteral("Table %1|%2/j/K7Q2/%1").arg(table).arg(kOrigin));
    return out;
}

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
    const Case cases[] = {{1, 1}, {0, 1}, {-5, 1}, {60, 60}, {61, 60}, {1000, 60}, {3, 3}};
    for (const Case &c : cases) {
        view.setTableCount(c.asked);
        EXPECT_EQ(view.tableCount(), c.shown) << c.asked;
        EXPECT_EQ(stepper->value(), c.shown) << c.asked;
        EXPECT_EQ(cardLinks(view), tableLinks(1, c.shown)) << c.asked;
        EXPECT_EQ(tagLinks(view), tableLinks(1, c.shown)) << c.asked;
    }
    EXPECT_EQ(view.cards().first(), first.first()) << "table 1 was never rebuilt";
}

TEST(TableCardsSheet, StartingCountIsClampedToTheLargestTableCount)
{
    struct Case {
        int maxTables;
        int start;
        int stepperMax;
    };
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
    view.setTableCount(30);
    EXPECT_EQ(cardLinks(view), booth);
}

TEST(TableCardsSheet, RefusedCodeShowsANoticeInsteadOfCards)
{
    for (const char *code : {"", ".", ".."}) {
        for (const QrMode mode : {QrMode::perTable, QrMode::single}) {
            TableCardsView view(kBase, event(mode, QString::fromUtf8(code)), {}, 60);
            EXPECT_TRUE(view.cards().isEmpty()) << code;
            EXPECT_EQ(view.findChild<TableCardView *>(), nullptr) << code;
            EXPECT_NE(view.findChild<QLabel *>(QStringLiteral("noCardsNotice")), nullptr) << code;
            EXPECT_FALSE(view.printButton()->isEnabled()) << code;
            EXPECT_TRUE(view.tagList()->links().isEmpty()) << code;
            view.setTableCount(20);
            EXPECT_TRUE(view.tagList()->links().isEmpty()) << code;
        }
    }
}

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
    const Case cases[] = {{100, 1}, {220, 1}, {447, 1}, {448, 2}, {676, 3}, {900, 3}, {904, 4}};
    for (const Case &c : cases)
        EXPECT_EQ(TableCardGrid::columnCount(c.width), c.columns) << c.width;
    // Three columns of 220 with 8 between, centred in 700.
    EXPECT_EQ(TableCardGrid::cellRect(0, 12, 700), QRect(12, 0, 220, 278));
    EXPECT_EQ(TableCardGrid::cellRect(4, 12, 700), QRect(240, 296, 220, 278));
    EXPECT_EQ(TableCardGrid::contentHeight(12, 700), 4 * 278 + 3 * 18);
    // A lone booth card sits in the middle.
    EXPECT_EQ(TableCardGrid::cellRect(0, 1, 700), QRect(240, 0, 220, 278));

    TableCardsView view(kBase, event(QrMode::perTable), {}, 60);
    view.resize(800, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *scroll = view.findChild<QScrollArea *>(QStringLiteral("cardScroll"));
    const int width = view.grid()->width();
    EXPECT_GE(view.grid()->height(), TableCardGrid::contentHeight(12, width));
    for (int index = 0; index < view.cards().size(); ++index)
        EXPECT_EQ(view.cards()[index]->geometry(), TableCardGrid::cellRect(index, 12, width)) << index;
    view.setTableCount(60);
    QCoreApplication::processEvents();
    EXPECT_GE(view.grid()->height(), TableCardGrid::contentHeight(60, view.grid()->width()));
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

TEST(TableCardsSheet, ShareButtonSitsOnEachCardWithItsLabelAndHover)
{
    TableCardsView view(kBase, event(QrMode::perTable), {}, 60);
    const TableCardView *card = view.cards().at(2);
    auto *button = card->findChild<TableCardShareButton *>();
    ASSERT_NE(button, nullptr);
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto *button = view.cards().at(2)->findChild<TableCardShareButton *>();
    QSignalSpy exported(button, &TableCardShareButton::exported);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(exported.count() > 0 || exported.wait(10000));
    const QString path = exported.first().first().toString();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Cratewise QR - Table 3.jpg"))) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    ShareMenu *menu = button->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->filePath(), path);
    QStringList actions;
    for (const QAction *action : menu->actions())
        actions.append(action->text());
    EXPECT_EQ(actions, (QStringList{QStringLiteral("Copy Image"), QStringLiteral("Save As…"),
                                    QStringLiteral("Open with Default Application"),
                                    QStringLiteral("Show in Folder")}));
    // Under the button.
    EXPECT_GE(menu->pos().y(), button->mapToGlobal(QPoint(0, 0)).y() + button->height() - 1);
    menu->close();
}

TEST(TableCardsSheet, ScreenshotsOfEachLook)
{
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
        TableCardsView view(kBase, event(c.mode, QString::fromUtf8(c.code)), QStringLiteral("nova"), 60);
        if (c.tags)
            view.setSheet(TableCardsView::Sheet::tags);
        view.resize(760, 640);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_TRUE(saveScreenshot(&view, QString::fromUtf8(c.name))) << c.name;
    }
}

} // namespace

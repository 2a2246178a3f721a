/*
 * Checks the list of table links as a user meets it: what the rows show, what the copy buttons put
 * on the clipboard, and how the list behaves as it grows and scrolls. tables() makes the links
 * through GuestLink::forEvent, each test hands them to setLinks(), and the widgets are then found
 * by object name. The clipboard is shared by the whole process, so the copy test writes a known
 * text before the clicks that depend on it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "TableCards/GuestLink.h"
#include "TableCards/TableCardView.h"
#include "TableCards/TagURLListView.h"

namespace {

const QUrl kBase(QStringLiteral("http://127.0.0.1:8080"));

QList<GuestLink> tables(int count, const QString &code = QStringLiteral("K7Q2"))
{
    return GuestLink::forEvent(kBase, code, QrMode::perTable, count);
}

QList<QAbstractButton *> copyButtons(const TagURLListView &list)
{
    return list.findChildren<QAbstractButton *>(QStringLiteral("copy"));
}

TEST(TagURLList, RowsShowTheLabelAndExactlyTheQRPayload)
{
    TagURLListView list;
    // The code holds characters with a meaning of their own in a path: é must come out as %C3%A9,
    // / as %2F and ? as %3F, so that the code stays one path segment.
    const QList<GuestLink> links = tables(3, QStringLiteral("café/?"));
    list.setLinks(links);
    const QList<QLabel *> labels = list.findChildren<QLabel *>(QStringLiteral("tagLabel"));
    const QList<QLabel *> urls = list.findChildren<QLabel *>(QStringLiteral("tagURL"));
    ASSERT_EQ(labels.size(), 3);
    ASSERT_EQ(urls.size(), 3);
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(labels[index]->text(), links[index].label);
        TableCardView card(QStringLiteral("Gala"), links[index].label, links[index].url);
        EXPECT_EQ(urls[index]->text(), card.url().toString(QUrl::FullyEncoded));
        EXPECT_EQ(urls[index]->text(),
                  QStringLiteral("http://127.0.0.1:3000/j/caf%C3%A9%2F%3F/") + QString::number(index + 1));
        EXPECT_EQ(urls[index]->textFormat(), Qt::PlainText);
    }
}

TEST(TagURLList, CopyPutsOneRowOrAllRowsOnTheClipboard)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    TagURLListView list;
    list.setLinks(tables(3));
    clipboard->setText(QStringLiteral("before"));
    // at(1) is the second row, whose link ends in /2.
    QTest::mouseClick(copyButtons(list).at(1), Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), QStringLiteral("http://127.0.0.1:3000/j/K7Q2/2"));

    struct Case {
        int rows;
        const char *text;
    };
    // Going from three rows to one on the same view also shows that no removed row is still
    // copied. Lines are joined by a newline, with none after the last.
    const Case cases[] = {
        {3, "http://127.0.0.1:3000/j/K7Q2/1\nhttp://127.0.0.1:3000/j/K7Q2/2\nhttp://127.0.0.1:3000/j/K7Q2/3"},
        {1, "http://127.0.0.1:3000/j/K7Q2/1"},
    };
    auto *copyAll = list.findChild<QAbstractButton *>(QStringLiteral("copyAll"));
    ASSERT_NE(copyAll, nullptr);
    EXPECT_EQ(copyAll->text(), QStringLiteral("Copy all"));
    for (const Case &c : cases) {
        list.setLinks(tables(c.rows));
        EXPECT_EQ(copyButtons(list).size(), c.rows);
        QTest::mouseClick(copyAll, Qt::LeftButton);
        EXPECT_EQ(clipboard->text(), QString::fromUtf8(c.text)) << c.rows;
    }

    // An empty list leaves the clipboard as it was.
    list.setLinks({});
    EXPECT_TRUE(copyButtons(list).isEmpty());
    clipboard->setText(QStringLiteral("keep me"));
    QTest::mouseClick(copyAll, Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), QStringLiteral("keep me"));
}

TEST(TagURLList, GrowingTheListKeepsTheRowsThatStay)
{
    TagURLListView list;
    list.setLinks(tables(12));
    // These pointers are compared and not followed, so a row that was rebuilt fails the test
    // without being touched.
    const QList<QAbstractButton *> before = copyButtons(list);
    list.setLinks(tables(13));
    const QList<QAbstractButton *> after = copyButtons(list);
    ASSERT_EQ(after.size(), 13);
    for (QAbstractButton *button : before)
        EXPECT_TRUE(after.contains(button));
}

TEST(TagURLList, LongListScrollsUnderTheCopyAllButton)
{
    TagURLListView list;
    list.setLinks(tables(60));
    list.resize(600, 400);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list, 10000));
    auto *scroll = list.findChild<QScrollArea *>(QStringLiteral("tagScroll"));
    ASSERT_NE(scroll, nullptr);
    // Sixty rows are taller than the 400-pixel window, so the rows' widget must exceed the
    // viewport.
    EXPECT_GT(scroll->widget()->height(), scroll->viewport()->height());
    auto *copyAll = list.findChild<QAbstractButton *>(QStringLiteral("copyAll"));
    EXPECT_LT(copyAll->geometry().bottom(), scroll->geometry().top());
}

} // namespace

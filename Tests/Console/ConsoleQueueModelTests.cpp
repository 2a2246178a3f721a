#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSet>
#include <QSignalSpy>

#include "Console/ConsoleQueueModel.h"

namespace {

QueueCard card(const QString &key, qint64 requests = 1)
{
    QueueCard c;
    c.trackKey = key;
    c.title = QStringLiteral("Title ") + key;
    c.requests = requests;
    return c;
}

// "a b=3 c": cards keyed a, b, c; b asked for 3 times.
QList<QueueCard> cardsOf(const char *text)
{
    QList<QueueCard> cards;
    for (const QString &item : QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(u'=');
        cards.append(card(parts[0], parts.size() > 1 ? parts[1].toLongLong() : 1));
    }
    return cards;
}

// Cards keyed k<first> to k<first + count - 1>, or those `keep` accepts.
QList<QueueCard> numbered(int first, int count, const std::function<bool(int)> &keep = {})
{
    QList<QueueCard> cards;
    for (int i = first; i < first + count; ++i) {
        if (!keep || keep(i))
            cards.append(card(QStringLiteral("k%1").arg(i)));
    }
    return cards;
}

QList<QueueCard> reversed(QList<QueueCard> cards)
{
    std::reverse(cards.begin(), cards.end());
    return cards;
}

// 5,000 cards with the 500 from place `from` moved to place `to`.
QList<QueueCard> blockMoved(int from, int to)
{
    QList<QueueCard> cards = numbered(0, 5000);
    QList<QueueCard> block = cards.mid(from, 500);
    cards.remove(from, 500);
    cards.insert(to, 500, QueueCard());
    std::copy(block.cbegin(), block.cend(), cards.begin() + to);
    return cards;
}

// 3,000 cards in a fixed random order, one in ten new, one in seven asked for again.
QList<QueueCard> shuffled()
{
    QList<QueueCard> cards = numbered(0, 3000);
    std::mt19937 random(7);
    std::shuffle(cards.begin(), cards.end(), random);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (i % 10 == 0)
            cards[i] = card(QStringLiteral("new%1").arg(i));
        else if (i % 7 == 0)
            cards[i].requests = 2;
    }
    return cards;
}

QStringList keysOf(const QList<QueueCard> &cards)
{
    QStringList keys;
    for (const QueueCard &c : cards)
        keys.append(c.trackKey);
    return keys;
}

// The first card of each key, in order: the list a model must show.
QList<QueueCard> firstOfEachKey(const QList<QueueCard> &cards)
{
    QList<QueueCard> out;
    QSet<QString> seen;
    for (const QueueCard &c : cards) {
        if (!seen.contains(c.trackKey)) {
            seen.insert(c.trackKey);
            out.append(c);
        }
    }
    return out;
}

// A view's picture of the model, kept from its signals alone: each row a
// persistent index and the card read for it when it came or changed. Rows
// reported at the wrong place, indexes that did not follow their track, and
// changes not reported all leave it unlike the model.
class SignalMirror {
public:
    explicit SignalMirror(ConsoleQueueModel &model)
        : m_model(model)
    {
        for (int row = 0; row < model.rowCount(); ++row)
            m_rows.push_back({model.index(row), model.card(row)});
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row)
                m_rows.push_back({m_model.index(row), m_model.card(row)});
        });
        QObject::connect(
            &model, &QAbstractItemModel::dataChanged, [this](const QModelIndex &from, const QModelIndex &to) {
                for (Row &row : m_rows) {
                    if (row.index.isValid() && row.index.row() >= from.row() && row.index.row() <= to.row()) {
                        // A change is of the same track's card.
                        EXPECT_EQ(m_model.card(row.index.row()).trackKey, row.card.trackKey);
                        row.card = m_model.card(row.index.row());
                    }
                }
            });
    }

    // The cards as the mirror holds them, by the rows their indexes are at now.
    QList<QueueCard> cards() const
    {
        QList<QueueCard> out(m_model.rowCount());
        qsizetype valid = 0;
        for (const Row &row : m_rows) {
            if (!row.index.isValid())
                continue;
            ++valid;
            if (row.index.row() < out.size())
                out[row.index.row()] = row.card;
        }
        if (valid != out.size())
            out.append(card(QStringLiteral("%1 rows held").arg(valid)));
        return out;
    }

private:
    struct Row {
        QPersistentModelIndex index;
        QueueCard card;
    };
    ConsoleQueueModel &m_model;
    std::vector<Row> m_rows;
};

// Fails the test on any Qt warning (the model tester reports through them).
class WarningsFail {
public:
    WarningsFail() { s_previous = qInstallMessageHandler(&handle); }
    ~WarningsFail() { qInstallMessageHandler(s_previous); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            ADD_FAILURE() << "Qt warning: " << message.toStdString();
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

TEST(ConsoleQueueModel, RowsFollowEveryAppliedListAndItsSignalsSayHow)
{
    struct Case {
        const char *name;
        QList<QueueCard> before;
        QList<QueueCard> after;
    };
    const Case cases[] = {
        {"insert at the front", cardsOf("b c d"), cardsOf("a b c d")},
        {"insert in the middle", cardsOf("a b d e"), cardsOf("a b c d e")},
        {"insert at the end", cardsOf("a b"), cardsOf("a b c d")},
        {"inserts between every row", cardsOf("b d"), cardsOf("a b c d e")},
        {"first list", {}, cardsOf("a b c")},
        {"removals at front, middle and end", cardsOf("a b c d e f"), cardsOf("b d e")},
        {"every row removed", cardsOf("a b c"), {}},
        {"one row moved up", cardsOf("a b c d e"), cardsOf("a d b c e")},
        {"one row moved down", cardsOf("a b c d e"), cardsOf("a c d b e")},
        {"last row to the top", cardsOf("a b c d e"), cardsOf("e a b c d")},
        {"block moved up", cardsOf("a b c d e f g"), cardsOf("a e f b c d g")},
        {"block moved down", cardsOf("a b c d e f g"), cardsOf("a d e f b c g")},
        {"reversal", cardsOf("a b c d e f"), cardsOf("f e d c b a")},
        {"changed cards", cardsOf("a b c"), cardsOf("a b=3 c=2")},
        {"changed, moved, inserted and removed at once", cardsOf("a b c d e"), cardsOf("e=4 x a c=2 y")},
        {"a key listed twice keeps its first card", cardsOf("a b"), cardsOf("b a b=9 c a=4")},
        {"a block of 500 of 5,000 moved up", numbered(0, 5000), blockMoved(2000, 100)},
        {"a block of 500 of 5,000 moved down", numbered(0, 5000), blockMoved(100, 3000)},
        {"20,000 new rows before a few", numbered(0, 5), numbered(-20000, 20005)},
        {"new rows between every listed one", numbered(0, 4000, [](int i) { return i % 2 == 0; }), numbered(0, 4000)},
        {"every other row removed", numbered(0, 4000), numbered(0, 4000, [](int i) { return i % 2 == 0; })},
        {"a long list reversed", numbered(0, 3000), reversed(numbered(0, 3000))},
        {"a long list shuffled, with new and changed cards", numbered(0, 3000), shuffled()},
        {"a long list emptied", numbered(0, 3000), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WarningsFail warningsFail;
        ConsoleQueueModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        SignalMirror mirror(model);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        for (const QList<QueueCard> *cards : {&c.before, &c.after}) {
            model.apply(*cards);
            const QList<QueueCard> expected = firstOfEachKey(*cards);
            ASSERT_EQ(keysOf(model.cards()), keysOf(expected));
            EXPECT_TRUE(model.cards() == expected);
            EXPECT_EQ(keysOf(mirror.cards()), keysOf(expected));
            EXPECT_TRUE(mirror.cards() == expected);
            for (qsizetype row = 0; row < expected.size(); ++row)
                ASSERT_EQ(model.rowOf(expected[row].trackKey), row) << expected[row].trackKey.toStdString();
        }
        QSet<QString> listed;
        for (const QueueCard &kept : c.after)
            listed.insert(kept.trackKey);
        for (const QueueCard &gone : c.before) {
            if (!listed.contains(gone.trackKey)) {
                EXPECT_EQ(model.rowOf(gone.trackKey), -1) << gone.trackKey.toStdString();
            }
        }
        EXPECT_EQ(resets.count(), 0);
    }
}

} // namespace

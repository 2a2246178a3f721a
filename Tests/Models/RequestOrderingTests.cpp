#include <gtest/gtest.h>

#include <limits>

#include "Models/ConsoleModels.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct CardSpec {
    const char *key;
    qint64 requests;
    const char *marker = ""; // tells cards under one key apart
    double score = 0.5;
    bool pinned = false;
    const char *firstRequestedAt = "2025-05-01T20:00:00Z";
    QueueCard::State state = QueueCard::State::pending;
};

QList<QueueCard> cards(std::initializer_list<CardSpec> specs)
{
    QList<QueueCard> result;
    for (const CardSpec &spec : specs) {
        result.append(QueueCard{QString::fromUtf8(spec.key),
                                QString::fromUtf8(spec.marker),
                                QStringLiteral("Artist"),
                                std::nullopt,
                                spec.requests,
                                spec.score,
                                {},
                                0,
                                spec.state,
                                spec.pinned,
                                QString::fromUtf8(spec.firstRequestedAt)});
    }
    return result;
}

// "key" or "key/marker" for each card, in order.
QStringList describe(const QList<QueueCard> &list)
{
    QStringList result;
    for (const QueueCard &card : list)
        result.append(card.title.isEmpty() ? card.trackKey : card.trackKey + u'/' + card.title);
    return result;
}

} // namespace

TEST(RequestOrdering, MergeAndOrderRules)
{
    using State = QueueCard::State;
    struct Case {
        const char *name;
        QList<QueueCard> queue;
        QList<QueueCard> pending;
        QStringList expected;
    };
    const Case cases[] = {
        {"empty lists give no cards", {}, {}, {}},
        {"pending wins on equal counts", cards({{"a", 3, "queue"}}), cards({{"a", 3, "pending"}}), {"a/pending"}},
        {"queue wins with more requests", cards({{"a", 5, "queue"}}), cards({{"a", 3, "pending"}}), {"a/queue"}},
        {"later duplicate in one list wins on equal counts",
         cards({{"a", 2, "first"}, {"a", 2, "second"}}),
         {},
         {"a/second"}},
        {"earlier duplicate with more requests stays", cards({{"a", 4, "first"}, {"a", 2, "second"}}), {}, {"a/first"}},
        {"negative count never enters", cards({{"a", -1}}), {}, {}},
        {"negative count does not replace", cards({{"a", 2, "queue"}}), cards({{"a", -1, "pending"}}), {"a/queue"}},
        {"zero requests enter", {}, cards({{"a", 0}}), {"a"}},
        {"state plays no part",
         cards({{"a", 4, "played", 0.5, false, "2025-05-01T20:00:00Z", State::played}}),
         cards({{"a", 2, "pending"}}),
         {"a/played"}},
        {"pinned goes before more requests", cards({{"loud", 10}, {"pin", 1, "", 0.1, true}}), {}, {"pin", "loud"}},
        {"pinned cards order by requests",
         cards({{"few", 1, "", 0.5, true}, {"many", 7, "", 0.5, true}}),
         {},
         {"many", "few"}},
        {"more requests first", cards({{"two", 2}}), cards({{"six", 6}}), {"six", "two"}},
        {"higher score first on equal counts", cards({{"low", 4, "", 0.5}, {"high", 4, "", 0.8}}), {}, {"high", "low"}},
        {"earlier first request on equal scores",
         cards({{"late", 4, "", 0.5, false, "2025-05-01T20:00:00Z"},
                {"early", 4, "", 0.5, false, "2025-05-01T19:59:59Z"}}),
         {},
         {"early", "late"}},
        {"times compare as text: fraction before Z",
         cards({{"whole", 4, "", 0.5, false, "2025-05-01T20:00:00Z"},
                {"fraction", 4, "", 0.5, false, "2025-05-01T20:00:00.500Z"}}),
         {},
         {"fraction", "whole"}},
        {"times compare by code point, not UTF-16 unit",
         cards({{"astral", 4, "", 0.5, false, "2025\U0001F600"}, {"bmp", 4, "", 0.5, false, "2025\uFF3A"}}),
         {},
         {"bmp", "astral"}},
        {"times compare after canonical normalisation",
         cards({{"decomposed", 4, "", 0.5, false, "e\u0301b"}, {"composed", 4, "", 0.5, false, "\u00e9a"}}),
         {},
         {"composed", "decomposed"}},
        {"NaN score stops the comparison before the times",
         cards({{"nan", 4, "", kNaN, false, "2025-05-01T21:00:00Z"},
                {"plain", 4, "", 0.5, false, "2025-05-01T20:00:00Z"}}),
         {},
         {"nan", "plain"}},
        {"fully equal cards keep the order their keys entered",
         cards({{"b", 4}, {"a", 4}}),
         cards({{"c", 4}}),
         {"b", "a", "c"}},
        {"a replacing card keeps the place of the card it replaced",
         cards({{"x", 4, "queue"}, {"y", 4}}),
         cards({{"x", 4, "pending"}}),
         {"x/pending", "y"}},
        {"full ordering",
         cards({{"q1", 3, "", 0.2}, {"q2", 3, "", 0.9}, {"dup", 2, "queue"}, {"pin", 0, "", 0.0, true}}),
         cards({{"dup", 5, "pending"}, {"neg", -4}, {"p1", 3, "", 0.9, false, "2025-05-01T19:00:00Z"}}),
         {"pin", "dup/pending", "p1", "q2", "q1"}},
    };
    for (const Case &c : cases) {
        ConsolePayload payload;
        payload.queue = c.queue;
        payload.pending = c.pending;
        EXPECT_EQ(describe(payload.requestCards()), c.expected) << c.name;
    }
}

TEST(RequestOrdering, ComputedAfreshFromThePayload)
{
    ConsolePayload payload;
    payload.pending = cards({{"a", 1}, {"b", 2}});
    EXPECT_EQ(describe(payload.requestCards()), (QStringList{"b", "a"}));
    payload.pending[0].requests = 3;
    EXPECT_EQ(describe(payload.requestCards()), (QStringList{"a", "b"}));
    // The payload itself is left as it was.
    EXPECT_EQ(describe(payload.pending), (QStringList{"a", "b"}));
}

TEST(RequestOrdering, ManyEqualCardsKeepTheOrderTheirKeysEntered)
{
    // Enough cards that an unstable sort would reorder them.
    ConsolePayload payload;
    QStringList entered;
    for (int i = 0; i < 40; ++i) {
        const QString key = QStringLiteral("k%1").arg((i * 7) % 40);
        entered.append(key);
        QueueCard card = cards({{"", 2}}).first();
        card.trackKey = key;
        (i % 2 ? payload.pending : payload.queue).append(card);
    }
    QStringList expected;
    for (int i = 0; i < 40; i += 2)
        expected.append(entered[i]);
    for (int i = 1; i < 40; i += 2)
        expected.append(entered[i]);
    EXPECT_EQ(describe(payload.requestCards()), expected);
}

#pragma once

#include <vector>

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include "Models/ConsoleModels.h"

// The console's request list as a model keyed by track key. A new card list is
// applied as removals, moves, insertions and dataChanged of the rows whose card
// changed, each a range of rows; the model is never reset, so views keep their
// place and per-track state across updates. A change that would take many
// ranges (a list reshuffled, or new cards between many listed ones) goes out
// as one layout change around at most one removal and one insertion, which
// keeps persistent indexes on their tracks: an apply costs in proportion to
// the list's length, whatever it changes. rowOf() is right whenever a signal
// is emitted.
// Owner: the queue view. Thread: GUI thread only.
class ConsoleQueueModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsoleQueueModel)

public:
    enum Role { TrackKeyRole = Qt::UserRole + 1 };

    explicit ConsoleQueueModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<QueueCard> &cards() const { return m_cards; }
    const QueueCard &card(int row) const { return m_cards.at(row); }
    // -1 when the key is not listed.
    int rowOf(const QString &trackKey) const;
    // The track keys in list order.
    QStringList keys() const;

    // Makes the list equal to `cards`; a key listed again keeps its first card
    // and place (requestCards gives one card per key).
    void apply(const QList<QueueCard> &cards);

private:
    // Each takes from `steps` the ranges it emits one by one.
    void removeUnwanted(const QHash<QString, qsizetype> &placeOf, qsizetype &steps);
    // False when the steps left do not reach: nothing has been inserted then.
    bool moveAndInsert(const QList<QueueCard> &wanted, qsizetype &steps);
    void rearrange(const QList<QueueCard> &wanted, const QHash<QString, qsizetype> &placeOf);
    void announceChanges(const QList<QueueCard> &wanted, qsizetype steps);
    void removeRange(qsizetype first, qsizetype count);
    // One layout change: the row at `row` goes to `to[row]`.
    void permute(const std::vector<qsizetype> &to);
    void reindex(qsizetype from, qsizetype to);

    QList<QueueCard> m_cards;
    QHash<QString, qsizetype> m_rows;
};

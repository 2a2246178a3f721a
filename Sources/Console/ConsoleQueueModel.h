#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include "Models/ConsoleModels.h"

// The console's request list as a model keyed by track key. A new card list is
// applied as removals, moves, insertions and dataChanged of the rows whose card
// changed; the model is never reset, so views keep their place and per-track
// state across updates.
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

    // Makes the list equal to `cards` (one card per key, as requestCards gives).
    void apply(const QList<QueueCard> &cards);

private:
    void reindex();

    QList<QueueCard> m_cards;
    QHash<QString, int> m_rows;
};

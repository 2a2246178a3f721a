#include "Console/ConsoleQueueModel.h"

#include <QSet>

ConsoleQueueModel::ConsoleQueueModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int ConsoleQueueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant ConsoleQueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    const QueueCard &c = m_cards.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c.title;
    case TrackKeyRole:
        return c.trackKey;
    default:
        return {};
    }
}

int ConsoleQueueModel::rowOf(const QString &trackKey) const
{
    return m_rows.value(trackKey, -1);
}

QStringList ConsoleQueueModel::keys() const
{
    QStringList out;
    out.reserve(m_cards.size());
    for (const QueueCard &c : m_cards)
        out.append(c.trackKey);
    return out;
}

void ConsoleQueueModel::apply(const QList<QueueCard> &cards)
{
    QSet<QString> wanted;
    for (const QueueCard &c : cards)
        wanted.insert(c.trackKey);

    for (int row = int(m_cards.size()) - 1; row >= 0; --row) {
        if (wanted.contains(m_cards.at(row).trackKey))
            continue;
        beginRemoveRows({}, row, row);
        m_cards.removeAt(row);
        endRemoveRows();
    }
    reindex();

    // Rows before `i` already hold their final cards, so a listed key is found at `i` or later.
    for (int i = 0; i < cards.size(); ++i) {
        const QueueCard &next = cards.at(i);
        const int at = rowOf(next.trackKey);
        if (at < 0 || at < i) {
            beginInsertRows({}, i, i);
            m_cards.insert(i, next);
            endInsertRows();
            reindex();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, at, at, {}, i);
            m_cards.move(at, i);
            endMoveRows();
            reindex();
        }
        if (!(m_cards.at(i) == next)) {
            m_cards[i] = next;
            const QModelIndex changed = index(i);
            Q_EMIT dataChanged(changed, changed);
        }
    }
}

void ConsoleQueueModel::reindex()
{
    m_rows.clear();
    m_rows.reserve(m_cards.size());
    for (int row = 0; row < m_cards.size(); ++row)
        m_rows.insert(m_cards.at(row).trackKey, row);
}

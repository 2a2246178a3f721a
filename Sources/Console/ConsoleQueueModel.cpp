#include "Console/ConsoleQueueModel.h"

#include <algorithm>
#include <vector>

namespace {

// A step (one removed, moved or inserted range) costs each view about the
// length of the list, so an apply takes only so many before it says the rest
// of the change at once: a few steps for a long list, more for a short one.
constexpr qsizetype kStepWork = 250'000;
constexpr qsizetype kMinSteps = 8;

} // namespace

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
    return int(m_rows.value(trackKey, -1));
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
    // The list wanted, one card per key; a key listed again keeps its first place.
    QList<QueueCard> wanted = cards;
    QHash<QString, qsizetype> placeOf;
    placeOf.reserve(cards.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (!placeOf.contains(cards[i].trackKey)) {
            placeOf.insert(cards[i].trackKey, i);
            continue;
        }
        wanted.clear();
        placeOf.clear();
        for (const QueueCard &card : cards) {
            if (!placeOf.contains(card.trackKey)) {
                placeOf.insert(card.trackKey, wanted.size());
                wanted.append(card);
            }
        }
        break;
    }

    m_rows.reserve(wanted.size());
    qsizetype steps = std::max(kMinSteps, kStepWork / std::max<qsizetype>({1, m_cards.size(), wanted.size()}));
    removeUnwanted(placeOf, steps);
    if (!moveAndInsert(wanted, steps))
        rearrange(wanted, placeOf);
    announceChanges(wanted, steps);
    m_cards = wanted;
}

void ConsoleQueueModel::removeUnwanted(const QHash<QString, qsizetype> &placeOf, qsizetype &steps)
{
    std::vector<bool> unwanted(size_t(m_cards.size()));
    qsizetype runs = 0;
    qsizetype kept = 0;
    for (qsizetype row = 0; row < m_cards.size(); ++row) {
        unwanted[size_t(row)] = !placeOf.contains(m_cards[row].trackKey);
        if (!unwanted[size_t(row)])
            ++kept;
        else if (row == 0 || !unwanted[size_t(row - 1)])
            ++runs;
    }
    if (runs == 0)
        return;
    if (runs <= steps) {
        steps -= runs;
        // From the end, so the rows of the runs still to go keep their places.
        for (qsizetype last = m_cards.size() - 1; last >= 0; --last) {
            if (!unwanted[size_t(last)])
                continue;
            qsizetype first = last;
            while (first > 0 && unwanted[size_t(first - 1)])
                --first;
            removeRange(first, last - first + 1);
            last = first;
        }
        return;
    }
    // Too many runs: the unwanted rows go to the end in one layout change, then
    // in one removal.
    std::vector<qsizetype> to(size_t(m_cards.size()));
    qsizetype keptAt = 0;
    qsizetype goneAt = kept;
    for (qsizetype row = 0; row < m_cards.size(); ++row)
        to[size_t(row)] = unwanted[size_t(row)] ? goneAt++ : keptAt++;
    permute(to);
    --steps;
    removeRange(kept, m_cards.size() - kept);
}

bool ConsoleQueueModel::moveAndInsert(const QList<QueueCard> &wanted, qsizetype &steps)
{
    // Each run of new cards is an insertion; they come last, once the rows
    // listed already are in their order.
    qsizetype insertions = 0;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (!m_rows.contains(wanted[i].trackKey) && (i == 0 || m_rows.contains(wanted[i - 1].trackKey)))
            ++insertions;
    }
    if (insertions > steps)
        return false;
    steps -= insertions;

    // The rows listed already, in their wanted order: at each place, the row
    // wanted there comes up from below, with as many of the rows after it as
    // follow it in the wanted order too.
    std::vector<qsizetype> order; // places in `wanted` of the listed keys
    order.reserve(size_t(m_cards.size()));
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (m_rows.contains(wanted[i].trackKey))
            order.push_back(i);
    }
    for (qsizetype row = 0; row < qsizetype(order.size()); ++row) {
        const QString &key = wanted[order[size_t(row)]].trackKey;
        if (m_cards[row].trackKey == key)
            continue;
        if (steps == 0)
            return false;
        --steps;
        const qsizetype from = m_rows.value(key);
        qsizetype count = 1;
        while (from + count < m_cards.size() && row + count < qsizetype(order.size())
               && m_cards[from + count].trackKey == wanted[order[size_t(row + count)]].trackKey)
            ++count;
        beginMoveRows({}, int(from), int(from + count - 1), {}, int(row));
        std::rotate(m_cards.begin() + row, m_cards.begin() + from, m_cards.begin() + from + count);
        reindex(row, from + count);
        endMoveRows();
    }

    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (m_rows.contains(wanted[i].trackKey))
            continue;
        qsizetype count = 1;
        while (i + count < wanted.size() && !m_rows.contains(wanted[i + count].trackKey))
            ++count;
        beginInsertRows({}, int(i), int(i + count - 1));
        m_cards.insert(i, count, QueueCard());
        std::copy(wanted.cbegin() + i, wanted.cbegin() + i + count, m_cards.begin() + i);
        reindex(i, m_cards.size());
        endInsertRows();
        i += count - 1;
    }
    return true;
}

void ConsoleQueueModel::rearrange(const QList<QueueCard> &wanted, const QHash<QString, qsizetype> &placeOf)
{
    // The cards not listed yet come in one insertion at the end, then every row
    // goes to its place in one layout change.
    QList<QueueCard> added;
    for (const QueueCard &card : wanted) {
        if (!m_rows.contains(card.trackKey))
            added.append(card);
    }
    if (!added.isEmpty()) {
        const qsizetype first = m_cards.size();
        beginInsertRows({}, int(first), int(first + added.size() - 1));
        m_cards.append(added);
        reindex(first, m_cards.size());
        endInsertRows();
    }
    std::vector<qsizetype> to(size_t(m_cards.size()));
    for (qsizetype row = 0; row < m_cards.size(); ++row)
        to[size_t(row)] = placeOf.value(m_cards[row].trackKey);
    permute(to);
}

void ConsoleQueueModel::announceChanges(const QList<QueueCard> &wanted, qsizetype steps)
{
    // Rows whose card changed, as runs; past the steps, one span from the first to the last.
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    for (qsizetype row = 0; row < wanted.size(); ++row) {
        if (m_cards[row] == wanted[row])
            continue;
        m_cards[row] = wanted[row];
        if (!runs.empty() && runs.back().second == row - 1)
            runs.back().second = row;
        else
            runs.emplace_back(row, row);
    }
    if (qsizetype(runs.size()) > std::max<qsizetype>(steps, 1))
        runs = {{runs.front().first, runs.back().second}};
    for (const auto &[first, last] : runs)
        Q_EMIT dataChanged(index(int(first)), index(int(last)));
}

void ConsoleQueueModel::removeRange(qsizetype first, qsizetype count)
{
    beginRemoveRows({}, int(first), int(first + count - 1));
    for (qsizetype row = first; row < first + count; ++row)
        m_rows.remove(m_cards[row].trackKey);
    m_cards.remove(first, count);
    reindex(first, m_cards.size());
    endRemoveRows();
}

void ConsoleQueueModel::permute(const std::vector<qsizetype> &to)
{
    Q_EMIT layoutAboutToBeChanged();
    QList<QueueCard> moved(m_cards.size());
    for (qsizetype row = 0; row < m_cards.size(); ++row)
        moved[to[size_t(row)]] = std::move(m_cards[row]);
    m_cards = std::move(moved);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &held : before)
        after.append(index(int(to[size_t(held.row())]), held.column()));
    changePersistentIndexList(before, after);
    reindex(0, m_cards.size());
    Q_EMIT layoutChanged();
}

void ConsoleQueueModel::reindex(qsizetype from, qsizetype to)
{
    for (qsizetype row = from; row < to; ++row)
        m_rows.insert(m_cards[row].trackKey, row);
}

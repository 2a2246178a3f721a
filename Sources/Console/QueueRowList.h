#pragma once

#include <functional>

#include <QList>
#include <QScrollArea>
#include <QString>

#include "Models/ConsoleModels.h"

class CWLazyRowList;
class QueueRow;
class QueueRowHost;

// The scrolling list of request rows: a lazy row list whose rows are kept and
// re-bound as the list scrolls or changes, instead of being made again. It
// reads the cards and each row's state from its host and tells it when rows
// were placed.
//
// Owner: the queue view. Thread: GUI only. The host outlives it.
class QueueRowList final : public QScrollArea {
public:
    QueueRowList(QueueRowHost *host, QWidget *parent);

    // Places and binds the rows in view; `all` re-binds rows already showing their track.
    void layoutRows(bool all = false);

    // Binds the rows at the track's place or still showing it to the card at
    // their own place. By place, never by key: a hover that follows the pointer
    // re-binds while a re-order is applied one move at a time, before the
    // model's key index has caught up and while rows may show the order before.
    void rebind(const QString &trackKey);
    // Binds the rows in view from place `first` to `last` to their cards.
    void rebindRows(qsizetype first, qsizetype last);
    // Binds the rows in view whose card `shows` to it.
    void rebindWhere(const std::function<bool(const QueueCard &)> &shows);

    QList<QueueRow *> shownRows() const;
    // How often any row was bound.
    quint64 binds() const { return m_binds; }

    // The plain scroll area's: the rows' height asks the column for nothing.
    QSize sizeHint() const override { return QAbstractScrollArea::sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Tabbing through the rows' controls leaves the list where it is.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

private:
    // Rows re-bound under a pointer at rest (a wheel scroll, a reordered list)
    // get no enter event: the hover goes to the track now under the pointer.
    void followPointer();
    // The card at a row's place; none for a place the list no longer has.
    const QueueCard *cardAt(qsizetype index) const;
    void bind(QueueRow *row, const QueueCard &card);

    QueueRowHost *m_host;
    CWLazyRowList *m_rows;
    bool m_bindAll = false;
    quint64 m_binds = 0;
};

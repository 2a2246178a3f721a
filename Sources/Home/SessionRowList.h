#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "Models/AccountModels.h"

class QScrollArea;

// The rows of one section of the events home, on their rounded card. It is as
// tall as all its rows, but only the rows inside the scroll area's viewport
// exist as widgets (each made by `makeRow`), so a list of any length is shown
// at once and scrolls smoothly. Rows share one height, that of the first row.
// Owner: its section. Thread: GUI thread only.
class SessionRowList final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionRowList)

public:
    using RowFactory = std::function<QWidget *(const SessionSummary &session, QWidget *parent)>;

    SessionRowList(QList<SessionSummary> sessions, RowFactory makeRow, QScrollArea *scrollArea,
                   QWidget *parent = nullptr);

    qsizetype rowCount() const { return m_sessions.size(); }
    int rowHeight() const { return m_rowHeight; }
    // The rows that exist now, by position.
    QList<QWidget *> rowWidgets() const;

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void placeRows();

    QList<SessionSummary> m_sessions;
    RowFactory m_makeRow;
    QPointer<QScrollArea> m_scrollArea;
    int m_rowHeight = 0;
    QHash<qsizetype, QWidget *> m_rows;
};

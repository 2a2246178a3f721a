#pragma once

#include <functional>

#include <QList>

#include "DesignSystem/Components/CWLazyRowList.h"
#include "Models/AccountModels.h"

class QScrollArea;

// The rows of one section of the events home, on their rounded card: a lazy
// row list (only the rows inside the scroll area's viewport exist as widgets,
// each made by `makeRow`), so a list of any length is shown at once and
// scrolls smoothly. Rows share one height, that of the first row.
// Owner: its section. Thread: GUI thread only.
class SessionRowList final : public CWLazyRowList {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionRowList)

public:
    using RowFactory = std::function<QWidget *(const SessionSummary &session, QWidget *parent)>;

    SessionRowList(QList<SessionSummary> sessions, RowFactory makeRow, QScrollArea *scrollArea,
                   QWidget *parent = nullptr);

    int rowHeight() const { return uniformRowHeight(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

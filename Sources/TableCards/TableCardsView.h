#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include "Models/AccountModels.h"

// The table-cards sheet of one event. For now it only says that printable cards
// come later; it keeps the inputs the full sheet will build its guest URLs from.
class TableCardsView final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableCardsView)

public:
    TableCardsView(QUrl baseURL, SessionSummary session, QString avatarSeed, int maxTables,
                   QWidget *parent = nullptr);

    const SessionSummary &session() const { return m_session; }
    int maxTables() const { return m_maxTables; }

private:
    QUrl m_baseURL;
    SessionSummary m_session;
    QString m_avatarSeed;
    int m_maxTables;
};

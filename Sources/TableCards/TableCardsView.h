#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>

#include "Models/AccountModels.h"
#include "TableCards/GuestLink.h"

class CWButton;
class QLabel;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class TableCardGrid;
class TableCardView;
class TagURLListView;

// The table-cards sheet of one event: its guest links as printable cards (a
// share button on each, "Print" for all) or as a list for NFC tags, and for a
// per-table event the number of tables. Nothing is fetched or remembered: each
// sheet opens on the cards with 12 tables (at most `maxTables`). An event whose
// guest code cannot stand in a link gets no cards, only a notice.
class TableCardsView final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TableCardsView)

public:
    enum class Sheet { cards, tags };

    static constexpr int kStartingTables = 12;

    TableCardsView(QUrl baseURL, SessionSummary session, QString avatarSeed, int maxTables, QWidget *parent = nullptr);

    const SessionSummary &session() const { return m_session; }
    int maxTables() const { return m_maxTables; }

    Sheet sheet() const { return m_sheet; }
    void setSheet(Sheet sheet);
    static QString title(Sheet sheet);

    // Per-table events only; kept within 1 … maxTables.
    int tableCount() const { return m_tableCount; }
    void setTableCount(int count);

    // The guest links of the current state, in card order.
    QList<GuestLink> links() const;
    bool hasUsableCode() const { return GuestLink::isUsableCode(m_session.code); }

    // The cards the grid shows, in order.
    QList<const TableCardView *> cards() const;

    TableCardGrid *grid() const { return m_grid; }
    TagURLListView *tagList() const { return m_tagList; }
    CWButton *printButton() const { return m_print; }
    // Why the last print came to nothing; empty when it printed or was cancelled.
    QString printProblem() const;

    // Asks for a printer and prints the cards shown; a print that fails is
    // told under the Print button.
    void print();

private:
    TableCardView *makeCard(const GuestLink &link) const;
    void syncCards();

    QUrl m_baseURL;
    SessionSummary m_session;
    QString m_avatarSeed;
    int m_maxTables;
    Sheet m_sheet = Sheet::cards;
    int m_tableCount;

    QTabBar *m_picker = nullptr;
    QSpinBox *m_stepper = nullptr;
    QStackedWidget *m_pages = nullptr;
    QScrollArea *m_scroll = nullptr;
    TableCardGrid *m_grid = nullptr;
    QLabel *m_notice = nullptr;
    CWButton *m_print = nullptr;
    QLabel *m_printProblem = nullptr;
    TagURLListView *m_tagList = nullptr;
};

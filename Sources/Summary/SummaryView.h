#pragma once

#include <utility>

#include <QString>
#include <QUrl>
#include <QWidget>

#include "Models/SummaryModels.h"

class CWElidedLabel;
class CWHeader;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QProgressBar;
class QVBoxLayout;
class SummaryViewModel;
class TableStepper;

// The post-event summary sheet of one event: joins, requests, tips, table
// coverage with a stepper that asks for another table count, genres, the most
// requested songs and private feedback. Service text is shown as plain text.
// Its heading, with the close button, stands above the loading, error and
// loaded states alike.
// It owns its model and starts the first fetch when built. The sheet is built
// at the first summary and later ones update it in place, so the stepper keeps
// its focus and typing, and the sheet its scroll position, across reloads.
class SummaryView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryView)

public:
    // The stepper's maximum, or the service's count when that is higher.
    static constexpr int kMaxTables = 60;
    static constexpr int kMaxGenres = 5;

    SummaryView(QUrl baseURL, QString token, QWidget *parent = nullptr);
    ~SummaryView() override;

    SummaryViewModel *model() const { return m_model; }

    // The sentences, as pure functions of the figures.
    static QString joinsSentence(qint64 joined);
    static QString eveningSentence(qint64 requests, qint64 distinctTracks);
    static QString outcomeSentence(qint64 played, qint64 approved, qint64 skipped);
    static QString tipsSentence(qint64 tipTaps);
    static QString tablesLabel(qint64 tables);
    static QString coverageSentence(const QStringList &silentTables);
    // The tallies shown: counts above 0, in the service's order, the first five.
    static QList<GenreTally> shownTallies(const QList<GenreTally> &tallies);
    // A bar's width: proportional to the first shown count, never past the area.
    static qreal barWidth(qreal areaWidth, qint64 count, qint64 reference);

Q_SIGNALS:
    void closeRequested();

private:
    // Where a list's section goes; the section exists only while the list has rows.
    struct ListSlot {
        QWidget *slot = nullptr;
        QWidget *frame = nullptr;
    };

    void updateState();
    void showPayload();
    QWidget *buildContent();
    void showFigures(const SummaryPayload &payload);
    void showGenres(const QList<GenreTally> &tallies);
    void showTopTracks(const QList<TopTrack> &tracks);
    void showFeedback(const QList<FeedbackNote> &notes);
    // Drops the list's section and, with rows, makes a new empty one.
    static std::pair<QWidget *, QVBoxLayout *> refill(ListSlot &list, const QString &title, bool hasRows);

    SummaryViewModel *m_model;
    QStackedLayout *m_stack;
    QProgressBar *m_progress;
    QLabel *m_error;
    QScrollArea *m_scroll;
    // The heading: the event's name and code once a summary has them.
    CWElidedLabel *m_eventName = nullptr;
    CWHeader *m_header = nullptr;

    // The content, built at the first summary.
    QWidget *m_content = nullptr;
    QLabel *m_joined = nullptr;
    QLabel *m_joinsSentence = nullptr;
    QLabel *m_roomSize = nullptr;
    QLabel *m_evening = nullptr;
    QLabel *m_outcome = nullptr;
    QLabel *m_tips = nullptr;
    TableStepper *m_stepper = nullptr;
    QLabel *m_coverage = nullptr;
    ListSlot m_genres;
    ListSlot m_topTracks;
    ListSlot m_feedback;
    // What the list sections show: a reload for another table count leaves them be.
    QList<GenreTally> m_shownTallies;
    QList<TopTrack> m_shownTracks;
    QList<FeedbackNote> m_shownNotes;
};

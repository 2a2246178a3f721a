#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include "Models/SummaryModels.h"

class QLabel;
class QScrollArea;
class QSpinBox;
class QStackedLayout;
class QProgressBar;
class SummaryViewModel;

// The post-event summary sheet of one event: joins, requests, tips, table
// coverage with a stepper that asks for another table count, genres, the most
// requested songs and private feedback. Service text is shown as plain text.
// It owns its model and starts the first fetch when built.
class SummaryView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryView)

public:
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
    void updateState();
    void rebuildContent();
    QWidget *buildContent(const SummaryPayload &payload);

    SummaryViewModel *m_model;
    QStackedLayout *m_stack;
    QProgressBar *m_progress;
    QLabel *m_error;
    QScrollArea *m_scroll;
    QSpinBox *m_stepper = nullptr; // inside the current content
};

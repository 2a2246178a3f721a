#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include "Console/QueueAudioControl.h"
#include "Console/QueueRow.h"
#include "Console/QueueRowHost.h"
#include "Models/ConsoleModels.h"

class CWEmptyState;
class CWSectionTitle;
class ConsoleQueueModel;
class ConsoleRequestObserver;
class ConsoleViewModel;
class QStackedWidget;
class QueueRowList;
class YouTubeAudioEngine;

// The console's request column: heading, empty state and the list of requests
// in the payload's order, each row with its audio state and controls (preview,
// mark played, retry, the Downloads chip with its drag surface). The list is a
// model keyed by track key; row widgets exist only for the rows in view and are
// re-bound as the list scrolls. What belongs to a track (its found file, a mark
// in progress) is kept here by key, so it follows the track, not a widget.
//
// Owner: the console view. Thread: GUI only. The model, engine and observer
// must outlive it. A mark-played action in flight finishes its refresh when the
// queue goes; it then touches nothing of the queue.
class QueueView final : public QWidget, private QueueRowHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QueueView)

public:
    static constexpr int kRowHeight = QueueRow::kHeight;

    QueueView(ConsoleViewModel *viewModel, YouTubeAudioEngine *engine, ConsoleRequestObserver *observer,
              QWidget *parent = nullptr);
    ~QueueView() override;

    const std::optional<QueueCard> &selectedTrack() const { return m_selected; }
    void setSelectedTrack(const std::optional<QueueCard> &card) override;

    ConsoleQueueModel *model() const override { return m_model; }
    // What the row of `trackKey` shows as its audio control now.
    QueueAudioControl audioControl(const QueueCard &card) const override;
    bool isMarkingPlayed(const QString &trackKey) const;
    // Rows on screen, their track keys, and how often any row was bound (for tests
    // and benchmarks: a change should re-bind only rows in view).
    QStringList visibleKeys() const;
    quint64 bindCount() const;
    QWidget *rowWidget(const QString &trackKey) const;
    // The hovered track, as the rows in view report it.
    const QString &hoveredKey() const override { return m_hoveredKey; }
    void setHoveredKey(const QString &trackKey) override;
    bool showsEmptyState() const;

    // Row actions, also reachable from the rows' controls.
    void markPlayed(const QueueCard &card) override;
    void preview(const QueueCard &card) override;
    void reveal(const QueueCard &card) override;
    void retry(const QueueCard &card) override;

Q_SIGNALS:
    void selectedTrackChanged();

private:
    struct TrackState {
        std::optional<QString> cachedPath;
        bool isMarkingPlayed = false;
        bool resolving = false;
    };

    RowState rowState(const QueueCard &card) const override;
    void rowsPlaced() override;

    void applyCards();
    void chooseSelection();
    void readyFileChanged(const QString &trackKey);
    void resolveVisible(bool again);
    QCoro::Task<> resolveCachedAudio(QueueCard card);
    QCoro::Task<> runMarkPlayed(QueueCard card);
    QCoro::Task<> runRetry(QueueCard card);
    std::optional<QString> localFile(const QueueCard &card) const;
    void rebindKey(const QString &trackKey);

    QPointer<ConsoleViewModel> m_viewModel;
    QPointer<YouTubeAudioEngine> m_engine;
    QPointer<ConsoleRequestObserver> m_observer;
    ConsoleQueueModel *m_model;
    CWSectionTitle *m_title = nullptr;
    QStackedWidget *m_stack = nullptr;
    CWEmptyState *m_empty = nullptr;
    QueueRowList *m_list = nullptr;
    std::optional<QueueCard> m_selected;
    QString m_hoveredKey;
    QHash<QString, TrackState> m_tracks;
};

#pragma once

#include <optional>

#include <QString>

#include "Console/QueueAudioControl.h"
#include "Models/ConsoleModels.h"

class ConsoleQueueModel;

// What the request rows and their list ask of the queue that holds them: the
// cards in their order, how a card's row looks now, and the actions the rows'
// controls start. What belongs to a track stays with the queue.
//
// Thread: GUI only. The host outlives its list and rows.
class QueueRowHost {
public:
    // How the row of a card looks now.
    struct RowState {
        bool selected = false;
        bool hovering = false;
        bool playing = false;
        QueueAudioControl control;
    };

    virtual ConsoleQueueModel *model() const = 0;
    virtual RowState rowState(const QueueCard &card) const = 0;
    virtual QueueAudioControl audioControl(const QueueCard &card) const = 0;
    virtual const QString &hoveredKey() const = 0;
    virtual void setHoveredKey(const QString &trackKey) = 0;
    virtual void setSelectedTrack(const std::optional<QueueCard> &card) = 0;

    virtual void markPlayed(const QueueCard &card) = 0;
    virtual void preview(const QueueCard &card) = 0;
    virtual void reveal(const QueueCard &card) = 0;
    virtual void retry(const QueueCard &card) = 0;

    // The list has placed its rows in view; some may show tracks not looked at yet.
    virtual void rowsPlaced() = 0;

protected:
    QueueRowHost() = default;
    virtual ~QueueRowHost() = default;
    Q_DISABLE_COPY_MOVE(QueueRowHost)
};

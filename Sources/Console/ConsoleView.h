#pragma once

#include <functional>

#include <QWidget>

#include "Pairing/PairedSession.h"

// The live console of one event. For now: the event's name and the way back.
// Calls `onDone` when the DJ presses "Events".
class ConsoleView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsoleView)

public:
    ConsoleView(PairedSession session, std::function<void()> onDone, QWidget *parent = nullptr);

    const PairedSession &session() const { return m_session; }

private:
    PairedSession m_session;
};

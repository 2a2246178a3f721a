#pragma once

#include <deque>
#include <functional>

#include <QObject>

#include <QCoroTask>

// Runs one control's service actions one after another, in the order they were
// asked for: the network layer may send overlapping requests on different
// connections, so two quick taps could otherwise reach the service swapped.
// Owner: the control. Thread: GUI thread only. Actions still waiting when the
// queue is destroyed are dropped; the one running finishes on its own.
class ConsoleActionQueue final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConsoleActionQueue)

public:
    using Action = std::function<QCoro::Task<>()>;

    explicit ConsoleActionQueue(QObject *parent = nullptr);
    ~ConsoleActionQueue() override;

    void enqueue(Action action);

Q_SIGNALS:
    void idle();

private:
    QCoro::Task<> drain();

    std::deque<Action> m_waiting;
    bool m_running = false;
};

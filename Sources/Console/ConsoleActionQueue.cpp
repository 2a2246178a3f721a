#include "Console/ConsoleActionQueue.h"

#include <QPointer>

ConsoleActionQueue::ConsoleActionQueue(QObject *parent)
    : QObject(parent)
{}

ConsoleActionQueue::~ConsoleActionQueue() = default;

void ConsoleActionQueue::enqueue(Action action)
{
    m_waiting.push_back(std::move(action));
    if (!m_running)
        drain();
}

QCoro::Task<> ConsoleActionQueue::drain()
{
    QPointer<ConsoleActionQueue> guard(this);
    m_running = true;
    while (!m_waiting.empty()) {
        Action action = std::move(m_waiting.front());
        m_waiting.pop_front();
        co_await action();
        if (!guard)
            co_return;
    }
    m_running = false;
    Q_EMIT idle();
}

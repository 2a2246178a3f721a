#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QMetaObject>
#include <QMutex>
#include <QObject>

// Jobs handed over from any thread to run on a target object's thread. Jobs
// handed over close together wake that thread once. The queue must outlive
// the target, or go with it: jobs still waiting when the target goes are dropped.
class JobQueue {
public:
    JobQueue() = default;
    Q_DISABLE_COPY_MOVE(JobQueue)

    void push(QObject *target, std::function<void()> job)
    {
        {
            const QMutexLocker locker(&m_lock);
            m_jobs.push_back(std::move(job));
            if (m_held || m_jobs.size() > 1)
                return; // held, or a run is posted already
        }
        QMetaObject::invokeMethod(
            target, [this] { runAll(); }, Qt::QueuedConnection);
    }

    // Runs `job` on the target's thread even while the queue is held, not in
    // order with the jobs pushed.
    static void pushNow(QObject *target, std::function<void()> job)
    {
        QMetaObject::invokeMethod(target, std::move(job), Qt::QueuedConnection);
    }

    // Jobs pushed from now on wait until release(), in order.
    void hold()
    {
        const QMutexLocker locker(&m_lock);
        m_held = true;
    }
    void release(QObject *target)
    {
        {
            const QMutexLocker locker(&m_lock);
            m_held = false;
            if (m_jobs.empty())
                return;
        }
        QMetaObject::invokeMethod(
            target, [this] { runAll(); }, Qt::QueuedConnection);
    }

private:
    void runAll()
    {
        std::vector<std::function<void()>> jobs;
        {
            const QMutexLocker locker(&m_lock);
            jobs.swap(m_jobs);
        }
        for (std::function<void()> &job : jobs)
            job();
    }

    QMutex m_lock;
    std::vector<std::function<void()>> m_jobs; // under m_lock
    bool m_held = false;                       // under m_lock
};

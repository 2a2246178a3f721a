#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QLockFile>
#include <QString>
#include <QThread>

// The application's account item in the keyring is one per user, and test
// processes share the harness's keyring: tests that store, read or clear it take
// this lock (held for the life of the object) so they never see each other's item.
// CTest runs the executables marked SHARED_ACCOUNT one test at a time; a test of
// another executable that takes the lock waits here for the one holding it.
class SharedAccountLock {
public:
    SharedAccountLock()
        : m_lock(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath()))
                     .filePath(QStringLiteral("cratewise-tests-shared-account.lock")))
    {
        // Held as long as a test runs; only a dead holder makes it stale.
        m_lock.setStaleLockTime(0);
        // Asked for often and at an even pace (QLockFile's own wait backs off to
        // seconds), so the next test CTest starts does not get it first each time.
        const QDeadlineTimer deadline(300 * 1000);
        while (!(m_locked = m_lock.tryLock(0)) && !deadline.hasExpired())
            QThread::msleep(kRetryMs);
    }

    bool isLocked() const { return m_locked; }

private:
    static constexpr unsigned long kRetryMs = 20;

    QLockFile m_lock;
    bool m_locked = false;
};

#pragma once

#include <QDir>
#include <QLockFile>
#include <QString>

// The application's account item in the keyring is one per user, and test
// processes share the harness's keyring: tests that store, read or clear it take
// this lock (held for the life of the object) so they never see each other's item.
class SharedAccountLock
{
public:
    SharedAccountLock()
        : m_lock(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath()))
                     .filePath(QStringLiteral("cratewise-tests-shared-account.lock")))
    {
        // Held as long as a test runs; only a dead holder makes it stale.
        m_lock.setStaleLockTime(0);
        m_locked = m_lock.tryLock(300 * 1000);
    }

    bool isLocked() const { return m_locked; }

private:
    QLockFile m_lock;
    bool m_locked = false;
};

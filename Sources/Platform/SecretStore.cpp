#include "Platform/SecretStore.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

// Runs one job to completion. The job is owned here (no auto-delete), so its
// results can still be read after the loop returns.
void runToCompletion(QKeychain::Job &job, const QString &key)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    job.start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

SecretStore::Lookup SecretStore::lookup(const QString &service, const QString &key)
{
    QKeychain::ReadPasswordJob job(service);
    runToCompletion(job, key);
    switch (job.error()) {
    case QKeychain::NoError:
        return {Status::found, job.binaryData()};
    case QKeychain::EntryNotFound:
        return {Status::missing, {}};
    default:
        return {Status::unavailable, {}};
    }
}

std::optional<QByteArray> SecretStore::read(const QString &service, const QString &key)
{
    Lookup found = lookup(service, key);
    if (found.status != Status::found)
        return std::nullopt;
    return std::move(found.data);
}

bool SecretStore::write(const QString &service, const QString &key, const QByteArray &data,
                        QString *error)
{
    // Always binary: the Secret Service keeps text and binary items of the same key
    // apart, so mixing the two would leave a stale item behind.
    QKeychain::WritePasswordJob job(service);
    job.setBinaryData(data);
    runToCompletion(job, key);
    if (job.error() == QKeychain::NoError)
        return true;
    if (error)
        *error = job.errorString();
    return false;
}

void SecretStore::remove(const QString &service, const QString &key)
{
    QKeychain::DeletePasswordJob job(service);
    runToCompletion(job, key);
}

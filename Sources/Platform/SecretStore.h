#pragma once

#include <optional>

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QtGlobal>

#include "Platform/KeyringStatus.h"

// The per-user secret store: items addressed by a service and a key, kept by the
// desktop's Secret Service. Nothing is ever written anywhere else, not even when no
// Secret Service answers.
//
// Owner: whoever holds it (AccountStore keeps a reference). Thread: GUI thread only.
// Every call returns at once with a future of its outcome, to be awaited (co_await);
// nothing here ever waits or runs events. The keychain's own work runs on a thread
// of its own, one job at a time in the order they were asked for, so a write asked
// for after a read never lands before it. A job the Secret Service does not answer
// within ten seconds ends as unavailable and the next one starts (how a removal
// ends after that is told too: removeSettled()). There is no cancellation: the
// end of the process waits (a short while) for the jobs already asked for.
// Every job's ending also tells KeyringStatus what the keyring answered.
// The calls are virtual so tests can put a failing store in its place.
class SecretStore {
public:
    SecretStore() = default;
    virtual ~SecretStore();
    Q_DISABLE_COPY_MOVE(SecretStore)

    enum class Status { found, missing, unavailable };
    using Trouble = KeyringStatus::Trouble;
    struct Lookup {
        Status status = Status::unavailable;
        QByteArray data;                   // when found
        Trouble trouble = Trouble::failed; // why unavailable; none otherwise
    };

    // Starts the keychain's thread, which, when the store holds the item of
    // `firstService` and `firstKey` (the one read first), at once loads the Secret
    // Service's client library and opens its encrypted session; may be called before
    // the application object exists, so that this overlaps its construction.
    static void prepare(const QString &firstService, const QString &firstKey);
    // Waits a short while for the jobs already asked for, then stops the keychain's
    // thread. Called by the end of the process (also when nobody called it before);
    // the end of main() calls it while the app still holds its single instance.
    static void finishAtExit();
    // Starts reading the item now, so that the next lookup() of it only waits for
    // what is left of the read. A write or remove of the item in between drops it.
    void prefetch(const QString &service, const QString &key);
    // The item, or why there is none: no such item, or no secret store to ask. A
    // missing item is told by a search of the store, which needs no key exchange.
    virtual QFuture<Lookup> lookup(const QString &service, const QString &key);
    struct Written {
        bool ok = false;
        QString error;                     // the store's message when not ok, possibly empty
        Trouble trouble = Trouble::failed; // why not ok; none when ok
    };
    // Creates or replaces the item in place; on failure the previous item stays.
    virtual QFuture<Written> write(const QString &service, const QString &key, const QByteArray &data);
    // Removes the item. Ok when it is gone: also when it was missing or there is
    // no keyring to hold it; not ok when the keyring is locked, does not answer or
    // refuses (the item may still be there).
    QFuture<Written> remove(const QString &service, const QString &key);
    // A removal's outcome as remove() gives it (`answer`), and what the keyring did
    // in the end (`settled`): the same outcome, unless the job outlived its time
    // limit and then ended, when `settled` is how it ended. A job that never
    // ends leaves `settled` waiting.
    struct Removal {
        QFuture<Written> answer;
        QFuture<Written> settled;
    };
    virtual Removal removeSettled(const QString &service, const QString &key);

    // What a keychain job ended with (a QKeychain::Error); none means the job
    // never finished (the keychain thread stopped first).
    struct Outcome {
        std::optional<int> error;
        QString errorString;
        QByteArray data;
        Trouble trouble = Trouble::failed; // what the error says of the keyring
    };

private:
    void forgetPrefetch(const QString &service, const QString &key);

    struct Prefetch {
        QString service;
        QString key;
        QFuture<Outcome> outcome;
    };
    std::optional<Prefetch> m_prefetched;
};

#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The per-user secret store: items addressed by a service and a key, kept by the
// desktop's Secret Service. Nothing is ever written anywhere else, not even when no
// Secret Service answers.
//
// Owner: whoever holds it (AccountStore keeps a reference). Thread: GUI thread only.
// Each call is synchronous for its caller but waits on a nested event loop, so other
// events of the thread are delivered meanwhile; there is no cancellation.
// The calls are virtual so tests can put a failing store in its place.
class SecretStore
{
public:
    SecretStore() = default;
    virtual ~SecretStore() = default;
    Q_DISABLE_COPY_MOVE(SecretStore)

    enum class Status { found, missing, unavailable };
    struct Lookup {
        Status status = Status::unavailable;
        QByteArray data; // when found
    };

    // The item, or why there is none: no such item, or no secret store to ask.
    virtual Lookup lookup(const QString &service, const QString &key);
    // The stored bytes, or nothing when the item is missing or cannot be read.
    std::optional<QByteArray> read(const QString &service, const QString &key);
    // Creates or replaces the item in place; on failure the previous item stays and
    // `error` (when given) receives the store's message, possibly empty.
    virtual bool write(const QString &service, const QString &key, const QByteArray &data,
                       QString *error);
    // Removes the item; a missing item or an unreachable store is not reported.
    virtual void remove(const QString &service, const QString &key);
};

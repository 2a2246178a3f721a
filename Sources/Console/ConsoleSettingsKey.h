#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The settings key of one event's stored record: a fixed prefix followed by the
// console token. QSettings reads "/" and "\" in a key as group separators, so
// those two are percent-encoded, and "%" too, so that no two tokens share a key
// and no token can reach into another group.
//
// Every record kept per event has its prefix here, so that what goes with an
// event (its end, the account's sign-out) can find all of them.
class ConsoleSettingsKey {
public:
    // The console's last good state.
    static inline const QString kPayloadPrefix = QStringLiteral("Cratewise.lastGoodPayload.");
    // The request counts a request observer has announced up to.
    static inline const QString kCountsPrefix = QStringLiteral("Cratewise.observedRequestCounts.");
    // The tracks whose audio a request observer has announced as ready.
    static inline const QString kReadyPrefix = QStringLiteral("Cratewise.readyAudioNotifications.");
    // The tracks announced as new requests whose "Audio ready" is still owed.
    static inline const QString kOwedPrefix = QStringLiteral("Cratewise.owedAudioReady.");

    // Every prefix above.
    static const QStringList &prefixes();

    static QString make(const QString &prefix, const QString &token);

    // Every key that may hold a record of the event of `token`.
    static QStringList eventKeys(const QString &token);
    static QSet<QString> eventKeys(const QSet<QString> &tokens);
    // Whether `key` holds a record of some event.
    static bool isEventKey(const QString &key);
};

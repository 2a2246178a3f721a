#pragma once

#include <memory>

#include <QSet>
#include <QString>
#include <QStringList>

// What one event owes the DJ of "Audio ready": the tracks announced as new
// requests whose audio is still to be told, and every track told (or found)
// ready. It belongs to the event, not to the observer that happens to be
// alive: every observer of the event at one time (a console, a second
// console, the tray's feed) shares one ledger, and the ledger lives in the
// event's stored records, so whichever owner sees a track's audio become ready
// tells it, exactly once, across every hand-over and a relaunch. The records
// go with the event's other records (its end, the account's sign-out).
//
// Owner: the observers of the event (shared; the last one to go drops it, and
// the next one reads the stored records again). Thread: GUI thread only; the
// records are written by the console settings writer, off it, once per turn of
// the event loop that changed them (a burst of thousands of tracks would
// otherwise copy the lists once per track), and when the ledger goes.
class AudioReadyLedger : public std::enable_shared_from_this<AudioReadyLedger> {
public:
    // A busy event has a few hundred requests; past this many the oldest debts go.
    static constexpr qsizetype kMaxOwedTracks = 1000;

    // The ledger of the event of `token`: the one in use, or one read from the records.
    static std::shared_ptr<AudioReadyLedger> of(const QString &token);

    explicit AudioReadyLedger(QString token);
    ~AudioReadyLedger();
    AudioReadyLedger(const AudioReadyLedger &) = delete;
    AudioReadyLedger &operator=(const AudioReadyLedger &) = delete;

    bool isOwed(const QString &trackKey) const { return m_owedSet.contains(trackKey); }
    bool isReady(const QString &trackKey) const { return m_ready.contains(trackKey); }
    const QStringList &owedTrackKeys() const { return m_owed; }

    // The tracks were announced as new requests: their readiness is owed,
    // unless their audio was ready before.
    void owe(const QStringList &trackKeys);
    void owe(const QString &trackKey) { owe(QStringList{trackKey}); }
    // The track's audio is ready: whether to announce it, true once per owed track.
    bool settle(const QString &trackKey);
    // Writes now what would be written at the next turn: an owner stopping
    // before its event's records are removed leaves nothing to write after.
    void flush();

private:
    void persist();
    void persistNow();

    const QString m_token;
    QSet<QString> m_ready;
    QStringList m_owed; // oldest first
    QSet<QString> m_owedSet;
    bool m_persistQueued = false;
};

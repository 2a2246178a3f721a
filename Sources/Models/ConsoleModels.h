#pragma once

#include <array>
#include <optional>

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include "Models/JsonDecoder.h"

// The records of one live event's state as the service reports it. Plain
// immutable-in-practice values: each is an aggregate built from its fields in
// declaration order, compared field by field (a NaN number equals nothing, as
// defaulted == on double already does), decoded by the strict JSON rules of
// JsonDecoder.h and encoded back under the same keys with absent optionals
// left out, so that an encoded payload decodes to an equal one.
//
// What guests type (titles, artists, genres, table names) is cleaned and
// bounded as it is decoded (GuestText below), so every view gets text without
// control or reordering characters and of a length a label lays out at once.
// Cleaning a clean text changes nothing, so the round trip above still holds.
// Track keys are identities and are kept as received: the strict rules would
// fail the whole payload over one bad card, a key is never shown, and the
// service knows a request by its key alone. A key longer than any link is kept
// only to be posted back; the app knows its request by a short key made from
// it (QueueCard::trackKey), and so it does a key spelled like such a short key. Such keys share one bound as the state is read
// (ConsoleStateReader): a request whose key passes it is dropped. An artwork
// URL longer than any link is no artwork.

// Guest texts as records keep them (DisplayText::fromGuest), each bounded far
// beyond any real one of its kind.
namespace GuestText {
inline constexpr qsizetype kMaxTitle = 300;  // a title or an artist
inline constexpr qsizetype kMaxName = 120;   // a genre, a table's name, an event's name
inline constexpr qsizetype kMaxTables = 500; // table names listed by one record
inline constexpr qsizetype kMaxNote = 20000; // a guest's feedback note, its lines kept
inline constexpr qsizetype kMaxCode = 32;    // an event's guest code

// What a title shows when nothing of it would draw.
inline const QString kUntitled = QStringLiteral("Untitled");

// A song's title; kUntitled when nothing visible is left.
QString title(const QString &text);
QString artist(const QString &text);
QString name(const QString &text);
QString note(const QString &text);
// The code guests join an event with, as the service sends it with the event.
QString code(const QString &text);
// The first kMaxTables names, each cleaned as a name.
QStringList tableNames(const QStringList &names);
} // namespace GuestText

// The room mode of an event.
enum class SessionMode { dancing, paused, dinner };

// Every mode, in declaration order. The console sets only dancing and paused;
// dinner is a legacy mode that is shown when received but never sent.
inline constexpr std::array<SessionMode, 3> allSessionModes{SessionMode::dancing, SessionMode::paused,
                                                            SessionMode::dinner};

QString toWireValue(SessionMode mode);
std::optional<SessionMode> sessionModeFromWire(QStringView text);

// One requested track. Its identity is its track key, which also keys every
// per-track action and the audio engine's work.
struct QueueCard {
    // The service's decision on a request.
    enum class State { pending, approved, played, skipped };

    // A link to a video or an image is a few hundred characters. A longer
    // track key is not used as it is (trackKey); a longer artwork URL is no
    // artwork, rather than a parse that stalls the window.
    static constexpr qsizetype kMaxTrackKeyLength = 4096;
    static constexpr qsizetype kMaxArtworkUrlLength = 4096;

    // The request's identity in the app: the service's key or, for a key
    // longer than kMaxTrackKeyLength or spelled like a stand-in, a stand-in
    // made from all of it that names no video and is no other key. Every map,
    // count and notification of the app holds this one, so none holds or
    // hashes megabytes.
    QString trackKey;
    QString title;
    QString artist;
    std::optional<QString> artworkUrl;
    qint64 requests = 0;
    double score = 0;
    QStringList tables;
    qint64 untabled = 0;
    State state = State::pending;
    bool pinned = false;
    QString firstRequestedAt;
    // The service's key when trackKey is a stand-in for it; else empty.
    QString longTrackKey = {};

    const QString &id() const { return trackKey; }
    // The key the service knows the request by, which actions post back.
    const QString &serviceKey() const { return longTrackKey.isEmpty() ? trackKey : longTrackKey; }

    static DecodeResult<QueueCard> decode(const QJsonValue &value);
    QJsonObject encode() const;

    // Field by field but for longTrackKey: the stand-in in trackKey is made
    // from all of it, so equal stand-ins mean equal long keys, and comparing
    // two states never reads megabytes.
    bool operator==(const QueueCard &other) const;
};

QString toWireValue(QueueCard::State state);
std::optional<QueueCard::State> queueCardStateFromWire(QStringView text);

// The votes for one genre.
struct GenreTally {
    QString genre;
    qint64 count = 0;
    QStringList tables;
    qint64 untabled = 0;

    static DecodeResult<GenreTally> decode(const QJsonValue &value);
    QJsonObject encode() const;

    bool operator==(const GenreTally &) const = default;
};

// How many guests opened the guest page.
struct JoinStats {
    qint64 joined = 0;
    qint64 joinedTables = 0;
    std::optional<qint64> guestCount; // the expected room size, while the DJ has set one
    std::optional<double> rate;

    static DecodeResult<JoinStats> decode(const QJsonValue &value);
    QJsonObject encode() const;

    bool operator==(const JoinStats &) const = default;
};

// The room's voting statistics, repeated by the post-event summary.
struct ConsoleState {
    qint64 totalVoters = 0;
    qint64 tablesReporting = 0;
    QList<GenreTally> tallies;
    double syncedAt = 0;

    static DecodeResult<ConsoleState> decode(const QJsonValue &value);

    bool operator==(const ConsoleState &) const = default;
};

// One fetched state of a live event.
struct ConsolePayload {
    qint64 totalVoters = 0;
    qint64 tablesReporting = 0;
    QList<GenreTally> tallies;
    double syncedAt = 0; // the service's own clock value, carried as received
    JoinStats joins;
    SessionMode mode = SessionMode::dancing;
    std::optional<QString> autoAdvanceAt;
    QList<QueueCard> queue;   // in the service's order
    QList<QueueCard> pending; // in the service's order

    // The requests merged by track key and ordered; the one ordering of
    // requests that every request list uses. Computed afresh on each call.
    //
    // Merge: `queue` then `pending` are walked in order; a card replaces the
    // card held for its key when its request count is greater than or equal to
    // the held one's (so a pending card beats a queued one with the same
    // count, and a later duplicate beats an earlier one); with none held it
    // enters when its count is 0 or more. State plays no part.
    //
    // Order (stable): pinned first; then more requests; then higher score (a
    // NaN score decides nothing and stops the comparison there); then the
    // smaller firstRequestedAt text, compared by Unicode code points after NFC
    // normalisation. Cards equal in all of these keep the order in which their
    // track keys first entered the merge; a replacing card takes over the
    // place of the card it replaced.
    QList<QueueCard> requestCards() const;

    static DecodeResult<ConsolePayload> decode(const QJsonValue &value);
    QJsonObject encode() const;

    bool operator==(const ConsolePayload &) const = default;
};

size_t qHash(const QueueCard &card, size_t seed = 0);
size_t qHash(const GenreTally &tally, size_t seed = 0);
size_t qHash(const JoinStats &stats, size_t seed = 0);
size_t qHash(const ConsoleState &state, size_t seed = 0);
size_t qHash(const ConsolePayload &payload, size_t seed = 0);

#pragma once

#include <optional>

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include "Models/ConsoleModels.h"

// The post-event summary as the service reports it. Every field is required
// (the optional fields of the nested JoinStats stay optional); the summary
// decodes as a whole or not at all. The system only reads these records.
// Titles, artists, names, the event code, table names and feedback are
// cleaned and bounded as they are decoded (GuestText in ConsoleModels.h); list
// lengths are the service's, shown lazily.

// One private note from a guest.
struct FeedbackNote {
    QString body;
    QString createdAt; // time text as received

    static DecodeResult<FeedbackNote> decode(const QJsonValue &value);

    bool operator==(const FeedbackNote &) const = default;
};

// Tips and private feedback.
struct PayoutStats {
    qint64 tipTaps = 0;
    QList<FeedbackNote> feedback; // in the service's order

    static DecodeResult<PayoutStats> decode(const QJsonValue &value);

    bool operator==(const PayoutStats &) const = default;
};

// One of the most requested songs and what became of it.
struct TopTrack {
    QString title;
    QString artist;
    qint64 requests = 0;
    QueueCard::State state = QueueCard::State::pending;

    static DecodeResult<TopTrack> decode(const QJsonValue &value);

    bool operator==(const TopTrack &) const = default;
};

// The evening's requests and votes.
struct EventSummary {
    qint64 votes = 0;
    qint64 votingTables = 0;
    qint64 requestCount = 0;
    qint64 distinctTracks = 0;
    qint64 played = 0;
    qint64 approved = 0;
    qint64 skipped = 0;
    qint64 undecided = 0;
    QList<TopTrack> topTracks; // in the service's order
    QStringList joinedTables;

    static DecodeResult<EventSummary> decode(const QJsonValue &value);

    bool operator==(const EventSummary &) const = default;
};

// The summary of one event.
struct SummaryPayload {
    QString eventName;
    QString code;
    JoinStats joins;
    EventSummary summary;
    ConsoleState room;
    PayoutStats payouts;
    qint64 tableCount = 0; // the number of tables the summary counts
    QStringList silentTables;

    static DecodeResult<SummaryPayload> decode(const QJsonValue &value);

    bool operator==(const SummaryPayload &) const = default;
};

size_t qHash(const FeedbackNote &note, size_t seed = 0);
size_t qHash(const PayoutStats &stats, size_t seed = 0);
size_t qHash(const TopTrack &track, size_t seed = 0);
size_t qHash(const EventSummary &summary, size_t seed = 0);
size_t qHash(const SummaryPayload &payload, size_t seed = 0);

#include "Models/SummaryModels.h"

#include <QHashFunctions>

#include "Models/JsonDecoder.h"

DecodeResult<FeedbackNote> FeedbackNote::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    return in.finish(FeedbackNote{GuestText::note(in.text("body")), in.text("createdAt")});
}

DecodeResult<PayoutStats> PayoutStats::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    return in.finish(PayoutStats{in.integer("tipTaps"), in.records<FeedbackNote>("feedback")});
}

DecodeResult<TopTrack> TopTrack::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    return in.finish(TopTrack{
        GuestText::title(in.text("title")),
        GuestText::artist(in.text("artist")),
        in.integer("requests"),
        in.enumeration("state", &queueCardStateFromWire),
    });
}

DecodeResult<EventSummary> EventSummary::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    return in.finish(EventSummary{
        in.integer("votes"),
        in.integer("votingTables"),
        in.integer("requestCount"),
        in.integer("distinctTracks"),
        in.integer("played"),
        in.integer("approved"),
        in.integer("skipped"),
        in.integer("undecided"),
        in.records<TopTrack>("topTracks"),
        GuestText::tableNames(in.texts("joinedTables")),
    });
}

DecodeResult<SummaryPayload> SummaryPayload::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    return in.finish(SummaryPayload{
        GuestText::name(in.text("eventName")),
        GuestText::code(in.text("code")),
        in.record<JoinStats>("joins"),
        in.record<EventSummary>("summary"),
        in.record<ConsoleState>("room"),
        in.record<PayoutStats>("payouts"),
        in.integer("tableCount"),
        GuestText::tableNames(in.texts("silentTables")),
    });
}

// Hashing covers the same fields as equality.

size_t qHash(const FeedbackNote &note, size_t seed)
{
    return qHashMulti(seed, note.body, note.createdAt);
}

size_t qHash(const PayoutStats &stats, size_t seed)
{
    return qHashMulti(seed, stats.tipTaps, stats.feedback);
}

size_t qHash(const TopTrack &track, size_t seed)
{
    return qHashMulti(seed, track.title, track.artist, track.requests, int(track.state));
}

size_t qHash(const EventSummary &summary, size_t seed)
{
    return qHashMulti(seed, summary.votes, summary.votingTables, summary.requestCount, summary.distinctTracks,
                      summary.played, summary.approved, summary.skipped, summary.undecided, summary.topTracks,
                      summary.joinedTables);
}

size_t qHash(const SummaryPayload &payload, size_t seed)
{
    return qHashMulti(seed, payload.eventName, payload.code, payload.joins, payload.summary, payload.room,
                      payload.payouts, payload.tableCount, payload.silentTables);
}

#include "Models/ConsoleModels.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include <QCryptographicHash>
#include <QHash>
#include <QHashFunctions>
#include <QJsonArray>

#include "Models/DisplayText.h"
#include "Models/JsonDecoder.h"

namespace {

template <typename Record>
QJsonArray encodeArray(const QList<Record> &records)
{
    QJsonArray array;
    for (const Record &record : records)
        array.append(record.encode());
    return array;
}

template <typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    return value ? qHash(*value, seed ^ 1) : seed;
}

// UTF-16 unit order differs from code-point order only where a surrogate
// meets a unit at U+E000 or above; shifting both ranges fixes that.
int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        const auto rank = [](char16_t unit) -> char32_t {
            if (unit >= 0xE000)
                return unit - 0x800;
            if (unit >= 0xD800)
                return unit + 0x2000;
            return unit;
        };
        return rank(x) < rank(y) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::optional<QString> boundedArtworkUrl(std::optional<QString> url)
{
    if (url && url->size() > QueueCard::kMaxArtworkUrlLength)
        return std::nullopt;
    return url;
}

const QString kStandInPrefix = QStringLiteral("long-key:");

// A short key for a long one: the digest of all of it, in a form that is no
// link and no video ID. Made where a state is decoded, off the window's thread
// for any reply that can hold one.
QString standInKey(const QString &longKey)
{
    const QByteArrayView units(reinterpret_cast<const char *>(longKey.utf16()), longKey.size() * 2);
    return kStandInPrefix
           + QString::fromLatin1(QCryptographicHash::hash(units, QCryptographicHash::Blake2b_256).toHex());
}

// A key spelled like a stand-in gets one of its own too, so that no key the
// service sends can take the identity of another's stand-in.
bool needsStandIn(const QString &key)
{
    return key.size() > QueueCard::kMaxTrackKeyLength || key.startsWith(kStandInPrefix);
}

} // namespace

namespace GuestText {

QString title(const QString &text)
{
    QString shown = DisplayText::fromGuest(text, kMaxTitle);
    return DisplayText::isBlank(shown) ? kUntitled : shown;
}

QString artist(const QString &text)
{
    return DisplayText::fromGuest(text, kMaxTitle);
}
QString name(const QString &text)
{
    return DisplayText::fromGuest(text, kMaxName);
}
QString note(const QString &text)
{
    return DisplayText::fromGuest(text, kMaxNote, DisplayText::LineBreaks::kept);
}
QString code(const QString &text)
{
    return DisplayText::fromGuest(text, kMaxCode);
}

QStringList tableNames(const QStringList &names)
{
    QStringList kept;
    kept.reserve(std::min(names.size(), kMaxTables));
    for (qsizetype i = 0; i < names.size() && i < kMaxTables; ++i)
        kept.append(name(names.at(i)));
    return kept;
}

} // namespace GuestText

QString toWireValue(SessionMode mode)
{
    switch (mode) {
    case SessionMode::dancing:
        return QStringLiteral("dancing");
    case SessionMode::paused:
        return QStringLiteral("paused");
    case SessionMode::dinner:
        return QStringLiteral("dinner");
    }
    Q_UNREACHABLE();
}

std::optional<SessionMode> sessionModeFromWire(QStringView text)
{
    for (SessionMode mode : allSessionModes) {
        if (text == toWireValue(mode))
            return mode;
    }
    return std::nullopt;
}

QString toWireValue(QueueCard::State state)
{
    switch (state) {
    case QueueCard::State::pending:
        return QStringLiteral("pending");
    case QueueCard::State::approved:
        return QStringLiteral("approved");
    case QueueCard::State::played:
        return QStringLiteral("played");
    case QueueCard::State::skipped:
        return QStringLiteral("skipped");
    }
    Q_UNREACHABLE();
}

std::optional<QueueCard::State> queueCardStateFromWire(QStringView text)
{
    using State = QueueCard::State;
    for (State state : {State::pending, State::approved, State::played, State::skipped}) {
        if (text == toWireValue(state))
            return state;
    }
    return std::nullopt;
}

// QueueCard

DecodeResult<QueueCard> QueueCard::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    QueueCard card{
        in.text("trackKey"),
        GuestText::title(in.text("title")),
        GuestText::artist(in.text("artist")),
        boundedArtworkUrl(in.optionalText("artworkUrl")),
        in.integer("requests"),
        in.number("score"),
        GuestText::tableNames(in.texts("tables")),
        in.integer("untabled"),
        in.enumeration("state", &queueCardStateFromWire),
        in.boolean("pinned"),
        in.text("firstRequestedAt"),
    };
    if (!in.failed() && needsStandIn(card.trackKey)) {
        card.longTrackKey = std::move(card.trackKey);
        card.trackKey = standInKey(card.longTrackKey);
    }
    return in.finish(std::move(card));
}

bool QueueCard::operator==(const QueueCard &other) const
{
    const auto fields = [](const QueueCard &card) {
        return std::tie(card.trackKey, card.title, card.artist, card.artworkUrl, card.requests, card.score, card.tables,
                        card.untabled, card.state, card.pinned, card.firstRequestedAt);
    };
    return fields(*this) == fields(other);
}

QJsonObject QueueCard::encode() const
{
    QJsonObject object{
        {QStringLiteral("trackKey"), serviceKey()}, {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},         {QStringLiteral("requests"), requests},
        {QStringLiteral("score"), score},           {QStringLiteral("tables"), QJsonArray::fromStringList(tables)},
        {QStringLiteral("untabled"), untabled},     {QStringLiteral("state"), toWireValue(state)},
        {QStringLiteral("pinned"), pinned},         {QStringLiteral("firstRequestedAt"), firstRequestedAt},
    };
    if (artworkUrl)
        object.insert(QStringLiteral("artworkUrl"), *artworkUrl);
    return object;
}

// GenreTally

DecodeResult<GenreTally> GenreTally::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    return in.finish(GenreTally{
        GuestText::name(in.text("genre")),
        in.integer("count"),
        GuestText::tableNames(in.texts("tables")),
        in.integer("untabled"),
    });
}

QJsonObject GenreTally::encode() const
{
    return QJsonObject{
        {QStringLiteral("genre"), genre},
        {QStringLiteral("count"), count},
        {QStringLiteral("tables"), QJsonArray::fromStringList(tables)},
        {QStringLiteral("untabled"), untabled},
    };
}

// JoinStats

DecodeResult<JoinStats> JoinStats::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    return in.finish(JoinStats{
        in.integer("joined"),
        in.integer("joinedTables"),
        in.optionalInteger("guestCount"),
        in.optionalNumber("rate"),
    });
}

QJsonObject JoinStats::encode() const
{
    QJsonObject object{
        {QStringLiteral("joined"), joined},
        {QStringLiteral("joinedTables"), joinedTables},
    };
    if (guestCount)
        object.insert(QStringLiteral("guestCount"), *guestCount);
    if (rate)
        object.insert(QStringLiteral("rate"), *rate);
    return object;
}

// ConsoleState

DecodeResult<ConsoleState> ConsoleState::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    return in.finish(ConsoleState{
        in.integer("totalVoters"),
        in.integer("tablesReporting"),
        in.records<GenreTally>("tallies"),
        in.number("syncedAt"),
    });
}

// ConsolePayload

DecodeResult<ConsolePayload> ConsolePayload::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    return in.finish(ConsolePayload{
        in.integer("totalVoters"),
        in.integer("tablesReporting"),
        in.records<GenreTally>("tallies"),
        in.number("syncedAt"),
        in.record<JoinStats>("joins"),
        in.enumeration("mode", &sessionModeFromWire),
        in.optionalText("autoAdvanceAt"),
        in.records<QueueCard>("queue"),
        in.records<QueueCard>("pending"),
    });
}

QJsonObject ConsolePayload::encode() const
{
    QJsonObject object{
        {QStringLiteral("totalVoters"), totalVoters},      {QStringLiteral("tablesReporting"), tablesReporting},
        {QStringLiteral("tallies"), encodeArray(tallies)}, {QStringLiteral("syncedAt"), syncedAt},
        {QStringLiteral("joins"), joins.encode()},         {QStringLiteral("mode"), toWireValue(mode)},
        {QStringLiteral("queue"), encodeArray(queue)},     {QStringLiteral("pending"), encodeArray(pending)},
    };
    if (autoAdvanceAt)
        object.insert(QStringLiteral("autoAdvanceAt"), *autoAdvanceAt);
    return object;
}

QList<QueueCard> ConsolePayload::requestCards() const
{
    // The merge map keeps each key's first place so that the stable sort
    // below leaves fully equal cards in a reproducible order.
    QList<QueueCard> merged;
    merged.reserve(queue.size() + pending.size());
    QHash<QString, qsizetype> placeOfKey;
    placeOfKey.reserve(queue.size() + pending.size());
    const auto offer = [&](const QueueCard &card) {
        const auto held = placeOfKey.constFind(card.trackKey);
        if (held == placeOfKey.cend()) {
            if (card.requests >= 0) {
                placeOfKey.insert(card.trackKey, merged.size());
                merged.append(card);
            }
        } else if (card.requests >= merged[*held].requests) {
            merged[*held] = card;
        }
    };
    for (const QueueCard &card : queue)
        offer(card);
    for (const QueueCard &card : pending)
        offer(card);

    // Normalise each time text once rather than on every comparison.
    std::vector<QString> timeKeys;
    timeKeys.reserve(merged.size());
    for (const QueueCard &card : std::as_const(merged))
        timeKeys.push_back(card.firstRequestedAt.normalized(QString::NormalizationForm_C));

    std::vector<qsizetype> order(merged.size());
    for (qsizetype i = 0; i < merged.size(); ++i)
        order[i] = i;

    const auto goesBefore = [&](qsizetype left, qsizetype right) {
        const QueueCard &a = merged[left];
        const QueueCard &b = merged[right];
        if (a.pinned != b.pinned)
            return a.pinned;
        if (a.requests != b.requests)
            return a.requests > b.requests;
        // A NaN score differs from every score and is higher than none, so
        // neither card goes first and the times are not compared.
        if (a.score != b.score)
            return a.score > b.score;
        return compareCodePoints(timeKeys[left], timeKeys[right]) < 0;
    };
    std::stable_sort(order.begin(), order.end(), goesBefore);

    QList<QueueCard> sorted;
    sorted.reserve(merged.size());
    for (qsizetype index : order)
        sorted.append(std::move(merged[index]));
    return sorted;
}

// Hashing covers the same fields as equality.

size_t qHash(const QueueCard &card, size_t seed)
{
    seed = qHashMulti(seed, card.trackKey, card.title, card.artist, card.requests, card.score, card.tables,
                      card.untabled, int(card.state), card.pinned, card.firstRequestedAt);
    return hashOptional(card.artworkUrl, seed);
}

size_t qHash(const GenreTally &tally, size_t seed)
{
    return qHashMulti(seed, tally.genre, tally.count, tally.tables, tally.untabled);
}

size_t qHash(const JoinStats &stats, size_t seed)
{
    seed = qHashMulti(seed, stats.joined, stats.joinedTables);
    return hashOptional(stats.rate, hashOptional(stats.guestCount, seed));
}

size_t qHash(const ConsoleState &state, size_t seed)
{
    return qHashMulti(seed, state.totalVoters, state.tablesReporting, state.tallies, state.syncedAt);
}

size_t qHash(const ConsolePayload &payload, size_t seed)
{
    seed = qHashMulti(seed, payload.totalVoters, payload.tablesReporting, payload.tallies, payload.syncedAt,
                      payload.joins, int(payload.mode), payload.queue, payload.pending);
    return hashOptional(payload.autoAdvanceAt, seed);
}

/*
 * Turns the service's JSON into account records, answers questions about an event's expiry and
 * hashes the records. Each decode reads its fields through a JsonObjectReader and hands the filled
 * record to finish(), which gives the result. Event times stay text after decoding and are parsed
 * when asked for, so a bad time shows up there as no date or as an event that isn't live.
 */
#include "Models/AccountModels.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

#include "Models/JsonDecoder.h"
#include "Models/Rfc3339.h"

namespace {

// An absent text leaves the seed as it is; a present one, even empty, is hashed with the seed's
// lowest bit flipped. Absent and empty thus take different paths, as equality tells them apart
// too.
size_t hashOptional(const std::optional<QString> &value, size_t seed)
{
    return value ? qHash(*value, seed ^ 1) : seed;
}

} // namespace

QString toWireValue(QrMode mode)
{
    switch (mode) {
    case QrMode::perTable:
        return QStringLiteral("per_table");
    case QrMode::single:
        return QStringLiteral("single");
    }
    // Both modes return above. A new mode needs its own case, since reaching this point is
    // undefined behaviour.
    Q_UNREACHABLE();
}

// Compares against toWireValue, so the spellings stand in one place. The match is exact: "single"
// is found, "Single" gives none. A new mode must also join this list, or it can be written but not
// read.
std::optional<QrMode> qrModeFromWire(QStringView text)
{
    for (QrMode mode : {QrMode::perTable, QrMode::single}) {
        if (text == toWireValue(mode))
            return mode;
    }
    return std::nullopt;
}

// ReviewLink

ReviewLink ReviewLink::create(QString label, QString url)
{
    return ReviewLink{QUuid::createUuid(), std::move(label), std::move(url)};
}

DecodeResult<ReviewLink> ReviewLink::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    // The id is made here and not read, so decoding the same JSON twice gives links, and profiles
    // holding them, that don't compare equal.
    return in.finish(ReviewLink{QUuid::createUuid(), in.text("label"), in.text("url")});
}

QJsonObject ReviewLink::encode() const
{
    return QJsonObject{{QStringLiteral("label"), label}, {QStringLiteral("url"), url}};
}

QByteArray ReviewLink::encodeList(const QList<ReviewLink> &links)
{
    QJsonArray array;
    for (const ReviewLink &link : links)
        array.append(link.encode());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// ProfilePayload

ProfilePayload ProfilePayload::empty()
{
    return ProfilePayload{};
}

DecodeResult<ProfilePayload> ProfilePayload::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    // The values are matched to the fields by position. Five neighbours share one type, so
    // swapping two lines would still compile and put texts in the wrong fields.
    return in.finish(ProfilePayload{
        in.optionalText("displayName"),
        in.optionalText("instagram"),
        in.optionalText("website"),
        in.optionalText("tipLink"),
        in.optionalText("tipHandle"),
        in.boolean("tipPrompt"),
        in.records<ReviewLink>("reviewLinks"),
    });
}

// SessionSummary

std::optional<QDateTime> SessionSummary::createdDate() const
{
    return parseRfc3339(createdAt);
}

std::optional<QDateTime> SessionSummary::expiresDate() const
{
    return parseRfc3339(expiresAt);
}

bool SessionSummary::isLive() const
{
    return isLive(QDateTime::currentDateTimeUtc());
}

bool SessionSummary::isLive(const QDateTime &now) const
{
    // Read for every event of a long list more than once per refresh: compared as
    // numbers, with no QDateTime built per event.
    const std::optional<qint64> expires = parseRfc3339MSecs(expiresAt);
    if (!expires)
        return false;
    // With an expiry of 1000 ms, an event is live at 999 and no longer at 1000.
    if (now.isValid())
        return *expires > now.toMSecsSinceEpoch();
    // An invalid now has no usable millisecond count, so the comparison is left to QDateTime's own
    // ordering.
    return QDateTime::fromMSecsSinceEpoch(*expires, Qt::UTC) > now;
}

QString SessionSummary::statusLabel() const
{
    // The clock is read once here and passed on, so the whole label rests on one moment.
    return statusLabel(QDateTime::currentDateTimeUtc());
}

QString SessionSummary::statusLabel(const QDateTime &now) const
{
    // The expiry outranks the mode: an event that ran out while paused is "Finished", not
    // "Paused".
    if (!isLive(now))
        return QStringLiteral("Finished");
    switch (mode) {
    case SessionMode::dancing:
        return QStringLiteral("Dance floor");
    case SessionMode::paused:
        return QStringLiteral("Paused");
    case SessionMode::dinner:
        return QStringLiteral("Dinner");
    }
    Q_UNREACHABLE();
}

DecodeResult<SessionSummary> SessionSummary::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    // Only the name and the code pass through GuestText; id, token and times stay as received. As
    // above, the order must follow the struct's fields.
    return in.finish(SessionSummary{
        in.text("id"),
        GuestText::name(in.text("eventName")),
        GuestText::code(in.text("code")),
        in.text("consoleToken"),
        in.enumeration("mode", &sessionModeFromWire),
        in.enumeration("qrMode", &qrModeFromWire),
        in.text("createdAt"),
        in.text("expiresAt"),
    });
}

// Sign-in replies

DecodeResult<RequestCodeResult> RequestCodeResult::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    return in.finish(RequestCodeResult{
        in.boolean("sent"),
        in.optionalText("devCode"),
        in.optionalText("devDeepLink"),
    });
}

DecodeResult<VerifyCodeResult> VerifyCodeResult::decode(const QJsonValue &value)
{
    JsonObjectReader in(value);
    return in.finish(VerifyCodeResult{in.boolean("ok"), in.boolean("needsName")});
}

// Hashing covers the same fields as equality.

size_t qHash(const ReviewLink &link, size_t seed)
{
    return qHashMulti(seed, link.id, link.label, link.url);
}

size_t qHash(const ProfilePayload &profile, size_t seed)
{
    // Goes through pointers to avoid copying the texts. Each result seeds the next, so the five
    // end in one seed for the remaining fields.
    for (const auto *text :
         {&profile.displayName, &profile.instagram, &profile.website, &profile.tipLink, &profile.tipHandle})
        seed = hashOptional(*text, seed);
    return qHashMulti(seed, profile.tipPrompt, profile.reviewLinks);
}

size_t qHash(const SessionSummary &summary, size_t seed)
{
    // The two modes are hashed as their numbers. A field added to the struct joins its defaulted
    // equality by itself but has to be added here by hand.
    return qHashMulti(seed, summary.id, summary.eventName, summary.code, summary.consoleToken, int(summary.mode),
                      int(summary.qrMode), summary.createdAt, summary.expiresAt);
}

size_t qHash(const RequestCodeResult &result, size_t seed)
{
    // Works from the inside out: sent is hashed first, its result seeds devCode, and that one
    // seeds devDeepLink.
    return hashOptional(result.devDeepLink, hashOptional(result.devCode, qHash(result.sent, seed)));
}

size_t qHash(const VerifyCodeResult &result, size_t seed)
{
    return qHashMulti(seed, result.ok, result.needsName);
}

size_t qHash(const CreateSessionResult &result, size_t seed)
{
    return qHashMulti(seed, result.consoleToken, result.code, result.eventName, int(result.qrMode));
}

#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include "Models/ConsoleModels.h"

// The records the service sends outside a live event: the two sign-in replies,
// the DJ's public profile and the DJ's events. Plain values decoded by the
// strict rules of JsonDecoder.h and compared field by field.

// Where an event's guest code is placed.
enum class QrMode {
    perTable, // one card per table, each with its own table number
    single,   // one code for the whole event, at the DJ booth
};

QString toWireValue(QrMode mode);
std::optional<QrMode> qrModeFromWire(QStringView text);

// One review link of the profile. Only label and url travel; `id` tells the
// rows of the links editor apart while a profile is held, so every decoded or
// newly made link gets a fresh random id and equality includes it.
struct ReviewLink {
    QUuid id;
    QString label;
    QString url;

    // A new link with a fresh identity.
    static ReviewLink create(QString label, QString url);

    static DecodeResult<ReviewLink> decode(const QJsonValue &value);
    // Exactly the keys "label" and "url".
    QJsonObject encode() const;
    // The compact JSON array of the links' encodings, as the profile form sends it.
    static QByteArray encodeList(const QList<ReviewLink> &links);

    bool operator==(const ReviewLink &) const = default;
};

// The DJ's public profile. Read from the service as JSON, never written as JSON.
struct ProfilePayload {
    std::optional<QString> displayName;
    std::optional<QString> instagram;
    std::optional<QString> website;
    std::optional<QString> tipLink;
    std::optional<QString> tipHandle;
    bool tipPrompt = false;
    QList<ReviewLink> reviewLinks;

    // Every text absent, no tip prompt, no review links.
    static ProfilePayload empty();

    static DecodeResult<ProfilePayload> decode(const QJsonValue &value);

    bool operator==(const ProfilePayload &) const = default;
};

// One event of the DJ as the event list holds it. Its identity is `id`; its
// name and its code are cleaned and bounded as guest text is.
struct SessionSummary {
    QString id;
    QString eventName;
    QString code;
    QString consoleToken;
    SessionMode mode = SessionMode::dancing;
    QrMode qrMode = QrMode::perTable;
    QString createdAt; // RFC 3339 text as received
    QString expiresAt; // RFC 3339 text as received

    // The times as dates; none when the text is not an RFC 3339 date-time.
    std::optional<QDateTime> createdDate() const;
    std::optional<QDateTime> expiresDate() const;

    // Live while the expiry lies strictly after now; an unreadable expiry is
    // never live. The no-argument forms read the clock on every call.
    bool isLive() const;
    bool isLive(const QDateTime &now) const;

    // "Finished" unless live; live events are labelled by their room mode.
    QString statusLabel() const;
    QString statusLabel(const QDateTime &now) const;

    static DecodeResult<SessionSummary> decode(const QJsonValue &value);

    bool operator==(const SessionSummary &) const = default;
};

// The reply to a request for a sign-in code. A reply without `sent` is no
// result: it is the service's error reply.
struct RequestCodeResult {
    bool sent = false;
    std::optional<QString> devCode;
    std::optional<QString> devDeepLink;

    static DecodeResult<RequestCodeResult> decode(const QJsonValue &value);

    bool operator==(const RequestCodeResult &) const = default;
};

// The reply to the verification of a code.
struct VerifyCodeResult {
    bool ok = false;
    bool needsName = false;

    static DecodeResult<VerifyCodeResult> decode(const QJsonValue &value);

    bool operator==(const VerifyCodeResult &) const = default;
};

// The outcome of creating an event, put together by the account client from
// the reply and what it sent; never coded as a whole.
struct CreateSessionResult {
    QString consoleToken;
    QString code;
    QString eventName;
    QrMode qrMode = QrMode::perTable;

    bool operator==(const CreateSessionResult &) const = default;
};

size_t qHash(const ReviewLink &link, size_t seed = 0);
size_t qHash(const ProfilePayload &profile, size_t seed = 0);
size_t qHash(const SessionSummary &summary, size_t seed = 0);
size_t qHash(const RequestCodeResult &result, size_t seed = 0);
size_t qHash(const VerifyCodeResult &result, size_t seed = 0);
size_t qHash(const CreateSessionResult &result, size_t seed = 0);

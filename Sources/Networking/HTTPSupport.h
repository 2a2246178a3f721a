#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "Models/JsonDecoder.h"
#include "Networking/ServiceResult.h"

// Form fields of a post; the service reads them by name, so order carries no meaning.
using FormFields = QList<std::pair<QString, QString>>;

// The request shapes every call of the web service uses. Stateless: each call is
// one exchange through NetworkSession, run on the session's thread and handed
// back whole; the reply is aborted if the call's coroutine is destroyed. Called
// from the GUI thread only.
// Every exchange is bounded: its time-out covers the whole exchange, its body
// stops at kMaxReplyBytes (a body read as it arrives, at its BodyStream's
// limit), redirects are not followed and a post is never resent.
// Qt reads the body only a little ahead of us, over HTTP/1.1, so however fast
// the server sends, memory stays near the limit and goes with the reply.
namespace HTTPSupport {

inline constexpr int kDefaultTimeoutSeconds = 60;
// A reply body past this size is abandoned as a failure.
inline constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;
// The request attribute holding the whole exchange's time-out in milliseconds.
inline constexpr QNetworkRequest::Attribute kTimeoutAttribute = QNetworkRequest::User;
// Set (true) on a request that carries no account: it is sent without waiting
// for the stored cookies, which a keyring may take seconds to hand over.
inline constexpr QNetworkRequest::Attribute kWithoutStoredCookiesAttribute =
    QNetworkRequest::Attribute(QNetworkRequest::User + 1);

// Posts `body` as JSON and returns the reply body whatever the HTTP status.
// The sign-in calls, which carry no account: sent without waiting for the
// stored cookies.
QCoro::Task<ServiceBodyResult> postJSONRaw(QString path, QUrl baseURL, QJsonObject body,
                                           std::optional<int> timeoutSeconds = std::nullopt);

// Whether the cookies a reply sets reach the jar.
enum class ReplyCookies { kept, ignored };

// Posts a form with the client header; the reply must have a 2xx status.
QCoro::Task<ServiceBodyResult> postForm(QString path, QUrl baseURL, FormFields form,
                                        ReplyCookies replyCookies = ReplyCookies::kept);

// A reply body in the pieces it arrived in. A long reply arrives in pieces of up
// to a megabyte; copying them into one array is left to whoever reads the body,
// so a body decoded on a pool thread is joined there too.
using BodyPieces = QList<QByteArray>;
QByteArray joined(const BodyPieces &pieces);
qsizetype totalSize(const BodyPieces &pieces);

// What a stream's reader says of the body once it has taken a piece.
enum class PieceVerdict { more, malformed, tooLarge };

// A 2xx body read as it arrives instead of gathered: `take` is given each piece
// in order, on the session's thread, and keeps what it needs of it, so the body
// may pass kMaxReplyBytes, up to `maxBytes`, while what is kept is bounded by
// the reader. Any other verdict than `more` ends the exchange.
struct BodyStream {
    qint64 maxBytes = kMaxReplyBytes;
    std::function<PieceVerdict(QByteArrayView)> take;
};

// One exchange as it ended, for a caller that reads the reply itself.
struct Sent {
    std::optional<int> status; // the HTTP status, when one arrived
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    BodyPieces body;
    bool timedOut = false;    // the whole exchange passed its time-out
    bool tooLarge = false;    // the body passed `maxBytes`, or its stream's reader kept too much
    bool malformed = false;   // its stream's reader could not read the body
    QByteArray sessionCookie; // the service's session cookie the request carried; empty: none
};

// Sends `request` (a "GET" or, with `body`, a "POST") through the session,
// bounded by the time-out in kTimeoutAttribute and by `maxBytes` of body.
QCoro::Task<Sent> send(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 maxBytes);

// Reads a 2xx reply's body where it arrived, off the GUI thread: on the
// network side when short, on a pool thread when long. It may empty the body.
using BodyReader = std::function<void(BodyPieces &)>;

// GETs `path`; the reply must have a 2xx status. The body comes as it arrived,
// after `read` when given. With a `stream`, a 2xx body goes to its reader
// instead, and `read` is given nothing.
QCoro::Task<ServiceResult<BodyPieces>> getPieces(QString path, QUrl baseURL, bool nativeHeader, BodyReader read = {},
                                                 BodyStream stream = {});

template <typename T>
struct Decoded {
    std::optional<T> value;
    QString detail;
};

// Reading a reply is pure work on its bytes, done off the GUI thread so the
// window keeps answering.
template <typename T>
Decoded<T> decodeBody(const QByteArray &body)
{
    DecodeResult<T> result = decodeJSON<T>(body);
    Decoded<T> decoded;
    if (result)
        decoded.value = std::move(result).value();
    else
        decoded.detail = result.error();
    return decoded;
}

// A body up to this size is read on the network side; a longer one on a pool thread.
inline constexpr qsizetype kDecodeInPlaceBytes = 8 * 1024;

// GETs `path` and reads the body with `decode` (a callable taking the body and
// giving a Decoded<T>) off the GUI thread. Whatever the caller can work out from
// the value alone belongs in `decode` too: it then costs the GUI thread nothing.
// `decode` must only read what it is given and what it owns.
template <typename T, typename Decode>
QCoro::Task<ServiceResult<T>> getDecoded(QString path, QUrl baseURL, bool nativeHeader, Decode decode)
{
    // Written where the body is read, before the reply is handed back.
    auto decoded = std::make_shared<Decoded<T>>();
    BodyReader read = [decoded, decode = std::move(decode)](BodyPieces &pieces) {
        *decoded = decode(joined(pieces));
        pieces.clear();
    };
    ServiceResult<BodyPieces> body =
        co_await getPieces(std::move(path), std::move(baseURL), nativeHeader, std::move(read));
    if (!body)
        co_return body.error();
    if (!decoded->value)
        co_return CratewiseError::decoding(decoded->detail);
    co_return std::move(*decoded->value);
}

// GETs `path` with its 2xx body read by `stream` as it arrives; `decode` (a
// callable giving a Decoded<T>) then gives the value from what the stream kept,
// off the GUI thread, also when the stream found the body malformed.
template <typename T, typename Decode>
QCoro::Task<ServiceResult<T>> getStreamed(QString path, QUrl baseURL, bool nativeHeader, BodyStream stream,
                                          Decode decode)
{
    auto decoded = std::make_shared<Decoded<T>>();
    BodyReader read = [decoded, decode = std::move(decode)](BodyPieces &) { *decoded = decode(); };
    ServiceResult<BodyPieces> body =
        co_await getPieces(std::move(path), std::move(baseURL), nativeHeader, std::move(read), std::move(stream));
    if (!body)
        co_return body.error();
    if (!decoded->value)
        co_return CratewiseError::decoding(decoded->detail);
    co_return std::move(*decoded->value);
}

template <typename T>
QCoro::Task<ServiceResult<T>> getJSON(QString path, QUrl baseURL, bool nativeHeader)
{
    return getDecoded<T>(std::move(path), std::move(baseURL), nativeHeader, &decodeBody<T>);
}

QByteArray formEncode(const FormFields &form);

// The failure for an HTTP status, or none for 2xx. A call that needs the DJ's
// session is answered 401 only when the service no longer knows that session.
std::optional<CratewiseError> checkStatus(int httpStatus);

// Replaces every call's time-out (tests); nullopt restores the real ones.
void setTimeoutOverride(std::optional<std::chrono::milliseconds> timeout);

// `text` as one percent-encoded path segment: "/", "?", "#" and "%" can't
// escape it. Text that needs no encoding comes back unchanged.
QString pathSegment(const QString &text);

} // namespace HTTPSupport

#include "Networking/HTTPSupport.h"

#include <memory>

#include <QCoreApplication>
#include <QIODevice>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include "Foundation/Suspension.h"
#include "Networking/JobQueue.h"
#include "Networking/NetworkSession.h"
#include "Networking/SessionEndMonitor.h"
#include "Foundation/WorkerPools.h"

namespace HTTPSupport {
namespace {

QString timedOutText()
{
    return QCoreApplication::translate("HTTPSupport", "The request timed out.");
}
QString tooLargeText()
{
    return QCoreApplication::translate("HTTPSupport", "The server's reply was too large.");
}
QString lostReplyText()
{
    return QCoreApplication::translate("HTTPSupport", "The connection closed before the server's reply was complete.");
}

// How much of a body Qt's HTTP thread may hand over ahead of our reads. Past it
// that thread stops reading the socket until we take what it handed over, so a
// sender faster than our reader is held back by TCP instead of filling memory.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

constexpr char kClientHeader[] = "x-cratewise-client";
constexpr char kClientHeaderValue[] = "fetch";

std::optional<QUrl> resolve(const QString &path, const QUrl &baseURL)
{
    const QUrl reference(path, QUrl::StrictMode);
    if (!reference.isValid() || !baseURL.isValid())
        return std::nullopt;
    QUrl url = baseURL.resolved(reference);
    // A dot segment inserted with a token must not move the call to another path.
    if (url.path(QUrl::FullyEncoded) != reference.path(QUrl::FullyEncoded))
        return std::nullopt;
    // Only the service's own schemes: a stored base URL must never turn a call
    // into a file read.
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

std::optional<std::chrono::milliseconds> &timeoutOverride()
{
    static std::optional<std::chrono::milliseconds> value;
    return value;
}

std::chrono::milliseconds timeoutFor(int seconds)
{
    return timeoutOverride().value_or(std::chrono::seconds(seconds));
}

QNetworkRequest makeRequest(const QUrl &url, int timeoutSeconds)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    // No redirect is followed: the session cookie and a posted body must never
    // travel to another origin, and a service call has no reason to move.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Not Qt's transfer time-out: it restarts with every byte, so the exchange's
    // own deadline always ends first, and it re-arms its timer by a queued call
    // on every piece of every reply.
    request.setAttribute(kTimeoutAttribute, qint64(timeoutFor(timeoutSeconds).count()));
    return request;
}

// A request body that can be read once only. Qt's HTTP client quietly sends a
// request again when its connection closes before the reply; for a post the
// service may already have acted on, so rewinding is refused and the reply
// fails instead.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool reset() override { return !m_started && QIODevice::reset(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 offset = pos();
        const qint64 count = qMin(maxSize, qint64(m_data.size()) - offset);
        if (count <= 0)
            return m_data.isEmpty() ? 0 : -1;
        m_started = true;
        memcpy(data, m_data.constData() + offset, size_t(count));
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    bool m_started = false;
};

struct Exchange {
    std::optional<int> status;
    BodyPieces body;
    QByteArray sessionCookie;
};

// What the transfer gathered, shared with the reply's handlers on the session's thread.
struct Transfer {
    BodyPieces body;
    qsizetype size = 0;
    qint64 maxBytes = kMaxReplyBytes;
    BodyStream stream;
    // Whether the body goes to the stream's reader: known once the status is.
    std::optional<bool> streaming;
    bool timedOut = false;
    bool tooLarge = false;
    bool malformed = false;
};

// Errors Qt derives from an HTTP status alone: the status says what happened.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// Only a 2xx body goes to a stream's reader: any other is the service's answer
// to the call, judged by its status, and gathered within the usual limit.
bool streams(QNetworkReply *reply, Transfer &transfer)
{
    if (!transfer.streaming) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        transfer.streaming = transfer.stream.take && status.toInt() >= 200 && status.toInt() <= 299;
    }
    return *transfer.streaming;
}

qint64 limitOf(QNetworkReply *reply, Transfer &transfer)
{
    return streams(reply, transfer) ? transfer.stream.maxBytes : transfer.maxBytes;
}

// Takes what the reply holds now; false once the body can't be taken: past
// the limit (tooLarge), or refused by its stream's reader (which says why).
// Only what has arrived is read: read(n) sets aside n bytes up front, and
// setting aside the whole limit on every piece made a long reply crawl.
bool takeAvailable(QNetworkReply *reply, Transfer &transfer)
{
    const qint64 available = reply->bytesAvailable();
    if (available <= 0)
        return true;
    if (available > limitOf(reply, transfer) - transfer.size) {
        transfer.tooLarge = true;
        return false;
    }
    const QByteArray piece = reply->read(available);
    transfer.size += piece.size();
    if (!streams(reply, transfer)) {
        transfer.body.append(piece);
        return true;
    }
    switch (transfer.stream.take(piece)) {
    case PieceVerdict::more:
        return true;
    case PieceVerdict::malformed:
        transfer.malformed = true;
        return false;
    case PieceVerdict::tooLarge:
        transfer.tooLarge = true;
        return false;
    }
    Q_UNREACHABLE();
}

void watch(QNetworkReply *reply, const std::shared_ptr<Transfer> &transfer, std::chrono::milliseconds timeout)
{
    // Qt's transfer time-out restarts with every byte; this one bounds the whole exchange.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, transfer] {
        transfer->timedOut = true;
        reply->abort();
    });
    deadline->start(timeout);

    // Nobody reads a body past the limit, or one its reader refused: it goes
    // now, not with the reply.
    const auto refuse = [reply, transfer] {
        transfer->body.clear();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, transfer, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limitOf(reply, *transfer)) {
            transfer->tooLarge = true;
            refuse();
        }
    });
    // The body is taken as it arrives, so Qt's own buffer never grows past a read.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, refuse] {
        if (transfer->tooLarge || transfer->timedOut || transfer->malformed)
            return;
        if (!takeAvailable(reply, *transfer))
            refuse();
    });
}

// One exchange between the awaiting coroutine (GUI thread) and the session's thread.
struct Flight {
    // GUI thread only; let go when the awaiting coroutine goes first.
    WaitingCoroutine waiting;
    // Session thread only.
    QPointer<QNetworkReply> reply;
    bool cancelled = false;
    bool ended = false;
    // Set before the flight starts; runs where the body is read.
    BodyReader read;
    // Written off the GUI thread before the hand-back.
    Sent result;
};

// Hand-backs wait in one queue for the GUI thread: work that ends close
// together wakes it once.
void handBack(std::shared_ptr<Flight> flight)
{
    static JobQueue guiThread;
    // None while the application shuts down: nothing is resumed then.
    QCoreApplication *const app = QCoreApplication::instance();
    if (!app)
        return;
    // A resumed coroutine may end another waiting one: that one has let go then.
    guiThread.push(app, [flight = std::move(flight)] { flight->waiting.resume(); });
}

bool isReadable(const Sent &reply)
{
    // A body its stream's reader refused is read for the reader's reason.
    if (reply.malformed)
        return true;
    return !reply.tooLarge && !reply.timedOut && reply.error == QNetworkReply::NoError && reply.status
           && *reply.status >= 200 && *reply.status <= 299;
}

// On the session's thread: sends the request and hands the whole reply back.
void startFlight(NetworkSession *session, const std::shared_ptr<Flight> &flight, const QNetworkRequest &request,
                 const QByteArray &verb, QByteArray body, qint64 maxBytes, BodyStream stream)
{
    if (flight->cancelled)
        return;
    QNetworkRequest sent = request;
    // HTTP/2 reopens its flow-control window as frames are parsed, however far
    // behind our reads are: only HTTP/1.1 lets the read buffer below hold the
    // sender back.
    sent.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Read where and when the manager reads it for this request: a refusal is
    // judged against the session the call carried.
    flight->result.sessionCookie = SessionEndMonitor::sessionOf(session->cookieJar(), sent.url());
    QNetworkReply *reply = nullptr;
    if (verb == "GET") {
        reply = session->get(sent);
    } else {
        sent.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        auto *device = new OneShotBody(std::move(body));
        reply = session->post(sent, device);
        device->setParent(reply);
    }
    // Qt passes the size on to its HTTP thread only once it has handed that
    // thread the exchange: a GET before get() returns, a post from a call it
    // queues then. Ours is queued after that one, so it reaches the HTTP thread
    // right behind the start of the exchange, before any of the body.
    reply->setReadBufferSize(kReadBufferBytes);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReadBufferBytes); }, Qt::QueuedConnection);
    flight->reply = reply;
    auto transfer = std::make_shared<Transfer>();
    transfer->maxBytes = maxBytes;
    transfer->stream = std::move(stream);
    watch(reply, transfer, std::chrono::milliseconds(request.attribute(kTimeoutAttribute).toLongLong()));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, flight, transfer] {
        flight->ended = true;
        Sent &out = flight->result;
        if (!transfer->tooLarge && !transfer->timedOut && !transfer->malformed)
            takeAvailable(reply, *transfer);
        out.timedOut = transfer->timedOut;
        out.tooLarge = transfer->tooLarge;
        out.malformed = transfer->malformed;
        out.error = reply->error();
        out.errorString = reply->errorString();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            out.status = status.toInt();
        out.body = std::move(transfer->body);
        // finished() may come from inside abort(): the reply goes later.
        reply->deleteLater();
        if (!flight->read || !isReadable(out)) {
            handBack(flight);
        } else if (transfer->size <= kDecodeInPlaceBytes) {
            flight->read(out.body);
            handBack(flight);
        } else {
            WorkerPools::decoding()->start([flight] {
                flight->read(flight->result.body);
                handBack(flight);
            });
        }
    });
    // A manager deleted with its replies ends them without finished().
    QObject::connect(reply, &QObject::destroyed, [flight] {
        if (std::exchange(flight->ended, true))
            return;
        flight->result.error = QNetworkReply::OperationCanceledError;
        flight->result.errorString = QCoreApplication::translate("HTTPSupport", "Operation canceled");
        handBack(flight);
    });
}

// Awaits one exchange run on the session's thread, resuming with one posted
// call. Destroyed before that (its coroutine went), it aborts the reply.
class Sending {
public:
    Sending(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 maxBytes, BodyReader read = {},
            BodyStream stream = {})
        : m_request(std::move(request))
        , m_verb(std::move(verb))
        , m_body(std::move(body))
        , m_maxBytes(maxBytes)
        , m_stream(std::move(stream))
    {
        m_flight->read = std::move(read);
    }
    ~Sending()
    {
        if (!m_session || m_resumed)
            return;
        m_flight->waiting.forget();
        // Not behind the held queue: a start still waiting there finds the flight cancelled.
        m_session->enqueueNow([flight = m_flight] {
            flight->cancelled = true;
            if (flight->reply)
                flight->reply->abort();
        });
    }
    Sending(Sending &&) noexcept = default;
    Sending &operator=(Sending &&) = delete;
    Q_DISABLE_COPY(Sending)

    // Awaited on the Sending itself, a temporary of the co_await: it stays until
    // the call resumes or its coroutine goes.
    Suspension<Sent> reply()
    {
        return Suspension<Sent>(
            {}, [this](WaitingCoroutine waiting) { start(std::move(waiting)); },
            [this] {
                m_resumed = true;
                return std::move(m_flight->result);
            });
    }

private:
    void start(WaitingCoroutine waiting)
    {
        m_flight->waiting = std::move(waiting);
        m_session = NetworkSession::shared();
        Q_EMIT m_session->requestStarted(m_request, m_verb);
        const bool now = m_request.attribute(kWithoutStoredCookiesAttribute).toBool();
        auto job = [session = m_session.data(), flight = m_flight, request = std::move(m_request),
                    verb = std::move(m_verb), body = std::move(m_body), maxBytes = m_maxBytes,
                    stream = std::move(m_stream)]() mutable {
            startFlight(session, flight, request, verb, std::move(body), maxBytes, std::move(stream));
        };
        if (now)
            m_session->enqueueNow(std::move(job));
        else
            m_session->enqueue(std::move(job));
    }

    QNetworkRequest m_request;
    QByteArray m_verb;
    QByteArray m_body;
    qint64 m_maxBytes;
    BodyStream m_stream;
    QPointer<NetworkSession> m_session;
    std::shared_ptr<Flight> m_flight = std::make_shared<Flight>();
    bool m_resumed = false;
};

// Sends one request and waits for its reply; transport failures become `network`.
QCoro::Task<ServiceResult<Exchange>> exchange(QNetworkRequest request, QByteArray verb, QByteArray body,
                                              BodyReader read = {}, BodyStream stream = {})
{
    const Sent reply = co_await Sending(std::move(request), std::move(verb), std::move(body), kMaxReplyBytes,
                                        std::move(read), std::move(stream))
                           .reply();

    if (reply.tooLarge)
        co_return CratewiseError::network(tooLargeText());
    // Ended by us once the body was known unreadable: the reader's reason is the failure.
    if (reply.malformed)
        co_return Exchange{reply.status, {}, reply.sessionCookie};
    if (reply.timedOut || reply.error == QNetworkReply::OperationCanceledError)
        co_return CratewiseError::network(timedOutText());
    // A redirect is not followed, so it is no answer to the call.
    if (reply.status && *reply.status >= 300 && *reply.status <= 399)
        co_return CratewiseError::server(*reply.status);
    // Qt names a refused resend oddly; both read as the connection lost mid-exchange.
    if (reply.error == QNetworkReply::ContentReSendError || reply.error == QNetworkReply::RemoteHostClosedError)
        co_return CratewiseError::network(lostReplyText());
    // Qt reports 4xx/5xx as reply errors too: those are answers. Any other error,
    // a connection closed mid-body among them, is a failure even after a status.
    if (reply.error != QNetworkReply::NoError && !(reply.status && isStatusError(reply.error)))
        co_return CratewiseError::network(reply.errorString);
    if (!reply.status)
        co_return CratewiseError::network(reply.errorString);
    co_return Exchange{reply.status, std::move(reply.body), reply.sessionCookie};
}

QCoro::Task<ServiceResult<BodyPieces>> checked(QNetworkRequest request, QByteArray verb, QByteArray body,
                                               BodyReader read = {}, BodyStream stream = {})
{
    const QUrl url = request.url();
    ServiceResult<Exchange> result =
        co_await exchange(std::move(request), std::move(verb), std::move(body), std::move(read), std::move(stream));
    if (!result)
        co_return result.error();
    if (std::optional<CratewiseError> failure = checkStatus(*result.value().status)) {
        // The one place that hears of it: whoever follows the session is told.
        if (failure->kind() == CratewiseError::Kind::SessionEnded)
            SessionEndMonitor::shared()->refused(url, result.value().sessionCookie);
        co_return *failure;
    }
    co_return std::move(result).value().body;
}

ServiceBodyResult joinedResult(const ServiceResult<BodyPieces> &result)
{
    if (!result)
        return result.error();
    return joined(result.value());
}

bool staysUnencoded(char32_t codePoint)
{
    if (codePoint < 0x80) {
        const char c = char(codePoint);
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
               || c == '_' || c == '*' || c == ' ';
    }
    return QChar::isLetterOrNumber(codePoint) || QChar::isMark(codePoint);
}

QByteArray encodeComponent(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    const QList<uint> codePoints = text.toUcs4();
    for (const uint codePoint : codePoints) {
        const char32_t character = codePoint;
        const QByteArray utf8 = QString::fromUcs4(&character, 1).toUtf8();
        if (codePoint == ' ') {
            out += '+';
        } else if (staysUnencoded(codePoint)) {
            out += utf8;
        } else {
            for (const char byte : utf8) {
                static constexpr char hex[] = "0123456789ABCDEF";
                const auto value = static_cast<unsigned char>(byte);
                out += '%';
                out += hex[value >> 4];
                out += hex[value & 0xF];
            }
        }
    }
    return out;
}

} // namespace

QCoro::Task<ServiceBodyResult> postJSONRaw(QString path, QUrl baseURL, QJsonObject body,
                                           std::optional<int> timeoutSeconds)
{
    const std::optional<QUrl> url = resolve(path, baseURL);
    if (!url)
        co_return CratewiseError::invalidURL();
    QNetworkRequest request = makeRequest(*url, timeoutSeconds.value_or(kDefaultTimeoutSeconds));
    request.setAttribute(kWithoutStoredCookiesAttribute, true);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    ServiceResult<Exchange> result =
        co_await exchange(std::move(request), QByteArray("POST"), QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!result)
        co_return result.error();
    co_return joined(result.value().body);
}

QCoro::Task<ServiceBodyResult> postForm(QString path, QUrl baseURL, FormFields form, ReplyCookies replyCookies)
{
    const std::optional<QUrl> url = resolve(path, baseURL);
    if (!url)
        co_return CratewiseError::invalidURL();
    QNetworkRequest request = makeRequest(*url, kDefaultTimeoutSeconds);
    if (replyCookies == ReplyCookies::ignored)
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    request.setRawHeader(kClientHeader, kClientHeaderValue);
    const ServiceResult<BodyPieces> result = co_await checked(std::move(request), QByteArray("POST"), formEncode(form));
    co_return joinedResult(result);
}

QCoro::Task<Sent> send(QNetworkRequest request, QByteArray verb, QByteArray body, qint64 maxBytes)
{
    co_return co_await Sending(std::move(request), std::move(verb), std::move(body), maxBytes).reply();
}

QCoro::Task<ServiceResult<BodyPieces>> getPieces(QString path, QUrl baseURL, bool nativeHeader, BodyReader read,
                                                 BodyStream stream)
{
    const std::optional<QUrl> url = resolve(path, baseURL);
    if (!url)
        co_return CratewiseError::invalidURL();
    QNetworkRequest request = makeRequest(*url, kDefaultTimeoutSeconds);
    if (nativeHeader)
        request.setRawHeader(kClientHeader, kClientHeaderValue);
    co_return co_await checked(std::move(request), QByteArray("GET"), QByteArray(), std::move(read), std::move(stream));
}

qsizetype totalSize(const BodyPieces &pieces)
{
    qsizetype size = 0;
    for (const QByteArray &piece : pieces)
        size += piece.size();
    return size;
}

QByteArray joined(const BodyPieces &pieces)
{
    if (pieces.size() == 1)
        return pieces.first();
    QByteArray body;
    body.reserve(totalSize(pieces));
    for (const QByteArray &piece : pieces)
        body += piece;
    return body;
}

QByteArray formEncode(const FormFields &form)
{
    QByteArray out;
    for (const auto &[key, value] : form) {
        if (!out.isEmpty())
            out += '&';
        out += encodeComponent(key);
        out += '=';
        out += encodeComponent(value);
    }
    return out;
}

std::optional<CratewiseError> checkStatus(int httpStatus)
{
    if (httpStatus == 404)
        return CratewiseError::notFound();
    if (httpStatus == 401)
        return CratewiseError::sessionEnded();
    if (httpStatus >= 200 && httpStatus <= 299)
        return std::nullopt;
    return CratewiseError::server(httpStatus);
}

void setTimeoutOverride(std::optional<std::chrono::milliseconds> timeout)
{
    timeoutOverride() = timeout;
}

QString pathSegment(const QString &text)
{
    // Sub-delimiters, ":" and "@" are allowed in a segment and stay as they are.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!$&'()*+,;=:@")));
}

} // namespace HTTPSupport

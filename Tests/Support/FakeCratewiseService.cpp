/*
 * Plays an HTTP service out of in-memory tables of accounts, sign-in codes, sessions and events.
 * handleRequest() records a request, takes the next scripted items queued for its path, and then
 * either acts out the script or lets route() pick a handler, whose Reply writeReply() turns into
 * bytes. The set-up and query methods work on the same tables, so a test and the HTTP side see one
 * state. Accounts are keyed by normalised address, sessions by cookie value and events by console
 * token. saveState() and restoreState() carry accounts, sessions and events from one run to the
 * next.
 */
#include "FakeCratewiseService.h"

#include <algorithm>
#include <cstdio>

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Sets the Expires date of the cookie and nothing else: the session table maps a cookie to an
// account without a date, so a session lasts here until it is removed.
constexpr auto kSessionLifetimeDays = 30;
// What the new-event sheet tells the DJ.
constexpr auto kEventLifetimeHours = 18;
constexpr auto kSignInCodeLength = 6;
constexpr auto kGuestCodeLength = 6;
constexpr auto kTopTrackCount = 5;
// The HTTP client resends a request at once, on a new connection of the same slot,
// when its connection closes before any reply; such a resend arrives well within this.
constexpr auto kResendWindowMs = 2000;
// Name of a dynamic property on the socket that counts the requests it has carried. It lives and
// dies with the connection, so a new connection starts from zero.
const char kRequestCountProperty[] = "cratewiseRequestCount";

// Gives the text that is recorded and that the routing code compares with. A value outside the
// list becomes UNKNOWN, which matches none of the methods the handlers accept.
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}

// A status outside the list, such as a 302 scripted with redirectNext(), goes out with the word
// "Status". HTTP clients act on the number, so the phrase is there to complete the status line.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Draws characters independently, so repeats are possible. bounded() excludes its upper limit,
// which keeps the index within 0 to size - 1; the alphabet must therefore hold at least one
// character.
QString randomText(int length, QStringView alphabet)
{
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text.append(alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size()))));
    return text;
}

// Two hex digits come out per byte: the 24 bytes of a session cookie give 48 characters, the 16 of
// a console token give 32. Hex needs no escaping in a path or a cookie.
QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (auto &byte : raw)
        byte = char(QRandomGenerator::global()->bounded(256));
    return raw.toHex();
}

// Converted to UTC first, so the text ends in Z whatever the time zone of the input. fromIsoTime()
// parses the same format, which lets saved times come back exact to the millisecond.
QString isoTime(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The C locale keeps day and month names English on a machine set to another language, as HTTP
// dates require. An example of the result is "Thu, 01 Jan 1970 00:00:00 GMT".
QByteArray httpDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'").toLatin1();
}

// Splits on the separators before decoding, so an escaped %26 or %3D inside a value is not taken
// for one. When a field is repeated the last one wins, because insert() replaces the earlier
// value.
QMap<QString, QString> parseForm(const QByteArray &body)
{
    QMap<QString, QString> fields;
    if (body.isEmpty())
        return fields;
    for (const auto &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        // The first '=' separates key from value and later ones stay in the value: "url=a=b" gives
        // "a=b" for url. A pair without '=' is a field that is present with an empty value.
        const auto eq = pair.indexOf('=');
        auto key = eq < 0 ? pair : pair.left(eq);
        auto value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Plus signs must become spaces before percent-decoding. In the other order an escaped
        // plus would be lost: "1%2B1" has to end as "1+1", while "x+y" ends as "x y".
        key.replace('+', ' ');
        value.replace('+', ' ');
        fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

bool isValidEmail(const QString &email)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)"));
    return pattern.match(email).hasMatch();
}

// Table names that are not whole numbers are passed over: "3", "VIP" and "12" give 12. With no
// numbered table the result is 0, which makes summaryOf() list no silent tables.
qint64 highestNumberedTable(const QStringList &tables)
{
    qint64 highest = 0;
    for (const auto &table : tables) {
        bool ok = false;
        const auto number = table.toLongLong(&ok);
        if (ok)
            highest = std::max(highest, number);
    }
    return highest;
}

bool isForm(const FakeCratewiseService::RecordedRequest &request)
{
    // A prefix test, so a parameter such as "; charset=utf-8" may follow the type. A request
    // without the header gives an empty value and fails.
    return request.header("content-type").startsWith("application/x-www-form-urlencoded");
}

} // namespace

// RecordedRequest

QByteArray FakeCratewiseService::RecordedRequest::header(const QByteArray &name) const
{
    // Header names are compared without regard to case, as HTTP has them. The first match wins,
    // and a missing header looks like an empty one; hasHeader() tells the two apart.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool FakeCratewiseService::RecordedRequest::hasHeader(const QByteArray &name) const
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QMap<QString, QString> FakeCratewiseService::RecordedRequest::formFields() const
{
    // Parsed afresh from the body on each call and without a look at the content type. A handler
    // that needs several fields takes the map once and reads from that.
    return parseForm(body);
}

QString FakeCratewiseService::RecordedRequest::formField(const QString &name) const
{
    // An absent field and an empty one both give an empty string. Where the difference matters, as
    // with a cleared guest count, contains() on the map or hasFormField() decides.
    return formFields().value(name);
}

bool FakeCratewiseService::RecordedRequest::hasFormField(const QString &name) const
{
    return formFields().contains(name);
}

QByteArray FakeCratewiseService::RecordedRequest::cookie(const QByteArray &name) const
{
    // Goes on to later Cookie headers when one lacks the name. Cookie names are compared with
    // case, unlike the header name, and the value keeps any further '=': in "a=1; b=x=y" the
    // cookie b is "x=y".
    for (const auto &[key, value] : headers) {
        if (key.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const auto &part : value.split(';')) {
            const auto item = part.trimmed();
            const auto eq = item.indexOf('=');
            // The test for eq above zero skips items with no '=' and items with an empty name.
            if (eq > 0 && item.left(eq) == name)
                return item.mid(eq + 1);
        }
    }
    return {};
}

// Set-up and recording

FakeCratewiseService::FakeCratewiseService(QObject *parent)
    : QAbstractHttpServer(parent)
{}

FakeCratewiseService::~FakeCratewiseService() = default;

bool FakeCratewiseService::start(quint16 port)
{
    // listen() returns the port it got, or 0 on failure, so m_port doubles as the success flag.
    // Passing port 0 asks the system for a free one, which port() and baseUrl() then report.
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

quint16 FakeCratewiseService::port() const
{
    return m_port;
}

QUrl FakeCratewiseService::baseUrl() const
{
    // Uses the numeric IPv4 loopback address that start() listens on, so no name look-up can lead
    // to another interface. The port is meaningful once start() has returned true.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    return url;
}

QList<FakeCratewiseService::RecordedRequest> FakeCratewiseService::requests() const
{
    return m_requests;
}

QList<FakeCratewiseService::RecordedRequest> FakeCratewiseService::requestsTo(const QByteArray &path) const
{
    QList<RecordedRequest> matching;
    for (const auto &request : m_requests) {
        // The path is matched whole and in its encoded form, with the query kept apart:
        // "/api/sessions" also finds requests that carried "?x=1", but not a longer path.
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

FakeCratewiseService::RecordedRequest FakeCratewiseService::lastRequest() const
{
    // With nothing recorded it returns an empty request instead of reading past the end of the
    // list.
    return m_requests.isEmpty() ? RecordedRequest{} : m_requests.constLast();
}

void FakeCratewiseService::clearRequests()
{
    m_requests.clear();
}

// Scenarios

void FakeCratewiseService::replyNext(const QByteArray &path, int status, const QByteArray &body,
                                     const QByteArray &contentType)
{
    // No kind is set here, so this relies on the default kind being Reply, the case in
    // handleRequest() that sends entry.reply. The normal handler is not run, so tables stay as
    // they were.
    Override entry;
    entry.reply = Reply{status, contentType, {}, body};
    m_scenarios[path].overrides.append(entry);
}

void FakeCratewiseService::failNext(const QByteArray &path, int status)
{
    Override entry;
    // The body has the same shape as a handler's own errors:
    // {"ok":false,"error":"scripted_failure"}. The request is recorded but has no effect on the
    // tables.
    entry.reply = error(status, QStringLiteral("scripted_failure"));
    m_scenarios[path].overrides.append(entry);
}

void FakeCratewiseService::delayNext(const QByteArray &path, int ms)
{
    // Delays queue apart from overrides, and a request takes the front of both queues. delayNext()
    // followed by failNext() on one path therefore gives a single late failure, not two scripted
    // requests.
    m_scenarios[path].delays.append(ms);
}

void FakeCratewiseService::dropNext(const QByteArray &path)
{
    // The connection is cut before any handler runs, so the call leaves no trace in the tables.
    // closeAfterHandlingNext() is the counterpart in which the work is done and the answer lost.
    Override entry;
    entry.kind = Override::Kind::Drop;
    m_scenarios[path].overrides.append(entry);
}

void FakeCratewiseService::hugeBodyNext(const QByteArray &path, qint64 bytes)
{
    Override entry;
    entry.kind = Override::Kind::HugeBody;
    // The exact size of the body to send, prefix included; it is built when the request arrives,
    // not here.
    entry.bytes = bytes;
    m_scenarios[path].overrides.append(entry);
}

void FakeCratewiseService::redirectNext(const QByteArray &path, int status, const QUrl &location)
{
    Override entry;
    // The target is percent-encoded because a header value has to be plain ASCII. The status is
    // sent as given, so the caller picks which kind of redirect to try.
    entry.reply = Reply{status,
                        QByteArrayLiteral("text/plain"),
                        {{QByteArrayLiteral("Location"), location.toEncoded()}},
                        QByteArrayLiteral("moved")};
    m_scenarios[path].overrides.append(entry);
}

void FakeCratewiseService::closeAfterHandlingNext(const QByteArray &path)
{
    Override entry;
    // Lets a test reach the case where the service has acted but the client cannot know: route()
    // runs and changes the tables, then the socket is aborted without a byte of reply.
    entry.kind = Override::Kind::CloseAfterHandling;
    m_scenarios[path].overrides.append(entry);
}

void FakeCratewiseService::dripNext(const QByteArray &path, int intervalMs, qint64 bytes)
{
    Override entry;
    entry.kind = Override::Kind::Drip;
    // The promised Content-Length goes in bytes; the body itself arrives as one space per
    // interval. At 100 ms and 50 bytes the client would wait about five seconds for the full
    // length.
    entry.intervalMs = intervalMs;
    entry.bytes = bytes;
    m_scenarios[path].overrides.append(entry);
}

void FakeCratewiseService::shortBodyNext(const QByteArray &path, const QByteArray &body, qint64 promisedLength)
{
    Override entry;
    entry.kind = Override::Kind::ShortBody;
    // Two different lengths are stored: the real body in the reply and the promised one in bytes.
    // A 10-byte body with 100 promised leaves the client 90 bytes short when the connection
    // closes.
    entry.reply.body = body;
    entry.bytes = promisedLength;
    m_scenarios[path].overrides.append(entry);
}

void FakeCratewiseService::endlessBodyNext(const QByteArray &path)
{
    Override entry;
    entry.kind = Override::Kind::Endless;
    m_scenarios[path].overrides.append(entry);
}

void FakeCratewiseService::setCookieNext(const QByteArray &path, const QByteArray &setCookieHeader)
{
    // Holds the whole value of a Set-Cookie header, attributes included. It is added to a reply
    // that passes through writeReply(), whether scripted or routed.
    m_scenarios[path].cookies.append(setCookieHeader);
}

void FakeCratewiseService::clearScenarios()
{
    m_scenarios.clear();
    // Drops still waiting for a resend are forgotten too. Otherwise the first identical request of
    // the next scenario could be swallowed as if it were the transport repeating an old one.
    m_pendingDrops.clear();
}

void FakeCratewiseService::setReturnDevCode(bool on)
{
    // When on, the reply to request-code carries the code as devCode. codeFor() gives a test the
    // same code without this switch.
    m_returnDevCode = on;
}
void FakeCratewiseService::setPrintCodes(bool on)
{
    m_printCodes = on;
}
void FakeCratewiseService::setDevEndpointsEnabled(bool on)
{
    // While this is off, a call to /dev/requests falls through the routing like an unknown path
    // and gets 404.
    m_devEndpoints = on;
}
void FakeCratewiseService::setConsoleNeedsSignIn(bool on)
{
    // When on, console calls other than the summary need a session whose account owns the event.
    // When off, the console token in the path is enough.
    m_consoleNeedsSignIn = on;
}

// Request handling

bool FakeCratewiseService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    const auto url = request.url();
    // QUrl keeps escaped delimiters such as %2F as they are: the encoded path is the one sent.
    recorded.path = url.path(QUrl::FullyEncoded).toLatin1();
    // The query is kept in encoded form beside the path, so scripts and requestsTo() match by path
    // while the summary handler can still parse its parameters.
    recorded.query = url.query(QUrl::FullyEncoded).toLatin1();
    recorded.headers = request.headers();
    recorded.body = request.body();

    // A resend of a dropped request is the client's transport at work, not a new call.
    const auto count = socket->property(kRequestCountProperty).toInt() + 1;
    // The count is 1 for the first request on a connection. Both the resend check below and the
    // Drop case use it to tell a fresh connection from a reused one.
    socket->setProperty(kRequestCountProperty, count);
    // A resend is expected on a new connection, so later requests on a socket skip this check. A
    // swallowed one is aborted again, is not recorded and sends no signal, so the client's call
    // fails as the script intended.
    if (count == 1 && swallowResend(recorded)) {
        m_lastExchangeDropped = true;
        socket->abort();
        return true;
    }
    // Recorded before the script is applied, so delayed, dropped and failed requests appear in the
    // list as soon as they arrive.
    m_requests.append(recorded);

    std::optional<Override> override;
    int delay = 0;
    QByteArray cookie;
    // One item is taken from the front of each queue, so scripts are used up in the order they
    // were added. Requests to other paths leave them alone.
    if (auto it = m_scenarios.find(recorded.path); it != m_scenarios.end()) {
        auto &scenarios = it.value();
        if (!scenarios.overrides.isEmpty())
            override = scenarios.overrides.takeFirst();
        if (!scenarios.delays.isEmpty())
            delay = scenarios.delays.takeFirst();
        if (!scenarios.cookies.isEmpty())
            cookie = scenarios.cookies.takeFirst();
        // The entry goes once its three queues are empty. The reference into it dangles after the
        // erase, which is why the values were moved out to locals first.
        if (scenarios.isEmpty())
            m_scenarios.erase(it);
    }

    // Captures copies because a delayed reply runs after this method has returned, when the
    // request object can no longer be used. The socket comes as an argument so that the delayed
    // path can check it first.
    auto respond = [this, recorded, override, cookie, count](QTcpSocket *target) {
        // A client that asks for "Connection: close" has that honoured by writeReply(); otherwise
        // the connection stays open for its next request.
        const bool close = recorded.header("connection").compare("close", Qt::CaseInsensitive) == 0;
        Reply reply;
        if (override) {
            switch (override->kind) {
            case Override::Kind::Drop:
                // The client resends only while its connection slot has retries left: always
                // after a complete reply on it (a reused connection), never right after a
                // failure. A fresh connection's slot is judged by how the last exchange ended.
                // The app's posts are never resent, so only other methods are waited for.
                if (recorded.method != "POST" && (count > 1 || !m_lastExchangeDropped))
                    m_pendingDrops.append({recorded, QDateTime::currentDateTimeUtc().addMSecs(kResendWindowMs)});
                // Remembered for the next Drop on a fresh connection: after a failure the client
                // does not resend, so no pending entry may be added then. A stale entry would
                // swallow a genuine repeat of the call.
                m_lastExchangeDropped = true;
                target->abort();
                return;
            case Override::Kind::HugeBody:
                // The prefix makes the body invalid as JSON from its first byte. It is 11
                // characters long, so asking for 100 bytes builds 111 and cuts them to 100; a size
                // below 11 leaves part of the prefix.
                reply.body = "<<not json " + QByteArray(override->bytes, 'x');
                reply.body.truncate(override->bytes);
                break;
            case Override::Kind::Reply:
                reply = override->reply;
                break;
            case Override::Kind::CloseAfterHandling:
                // The returned reply is dropped on purpose, while the changes the handler made
                // stay in the tables.
                route(recorded);
                m_lastExchangeDropped = true;
                target->abort();
                return;
            case Override::Kind::Drip:
                // The header is written by hand, as writeReply() would announce the true body
                // size. From here drip() owns the rest of the exchange.
                target->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(override->bytes) + "\r\n\r\n");
                drip(target, override->intervalMs);
                return;
            case Override::Kind::ShortBody:
                // Also written by hand, so that the announced length can differ from the length of
                // the body that follows.
                target->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(override->bytes) + "\r\n\r\n" + override->reply.body);
                // disconnectFromHost() first sends what is still buffered, so the client receives
                // the short body and then an early end. abort() would throw the buffered bytes
                // away.
                target->disconnectFromHost();
                return;
            case Override::Kind::Endless:
                // With no Content-Length and no chunking, HTTP lets the body run until the
                // connection closes. That is what allows pourEndlessly() to go on without framing.
                target->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
                pourEndlessly(target);
                return;
            }
        } else {
            reply = route(recorded);
        }
        // Appended after any Set-Cookie the handler produced itself, so both headers are sent and
        // the scripted one comes last.
        if (!cookie.isEmpty())
            reply.headers.append({QByteArrayLiteral("Set-Cookie"), cookie});
        writeReply(target, reply, close);
        // Reached only after an ordinary reply was written. A later Drop on a fresh connection
        // will then expect the client to resend.
        m_lastExchangeDropped = false;
    };

    if (delay > 0) {
        // In the meantime the client may give up and the socket may be closed or deleted, so the
        // guard and the state are both checked. The script is used up all the same, and with this
        // as context the timer does nothing once the service is gone.
        QTimer::singleShot(delay, this, [respond, guard = QPointer<QTcpSocket>(socket)] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                respond(guard);
        });
    } else {
        respond(socket);
    }
    // Emitted after an immediate reply but before a delayed one. A listener can count on the
    // request being in the list, not on the handler having changed the tables yet.
    Q_EMIT requestReceived();
    return true;
}

void FakeCratewiseService::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    // handleRequest() returns true on both of its exits, so this fallback is not needed for its
    // requests; the base class requires the override.
    writeReply(socket, error(404, QStringLiteral("not_found")), false);
}

bool FakeCratewiseService::swallowResend(const RecordedRequest &request)
{
    const auto now = QDateTime::currentDateTimeUtc();
    // Expired entries go first, so a late repeat counts as a new call: with the window of 2000 ms,
    // the same request 1500 ms after the drop is swallowed and one after 2500 ms is handled.
    m_pendingDrops.removeIf([&](const PendingDrop &drop) { return drop.until < now; });
    for (qsizetype i = 0; i < m_pendingDrops.size(); ++i) {
        const auto &dropped = m_pendingDrops.at(i).request;
        // Method, path, query and body must agree. Headers are left out of the comparison, so a
        // difference there does not hide a resend.
        if (dropped.method == request.method && dropped.path == request.path && dropped.query == request.query
            && dropped.body == request.body) {
            // One entry absorbs one resend, so the next identical request gets through. The list
            // shifts on removal, but the loop is left at once.
            m_pendingDrops.removeAt(i);
            return true;
        }
    }
    return false;
}

void FakeCratewiseService::writeReply(QTcpSocket *socket, const Reply &reply, bool close) const
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    // Sent even for an empty body. On a connection that stays open, the length is how the client
    // knows where this reply ends and the next begins.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    // Names and values go out as given and in order, so one name can appear twice, as with two
    // Set-Cookie headers.
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (close)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    socket->write(reply.body);
    // Closes after the buffered head and body have been sent, not before.
    if (close)
        socket->disconnectFromHost();
}

void FakeCratewiseService::drip(QTcpSocket *socket, int intervalMs)
{
    // The timer is a child of the socket and so ends when the socket is deleted. The state check
    // covers the time between disconnection and deletion.
    auto *timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket] {
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->write(" ");
    });
    timer->start(intervalMs);
}

void FakeCratewiseService::pourEndlessly(QTcpSocket *socket)
{
    // Built once and shared by the connections that use it; being static, it is visible in the
    // lambda without a capture.
    static const QByteArray chunk(256 * 1024, ' ');
    const auto topUp = [socket] {
        // Refills while less than 512 KiB waits, so the buffer stays below 768 KiB: just under 512
        // plus one chunk of 256. Without the limit the loop would not return to the event loop
        // while the client was connected.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 2 * chunk.size())
            socket->write(chunk);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    // The first fill. Later ones follow bytesWritten, so the pace is set by how fast the client
    // reads.
    topUp();
}

// Compact form without line breaks. The overload for arrays differs in its root value, which the
// session list needs.
FakeCratewiseService::Reply FakeCratewiseService::json(int status, const QJsonObject &object)
{
    return Reply{
        status, QByteArrayLiteral("application/json"), {}, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

FakeCratewiseService::Reply FakeCratewiseService::json(int status, const QJsonArray &array)
{
    return Reply{
        status, QByteArrayLiteral("application/json"), {}, QJsonDocument(array).toJson(QJsonDocument::Compact)};
}

FakeCratewiseService::Reply FakeCratewiseService::error(int status, const QString &code)
{
    // The code is a fixed word for the client to act on, not a text to show. Its ok field is
    // false, the reverse of what ok() sends.
    return json(status, QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}});
}

FakeCratewiseService::Reply FakeCratewiseService::ok()
{
    return json(200, QJsonObject{{QStringLiteral("ok"), true}});
}

FakeCratewiseService::Reply FakeCratewiseService::route(const RecordedRequest &request)
{
    // "/api/dj/T/state" splits into five parts, the first of them empty. Because parts are
    // counted, a trailing slash adds an empty one and the path ends in 404.
    const auto segments = request.path.split('/');
    // A path starts with '/', so segments[0] is empty.
    if (segments.size() < 3 || !segments.at(0).isEmpty())
        return error(404, QStringLiteral("not_found"));

    // HTTP requires a 405 to name the accepted methods in an Allow header, so the caller passes
    // them as they should appear.
    auto methodNotAllowed = [](const QByteArray &allowed) {
        auto reply = error(405, QStringLiteral("method_not_allowed"));
        reply.headers.append({QByteArrayLiteral("Allow"), allowed});
        return reply;
    };
    // An empty optional means the content type is fine. Otherwise the value is the finished error,
    // which the caller returns as it is.
    auto needsForm = [&]() -> std::optional<Reply> {
        if (!isForm(request))
            return error(400, QStringLiteral("bad_input"));
        return std::nullopt;
    };

    // Needs no account and is matched before the test for "api". With the switch off the condition
    // fails, and that next test answers 404 because "dev" is not "api".
    if (segments.at(1) == "dev" && segments.size() == 3 && segments.at(2) == "requests" && m_devEndpoints) {
        if (request.method != "POST")
            return methodNotAllowed("POST");
        if (auto bad = needsForm())
            return *bad;
        return routeDev(request);
    }
    if (segments.at(1) != "api")
        return error(404, QStringLiteral("not_found"));

    if (segments.size() == 4 && segments.at(2) == "auth")
        return routeAuth(request, segments.at(3));

    // The checks run in a fixed order: method, then account, then content type, then fields. A
    // request with several mistakes gets the first answer of 405, 401 and 400.
    if (segments.size() == 3 && segments.at(2) == "welcome") {
        if (request.method != "POST")
            return methodNotAllowed("POST");
        const auto account = accountOf(request);
        if (!account)
            return error(401, QStringLiteral("unauthorized"));
        if (auto bad = needsForm())
            return *bad;
        const auto name = request.formField(QStringLiteral("displayName")).trimmed();
        if (name.isEmpty())
            return error(400, QStringLiteral("bad_input"));
        // accountOf() has made sure that this key exists, so the index operator does not create an
        // empty account here.
        m_accounts[*account].displayName = name;
        return ok();
    }

    if (segments.size() == 3 && (segments.at(2) == "profile" || segments.at(2) == "sessions")) {
        if (request.method != "GET" && request.method != "POST")
            return methodNotAllowed("GET, POST");
        const auto account = accountOf(request);
        if (!account)
            return error(401, QStringLiteral("unauthorized"));
        // A GET has no form to check, so the content type matters for a POST alone.
        if (request.method == "POST") {
            if (auto bad = needsForm())
                return *bad;
        }
        return segments.at(2) == "profile" ? profileCall(request, *account) : sessionsCall(request, *account);
    }

    // The token is taken as it stands in the encoded path. Generated tokens are hex, which has no
    // escaped form to decode.
    if (segments.size() == 5 && segments.at(2) == "dj" && !segments.at(3).isEmpty())
        return routeConsole(request, QString::fromLatin1(segments.at(3)), segments.at(4));

    return error(404, QStringLiteral("not_found"));
}

FakeCratewiseService::Reply FakeCratewiseService::routeAuth(const RecordedRequest &request, const QByteArray &action)
{
    // The action is checked before the method, so a GET to an unknown action is a 404 and not a
    // 405.
    if (action != "request-code" && action != "verify-code" && action != "logout")
        return error(404, QStringLiteral("not_found"));
    if (request.method != "POST") {
        auto reply = error(405, QStringLiteral("method_not_allowed"));
        reply.headers.append({QByteArrayLiteral("Allow"), QByteArrayLiteral("POST")});
        return reply;
    }
    // These two calls come before the account check, since their purpose is to obtain a session.
    // They read JSON, whereas logout expects a form.
    if (action == "request-code")
        return requestCode(request);
    if (action == "verify-code")
        return verifyCode(request);

    const auto account = accountOf(request);
    if (!account)
        return error(401, QStringLiteral("unauthorized"));
    if (!isForm(request))
        return error(400, QStringLiteral("bad_input"));
    // Removes the session of the cookie sent with this request. Other sessions of the same account
    // stay signed in.
    m_sessions.remove(request.cookie(kSessionCookieName));
    // An empty value with a date in the past makes the client delete its cookie. Path repeats the
    // one used at sign-in, because a cookie is replaced only when name, domain and path agree.
    auto reply = ok();
    reply.headers.append(
        {QByteArrayLiteral("Set-Cookie"),
         kSessionCookieName + "=; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT; HttpOnly; SameSite=Lax"});
    return reply;
}

FakeCratewiseService::Reply FakeCratewiseService::requestCode(const RecordedRequest &request)
{
    // A body that does not parse gives a null document, and reading email from it gives an
    // undefined value. The test below therefore covers broken JSON, a non-object and a wrong type
    // together.
    const auto document = QJsonDocument::fromJson(request.body);
    const auto email = document.object().value(QStringLiteral("email"));
    if (!document.isObject() || !email.isString())
        return error(400, QStringLiteral("bad_input"));
    const auto address = email.toString().trimmed();
    if (!isValidEmail(address))
        return error(400, QStringLiteral("bad_email"));

    const auto code = randomText(kSignInCodeLength, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // A new code replaces the earlier one, so the latest alone works. The key ignores case and
    // outer spaces, so the address may be typed differently when the code is verified.
    m_codes.insert(accountKey(address), code);
    if (m_printCodes) {
        std::printf("Sign-in code for %s: %s\n", address.toUtf8().constData(), code.toUtf8().constData());
        std::fflush(stdout);
    }
    QJsonObject reply{{QStringLiteral("ok"), true}, {QStringLiteral("sent"), true}};
    // Depends on the switch, so that a test can also see the reply without a code in it.
    if (m_returnDevCode)
        reply.insert(QStringLiteral("devCode"), code);
    return json(200, reply);
}

FakeCratewiseService::Reply FakeCratewiseService::verifyCode(const RecordedRequest &request)
{
    const auto document = QJsonDocument::fromJson(request.body);
    const auto object = document.object();
    const auto email = object.value(QStringLiteral("email"));
    const auto code = object.value(QStringLiteral("code"));
    if (!document.isObject() || !email.isString() || !code.isString())
        return error(400, QStringLiteral("bad_input"));

    const auto address = email.toString().trimmed();
    const auto key = accountKey(address);
    const auto expected = m_codes.value(key);
    // The empty check matters: an address with no pending code looks up as empty, and an empty
    // code in the request would otherwise match it. Letters are compared with case.
    if (expected.isEmpty() || expected != code.toString())
        return error(400, QStringLiteral("invalid"));
    // A code works once. A wrong guess returns before this line and leaves the code in place for
    // another try.
    m_codes.remove(key);

    // Guarded because addAccount() overwrites the display name; without the check a returning user
    // would lose it at each sign-in.
    if (!m_accounts.contains(key))
        addAccount(address);
    const auto cookieValue = signIn(address);
    // needsName is true while the account has no display name, as for one just created here by a
    // first sign-in. A post to /api/welcome with a name ends that.
    auto reply = json(200, QJsonObject{{QStringLiteral("ok"), true},
                                       {QStringLiteral("needsName"), m_accounts.value(key).displayName.isEmpty()}});
    const auto expires = QDateTime::currentDateTimeUtc().addDays(kSessionLifetimeDays);
    // The cookie value is the key in the session table, which accountOf() looks up on later
    // requests. The same Path is repeated when logout clears it.
    reply.headers.append({QByteArrayLiteral("Set-Cookie"), kSessionCookieName + '=' + cookieValue + "; Path=/; Expires="
                                                               + httpDate(expires) + "; HttpOnly; SameSite=Lax"});
    return reply;
}

FakeCratewiseService::Reply FakeCratewiseService::profileCall(const RecordedRequest &request, const QString &key)
{
    // A reference into the hash, so the assignments below change the stored account. It holds as
    // long as no account is added in between, and nothing here adds one.
    auto &account = m_accounts[key];
    if (request.method == "POST") {
        const auto form = request.formFields();
        // Starts from the stored links, so a post without the field leaves them unchanged.
        QJsonArray links = account.profile.reviewLinks;
        if (form.contains(QStringLiteral("reviewLinks"))) {
            // The field holds JSON text inside the form. It is checked in full before the first
            // assignment, so a rejected post changes nothing. An empty value is not an array and
            // is refused; "[]" is how the links are cleared.
            const auto document = QJsonDocument::fromJson(form.value(QStringLiteral("reviewLinks")).toUtf8());
            if (!document.isArray())
                return error(400, QStringLiteral("bad_input"));
            for (const auto &link : document.array()) {
                const auto object = link.toObject();
                if (!link.isObject() || !object.value(QStringLiteral("label")).isString()
                    || !object.value(QStringLiteral("url")).isString())
                    return error(400, QStringLiteral("bad_input"));
            }
            links = document.array();
        }
        // A partial update: an absent field keeps its value and a field sent empty clears it.
        // Testing the value for emptiness instead would make clearing impossible.
        auto assign = [&](const QString &field, QString &target) {
            if (form.contains(field))
                target = form.value(field);
        };
        assign(QStringLiteral("displayName"), account.displayName);
        assign(QStringLiteral("instagram"), account.profile.instagram);
        assign(QStringLiteral("website"), account.profile.website);
        assign(QStringLiteral("tipLink"), account.profile.tipLink);
        assign(QStringLiteral("tipHandle"), account.profile.tipHandle);
        if (form.contains(QStringLiteral("tipPrompt"))) {
            const auto value = form.value(QStringLiteral("tipPrompt"));
            // Three spellings mean true and other values mean false, so "0" or an empty field
            // turns the prompt off.
            account.profile.tipPrompt = value == u"1" || value == u"true" || value == u"on";
        }
        account.profile.reviewLinks = links;
        return ok();
    }

    QJsonObject profile;
    // Empty texts are left out of the answer instead of being sent as "". The prompt flag and the
    // link list below are put in whatever they hold.
    auto put = [&](const QString &field, const QString &value) {
        if (!value.isEmpty())
            profile.insert(field, value);
    };
    put(QStringLiteral("displayName"), account.displayName);
    put(QStringLiteral("instagram"), account.profile.instagram);
    put(QStringLiteral("website"), account.profile.website);
    put(QStringLiteral("tipLink"), account.profile.tipLink);
    put(QStringLiteral("tipHandle"), account.profile.tipHandle);
    profile.insert(QStringLiteral("tipPrompt"), account.profile.tipPrompt);
    profile.insert(QStringLiteral("reviewLinks"), account.profile.reviewLinks);
    return json(200, profile);
}

FakeCratewiseService::Reply FakeCratewiseService::sessionsCall(const RecordedRequest &request, const QString &key)
{
    if (request.method == "POST") {
        const auto name = request.formField(QStringLiteral("eventName")).trimmed();
        const auto qrMode = request.formField(QStringLiteral("qrMode"));
        // The name is tested after trimming, so one made of spaces is refused, as is a qrMode
        // other than the two listed.
        if (name.isEmpty() || (qrMode != u"per_table" && qrMode != u"single"))
            return error(400, QStringLiteral("bad_input"));
        // addEvent() turns the address back into the same account key. The event was stored a
        // moment ago, so the look-up that follows cannot be null.
        const auto token = addEvent(m_accounts.value(key).email, name, qrMode);
        const auto *created = event(token);
        return json(200, QJsonObject{{QStringLiteral("ok"), true},
                                     {QStringLiteral("id"), created->id},
                                     {QStringLiteral("consoleToken"), created->token},
                                     {QStringLiteral("code"), created->code}});
    }

    QJsonArray list;
    // Newest first, the order sortedEventTokens() gives. Ended and expired events are listed too;
    // expiresAt lets the client tell.
    for (const auto &token : eventTokensOf(m_accounts.value(key).email)) {
        const auto &e = m_events[token];
        list.append(QJsonObject{{QStringLiteral("id"), e.id},
                                {QStringLiteral("eventName"), e.name},
                                {QStringLiteral("code"), e.code},
                                {QStringLiteral("consoleToken"), e.token},
                                {QStringLiteral("mode"), e.mode},
                                {QStringLiteral("qrMode"), e.qrMode},
                                {QStringLiteral("createdAt"), isoTime(e.createdAt)},
                                {QStringLiteral("expiresAt"), isoTime(e.expiresAt)}});
    }
    return json(200, list);
}

FakeCratewiseService::Reply FakeCratewiseService::routeConsole(const RecordedRequest &request, const QString &token,
                                                               const QByteArray &action)
{
    static const QList<QByteArray> gets{"state", "summary"};
    static const QList<QByteArray> posts{"queue", "mode", "guests", "end"};
    if (!gets.contains(action) && !posts.contains(action))
        return error(404, QStringLiteral("not_found"));
    // An action belongs to exactly one of the two lists, so its method follows from that and also
    // fills the Allow header.
    const QByteArray allowed = gets.contains(action) ? "GET" : "POST";
    if (request.method != allowed) {
        auto reply = error(405, QStringLiteral("method_not_allowed"));
        reply.headers.append({QByteArrayLiteral("Allow"), allowed});
        return reply;
    }

    // The summary link works with the console token alone.
    std::optional<QString> account;
    // account stays empty for the summary and when sign-in is not required, and that in turn
    // switches off the owner comparison below.
    if (action != "summary" && m_consoleNeedsSignIn) {
        account = accountOf(request);
        if (!account)
            return error(401, QStringLiteral("unauthorized"));
    }
    auto *e = event(token);
    // An event of another account gets the same 404 as an unknown token, so the answer does not
    // reveal that the token exists.
    if (!e || (account && e->owner != *account))
        return error(404, QStringLiteral("not_found"));

    if (action == "state")
        return json(200, consolePayloadOf(token));
    if (action == "summary") {
        std::optional<qint64> tables;
        bool valid = false;
        const auto requested =
            QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("tables")).toLongLong(&valid);
        // "tables=12" sets the count to 12. A missing, non-numeric or non-positive value is not an
        // error: the optional stays empty and summaryOf() works out a count itself.
        if (valid && requested >= 1)
            tables = requested;
        return json(200, summaryOf(token, tables));
    }

    if (!isForm(request))
        return error(400, QStringLiteral("bad_input"));
    const auto form = request.formFields();
    if (action == "queue") {
        const auto act = form.value(QStringLiteral("action"));
        // The card is looked up first but judged second, so a wrong action gives bad_input even
        // when the track is unknown too.
        auto *card = track(*e, form.value(QStringLiteral("trackKey")));
        if (act != u"played" && act != u"approved" && act != u"skipped")
            return error(400, QStringLiteral("bad_input"));
        if (!card)
            return error(400, QStringLiteral("unknown_track"));
        // The played list is a log in order of play. A repeated "played" adds nothing, while
        // played, approved and played again adds the track twice.
        if (act == u"played" && card->state != u"played")
            e->played.append(card->trackKey);
        card->state = act;
        return ok();
    }
    if (action == "mode") {
        const auto mode = form.value(QStringLiteral("mode"));
        if (mode != u"dancing" && mode != u"paused")
            return error(400, QStringLiteral("bad_mode"));
        e->mode = mode;
        return ok();
    }
    if (action == "guests") {
        if (!form.contains(QStringLiteral("guestCount")))
            return error(400, QStringLiteral("bad_input"));
        const auto text = form.value(QStringLiteral("guestCount"));
        // Empty and missing differ: an empty field removes the count and a missing one is an
        // error. "0" is a count in its own right, not a removal.
        if (text.isEmpty()) {
            e->guestCount.reset();
            return ok();
        }
        bool valid = false;
        const auto count = text.toLongLong(&valid);
        if (!valid || count < 0)
            return error(400, QStringLiteral("bad_input"));
        e->guestCount = count;
        return ok();
    }
    // end
    e->ended = true;
    // The earlier time is kept, so ending an event that has already expired does not move its
    // expiry forward to now.
    e->expiresAt = std::min(e->expiresAt, QDateTime::currentDateTimeUtc());
    return ok();
}

FakeCratewiseService::Reply FakeCratewiseService::routeDev(const RecordedRequest &request)
{
    const auto form = request.formFields();
    auto token = form.value(QStringLiteral("token"));
    // The console token has precedence, and the short guest code is the fallback. If neither leads
    // to an event, addRequest() fails below and the answer is 404.
    if (token.isEmpty())
        token = tokenForGuestCode(form.value(QStringLiteral("code")));
    const auto trackKey = form.value(QStringLiteral("trackKey")).trimmed();
    const auto title = form.value(QStringLiteral("title")).trimmed();
    const auto artist = form.value(QStringLiteral("artist")).trimmed();
    if (trackKey.isEmpty() || title.isEmpty() || artist.isEmpty())
        return error(400, QStringLiteral("bad_input"));
    // The track key was checked above, so the one cause of failure left is an unknown event.
    if (!addRequest(token, trackKey, title, artist, form.value(QStringLiteral("table")).trimmed()))
        return error(404, QStringLiteral("not_found"));
    const auto artworkUrl = form.value(QStringLiteral("artworkUrl")).trimmed();
    // Has to come after addRequest(), because setArtworkUrl() finds no card for a track that was
    // not requested before.
    if (!artworkUrl.isEmpty())
        setArtworkUrl(token, trackKey, artworkUrl);
    // The count is read back after the change, so the first request for a track answers 1 when the
    // event had none before.
    return json(
        200, QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("requests"), requestCountOf(token, trackKey)}});
}

std::optional<QString> FakeCratewiseService::accountOf(const RecordedRequest &request) const
{
    const auto value = request.cookie(kSessionCookieName);
    if (value.isEmpty())
        return std::nullopt;
    const auto it = m_sessions.constFind(value);
    // A session whose account is unknown counts as signed out. That is what lets callers index the
    // account table with the result.
    if (it == m_sessions.cend() || !m_accounts.contains(it.value()))
        return std::nullopt;
    return it.value();
}

// Accounts

QString FakeCratewiseService::accountKey(const QString &email)
{
    return email.trimmed().toLower();
}

void FakeCratewiseService::addAccount(const QString &email, const QString &displayName)
{
    auto &account = m_accounts[accountKey(email)];
    // An existing account keeps the spelling it was created with, but its display name is replaced
    // by the one passed. Callers that want to keep the name test hasAccount() first.
    if (account.email.isEmpty())
        account.email = email.trimmed();
    account.displayName = displayName;
}

QByteArray FakeCratewiseService::signIn(const QString &email)
{
    const auto key = accountKey(email);
    if (!m_accounts.contains(key))
        addAccount(email);
    // Adds a session beside those the account has, as several devices would. The value returned is
    // what a client must send in its cookie.
    const auto value = randomHex(24);
    m_sessions.insert(value, key);
    return value;
}

QString FakeCratewiseService::codeFor(const QString &email) const
{
    // A look that does not use the code up. The result is empty when none is pending, which
    // includes the time after a successful sign-in.
    return m_codes.value(accountKey(email));
}

bool FakeCratewiseService::hasAccount(const QString &email) const
{
    return m_accounts.contains(accountKey(email));
}

QString FakeCratewiseService::displayNameOf(const QString &email) const
{
    return m_accounts.value(accountKey(email)).displayName;
}

void FakeCratewiseService::setDisplayName(const QString &email, const QString &displayName)
{
    // Creates the account when missing, so a test can set its data in any order. For an existing
    // one addAccount() is skipped.
    if (!hasAccount(email))
        addAccount(email);
    m_accounts[accountKey(email)].displayName = displayName;
}

FakeCratewiseService::Profile FakeCratewiseService::profileOf(const QString &email) const
{
    return m_accounts.value(accountKey(email)).profile;
}

void FakeCratewiseService::setProfile(const QString &email, const Profile &profile)
{
    // The whole profile is replaced, unlike a posted form, which changes the fields it contains.
    // The display name lies outside the profile and stays.
    if (!hasAccount(email))
        addAccount(email);
    m_accounts[accountKey(email)].profile = profile;
}

bool FakeCratewiseService::isSignedIn(const QByteArray &cookieValue) const
{
    return m_sessions.contains(cookieValue);
}

int FakeCratewiseService::sessionCountOf(const QString &email) const
{
    const auto key = accountKey(email);
    // Counts the values of the hash, since the keys are cookies. Two sign-ins of one address give
    // 2.
    return int(std::count(m_sessions.cbegin(), m_sessions.cend(), key));
}

void FakeCratewiseService::forgetSessionsOf(const QString &email)
{
    const auto key = accountKey(email);
    // Signs the account out on the service side while clients still hold their cookies; their next
    // call that needs an account gets 401.
    m_sessions.removeIf([&key](const auto &session) { return session.value() == key; });
}

// Events

FakeCratewiseService::Event *FakeCratewiseService::event(const QString &token)
{
    // The pointer leads into the hash, so adding an event or restoring a state can invalidate it.
    // Callers use it within one call and do not store it.
    const auto it = m_events.find(token);
    return it == m_events.end() ? nullptr : &it.value();
}

const FakeCratewiseService::Event *FakeCratewiseService::event(const QString &token) const
{
    const auto it = m_events.constFind(token);
    return it == m_events.cend() ? nullptr : &it.value();
}

FakeCratewiseService::Track *FakeCratewiseService::track(Event &e, const QString &trackKey)
{
    // A linear search by exact key, null when absent. The pointer leads into the track list and is
    // no longer valid once a card is appended.
    for (auto &card : e.tracks) {
        if (card.trackKey == trackKey)
            return &card;
    }
    return nullptr;
}

QString FakeCratewiseService::newUniqueToken() const
{
    QString token;
    // Tries again while the token is taken. The token is the key of the event table, so a clash
    // would overwrite another event.
    do {
        token = QString::fromLatin1(randomHex(16));
    } while (m_events.contains(token));
    return token;
}

QString FakeCratewiseService::newUniqueGuestCode() const
{
    QString code;
    do {
        // The alphabet leaves out I, L, O, 0 and 1, which are easily confused when read aloud or
        // typed. The loop relies on an empty look-up result meaning that the code is free.
        code = randomText(kGuestCodeLength, u"ABCDEFGHJKMNPQRSTUVWXYZ23456789");
    } while (!tokenForGuestCode(code).isEmpty());
    return code;
}

QString FakeCratewiseService::addEvent(const QString &email, const QString &eventName, const QString &qrMode,
                                       QDateTime expiresAt)
{
    if (!hasAccount(email))
        addAccount(email);
    const auto now = QDateTime::currentDateTimeUtc();
    Event e;
    e.id = QStringLiteral("evt_") + QString::fromLatin1(randomHex(6));
    e.token = newUniqueToken();
    e.code = newUniqueGuestCode();
    e.name = eventName;
    e.qrMode = qrMode;
    e.owner = accountKey(email);
    // A given expiry also sets the creation time, 18 hours before it but no later than now. At
    // noon, an expiry at 10:00 today gives 16:00 yesterday, while one 30 hours ahead gives noon
    // today.
    if (expiresAt.isValid()) {
        e.expiresAt = expiresAt.toUTC();
        e.createdAt = std::min(now, e.expiresAt.addSecs(-kEventLifetimeHours * 3600));
    } else {
        e.createdAt = now;
        e.expiresAt = now.addSecs(kEventLifetimeHours * 3600);
    }
    // Breaks ties between events created in the same millisecond, which is common when a test adds
    // several in a row.
    e.sequence = ++m_eventSequence;
    m_events.insert(e.token, e);
    return e.token;
}

QStringList FakeCratewiseService::eventTokensOf(const QString &email) const
{
    return sortedEventTokens(accountKey(email));
}

QStringList FakeCratewiseService::eventTokens() const
{
    // An empty key stands for every owner here.
    return sortedEventTokens({});
}

QStringList FakeCratewiseService::sortedEventTokens(const QString &ownerKey) const
{
    QList<const Event *> owned;
    for (const auto &e : m_events) {
        if (ownerKey.isEmpty() || e.owner == ownerKey)
            owned.append(&e);
    }
    // Newest first, then the later sequence number. The hash gives its entries in no fixed order,
    // so without the second test equal times could change places between runs. Sorting pointers
    // avoids copying events.
    std::sort(owned.begin(), owned.end(), [](const Event *a, const Event *b) {
        if (a->createdAt != b->createdAt)
            return a->createdAt > b->createdAt;
        return a->sequence > b->sequence;
    });
    QStringList tokens;
    for (const auto *e : owned)
        tokens.append(e->token);
    return tokens;
}

QString FakeCratewiseService::guestCodeOf(const QString &token) const
{
    // This getter and its neighbours answer an unknown token with an empty value instead of
    // failing, so a test sees a mismatch and not a crash.
    const auto *e = event(token);
    return e ? e->code : QString();
}

QString FakeCratewiseService::tokenForGuestCode(const QString &code) const
{
    for (const auto &e : m_events) {
        // Guest codes match without regard to case. An empty code is refused outright, so a
        // request that sends none does not find an event.
        if (!code.isEmpty() && e.code.compare(code, Qt::CaseInsensitive) == 0)
            return e.token;
    }
    return {};
}

QString FakeCratewiseService::eventNameOf(const QString &token) const
{
    const auto *e = event(token);
    return e ? e->name : QString();
}

QString FakeCratewiseService::qrModeOf(const QString &token) const
{
    const auto *e = event(token);
    return e ? e->qrMode : QString();
}

QString FakeCratewiseService::modeOf(const QString &token) const
{
    const auto *e = event(token);
    return e ? e->mode : QString();
}

void FakeCratewiseService::setModeOf(const QString &token, const QString &mode)
{
    // Takes whatever text it is given, where the HTTP call accepts two modes, so a test can also
    // try a mode the API would refuse. An unknown token is ignored.
    if (auto *e = event(token))
        e->mode = mode;
}

std::optional<qint64> FakeCratewiseService::guestCountOf(const QString &token) const
{
    const auto *e = event(token);
    // No value means either that no count was set or that the event is unknown; a count of 0 is a
    // value.
    return e ? e->guestCount : std::nullopt;
}

QStringList FakeCratewiseService::playedOf(const QString &token) const
{
    const auto *e = event(token);
    return e ? e->played : QStringList();
}

bool FakeCratewiseService::isEnded(const QString &token) const
{
    const auto *e = event(token);
    // Two ways to end: the flag set through the API, or the expiry time reached. An unknown token
    // gives false, so false alone does not prove that the event exists.
    return e && (e->ended || e->expiresAt <= QDateTime::currentDateTimeUtc());
}

QDateTime FakeCratewiseService::expiresAtOf(const QString &token) const
{
    const auto *e = event(token);
    return e ? e->expiresAt : QDateTime();
}

void FakeCratewiseService::setExpiresAt(const QString &token, const QDateTime &expiresAt)
{
    // Leaves the ended flag alone: a later expiry revives an event that ran out, but not one that
    // was ended through the API.
    if (auto *e = event(token))
        e->expiresAt = expiresAt.toUTC();
}

// Guest activity

bool FakeCratewiseService::addRequest(const QString &token, const QString &trackKey, const QString &title,
                                      const QString &artist, const QString &table)
{
    auto *e = event(token);
    if (!e || trackKey.isEmpty())
        return false;
    auto *card = track(*e, trackKey);
    // The first request for a key makes the card, and its title, artist and time are kept from
    // then on; later calls with other texts only add to the counts.
    if (!card) {
        Track fresh;
        fresh.trackKey = trackKey;
        fresh.title = title;
        fresh.artist = artist;
        fresh.firstRequestedAt = isoTime(QDateTime::currentDateTimeUtc());
        e->tracks.append(fresh);
        // The pointer is taken after the append, because appending may move the list's elements.
        card = &e->tracks.last();
    }
    // Counts requests, while tables lists names without repeats. Two requests from table "4" and
    // one without a table add 3 to requests, one name to tables and 1 to untabled.
    ++card->requests;
    if (table.isEmpty())
        ++card->untabled;
    else if (!card->tables.contains(table))
        card->tables.append(table);
    return true;
}

qint64 FakeCratewiseService::requestCountOf(const QString &token, const QString &trackKey) const
{
    const auto *e = event(token);
    if (!e)
        return 0;
    // Searches by hand because track() needs an event it may change, and this one is const.
    // Unknown events and unknown tracks both give 0.
    for (const auto &card : e->tracks) {
        if (card.trackKey == trackKey)
            return card.requests;
    }
    return 0;
}

QString FakeCratewiseService::trackStateOf(const QString &token, const QString &trackKey) const
{
    const auto *e = event(token);
    if (!e)
        return {};
    for (const auto &card : e->tracks) {
        if (card.trackKey == trackKey)
            return card.state;
    }
    return {};
}

bool FakeCratewiseService::setTrackState(const QString &token, const QString &trackKey, const QString &state)
{
    auto *e = event(token);
    // The event is tested before it is dereferenced, so one null check below covers both an
    // unknown token and an unknown track.
    auto *card = e ? track(*e, trackKey) : nullptr;
    if (!card)
        return false;
    // The same rule as in the queue call, which keeps the played log alike whether a test or the
    // app changes the state. The state text itself is not checked here.
    if (state == u"played" && card->state != u"played")
        e->played.append(trackKey);
    card->state = state;
    return true;
}

bool FakeCratewiseService::setPinned(const QString &token, const QString &trackKey, bool pinned)
{
    auto *e = event(token);
    auto *card = e ? track(*e, trackKey) : nullptr;
    if (!card)
        return false;
    card->pinned = pinned;
    return true;
}

bool FakeCratewiseService::setArtworkUrl(const QString &token, const QString &trackKey, const QString &url)
{
    auto *e = event(token);
    auto *card = e ? track(*e, trackKey) : nullptr;
    if (!card)
        return false;
    card->artworkUrl = url;
    return true;
}

bool FakeCratewiseService::addJoin(const QString &token, const QString &table)
{
    auto *e = event(token);
    if (!e)
        return false;
    // Counts people, while joinedTables lists tables: three joins from table "2" add 3 to the one
    // and a single entry to the other.
    ++e->joined;
    if (!table.isEmpty() && !e->joinedTables.contains(table))
        e->joinedTables.append(table);
    return true;
}

bool FakeCratewiseService::addVote(const QString &token, const QString &genre, const QString &table)
{
    auto *e = event(token);
    if (!e || genre.isEmpty())
        return false;
    auto it = std::find_if(e->tallies.begin(), e->tallies.end(), [&](const Tally &t) { return t.genre == genre; });
    if (it == e->tallies.end()) {
        e->tallies.append(Tally{genre, 0, {}, 0});
        // The iterator is fetched again, as the append may have invalidated the old one, and so
        // points at the new tally.
        it = e->tallies.end() - 1;
    }
    ++it->count;
    // Counts votes as they come in, whoever casts them: one guest voting for two genres adds 2.
    ++e->voters;
    if (table.isEmpty()) {
        ++it->untabled;
    } else {
        if (!it->tables.contains(table))
            it->tables.append(table);
        // Kept across genres besides the list in each tally. A table that votes for two genres
        // stands in both tallies but once here, so its size is the number of tables reporting.
        if (!e->votingTables.contains(table))
            e->votingTables.append(table);
    }
    return true;
}

bool FakeCratewiseService::addFeedback(const QString &token, const QString &body)
{
    auto *e = event(token);
    if (!e)
        return false;
    e->feedback.append({body, isoTime(QDateTime::currentDateTimeUtc())});
    return true;
}

bool FakeCratewiseService::addTipTap(const QString &token)
{
    auto *e = event(token);
    if (!e)
        return false;
    ++e->tipTaps;
    return true;
}

bool FakeCratewiseService::setTableCount(const QString &token, qint64 tables)
{
    auto *e = event(token);
    if (!e)
        return false;
    // A value above 0 sets how many tables summaryOf() checks for silence; at 0 or below, it
    // derives the number from the tables seen.
    e->tableCount = tables;
    return true;
}

// Records

QJsonObject FakeCratewiseService::consolePayloadOf(const QString &token) const
{
    const auto *e = event(token);
    if (!e)
        return {};

    QJsonArray tallies;
    for (const auto &tally : e->tallies) {
        tallies.append(QJsonObject{{QStringLiteral("genre"), tally.genre},
                                   {QStringLiteral("count"), tally.count},
                                   {QStringLiteral("tables"), QJsonArray::fromStringList(tally.tables)},
                                   {QStringLiteral("untabled"), tally.untabled}});
    }
    QJsonObject joins{{QStringLiteral("joined"), e->joined},
                      {QStringLiteral("joinedTables"), qint64(e->joinedTables.size())}};
    // Without a count both fields are missing. With a count of 0 the count is sent but not the
    // rate, which would divide by zero; 30 joined of 120 guests gives 0.25.
    if (e->guestCount) {
        joins.insert(QStringLiteral("guestCount"), *e->guestCount);
        if (*e->guestCount > 0)
            joins.insert(QStringLiteral("rate"), double(e->joined) / double(*e->guestCount));
    }
    QJsonArray queue;
    QJsonArray pending;
    for (const auto &card : e->tracks) {
        QJsonObject object{{QStringLiteral("trackKey"), card.trackKey},
                           {QStringLiteral("title"), card.title},
                           {QStringLiteral("artist"), card.artist},
                           {QStringLiteral("requests"), card.requests},
                           {QStringLiteral("score"), double(card.requests)},
                           {QStringLiteral("tables"), QJsonArray::fromStringList(card.tables)},
                           {QStringLiteral("untabled"), card.untabled},
                           {QStringLiteral("state"), card.state},
                           {QStringLiteral("pinned"), card.pinned},
                           {QStringLiteral("firstRequestedAt"), card.firstRequestedAt}};
        if (!card.artworkUrl.isEmpty())
            object.insert(QStringLiteral("artworkUrl"), card.artworkUrl);
        // Approved cards go to the queue and pending ones to their own list, in order of first
        // request. Played and skipped cards appear in neither, but summaryOf() still counts them.
        if (card.state == u"approved")
            queue.append(object);
        else if (card.state == u"pending")
            pending.append(object);
    }
    // syncedAt is a number, seconds since the epoch with a fraction, so 1500 ms would be 1.5. The
    // request times inside the cards are ISO text instead.
    return QJsonObject{{QStringLiteral("totalVoters"), e->voters},
                       {QStringLiteral("tablesReporting"), qint64(e->votingTables.size())},
                       {QStringLiteral("tallies"), tallies},
                       {QStringLiteral("syncedAt"), double(QDateTime::currentMSecsSinceEpoch()) / 1000.0},
                       {QStringLiteral("joins"), joins},
                       {QStringLiteral("mode"), e->mode},
                       {QStringLiteral("queue"), queue},
                       {QStringLiteral("pending"), pending}};
}

QJsonObject FakeCratewiseService::summaryOf(const QString &token, std::optional<qint64> tables) const
{
    const auto *e = event(token);
    if (!e)
        return {};
    // Taken once, so that joins and room in the answer come from the same moment and share one
    // syncedAt.
    const auto state = consolePayloadOf(token);

    qint64 requestCount = 0;
    qint64 played = 0;
    qint64 approved = 0;
    qint64 skipped = 0;
    qint64 undecided = 0;
    // Gathers table names from joins, votes and, in the loop, requests. Repeats do no harm,
    // because just the highest number is used.
    QStringList tablesSeen = e->joinedTables + e->votingTables;
    for (const auto &card : e->tracks) {
        requestCount += card.requests;
        // A comparison adds 1 or 0. A card has a single state, so it raises at most one of the
        // four counters.
        played += card.state == u"played";
        approved += card.state == u"approved";
        skipped += card.state == u"skipped";
        undecided += card.state == u"pending";
        tablesSeen += card.tables;
    }
    // Sorts a copy, since the event's own list has to stay in order of first request. The stable
    // sort keeps that order among ties: counts of 2, 5 and 2 rank as 5, the first 2, the second 2.
    auto ranked = e->tracks;
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Track &a, const Track &b) { return a.requests > b.requests; });
    QJsonArray topTracks;
    // Shows five tracks or fewer when the event has fewer. Their state does not matter, so skipped
    // tracks can rank too.
    for (qsizetype i = 0; i < std::min<qsizetype>(ranked.size(), kTopTrackCount); ++i) {
        topTracks.append(QJsonObject{{QStringLiteral("title"), ranked.at(i).title},
                                     {QStringLiteral("artist"), ranked.at(i).artist},
                                     {QStringLiteral("requests"), ranked.at(i).requests},
                                     {QStringLiteral("state"), ranked.at(i).state}});
    }
    qint64 votes = 0;
    for (const auto &tally : e->tallies)
        votes += tally.count;

    // The caller's number comes first, then a count set above 0, then the highest table seen. With
    // neither given and tables "2", "VIP" and "7" seen, the count is 7.
    const auto tableCount = tables ? *tables : (e->tableCount > 0 ? e->tableCount : highestNumberedTable(tablesSeen));
    QStringList silent;
    for (qint64 table = 1; table <= tableCount; ++table) {
        // Silence is judged by joins alone: with 4 tables and joins from "1" and "3", tables 2 and
        // 4 are listed, even if table 2 has voted.
        if (!e->joinedTables.contains(QString::number(table)))
            silent.append(QString::number(table));
    }
    QJsonArray feedback;
    for (const auto &[body, createdAt] : e->feedback)
        feedback.append(QJsonObject{{QStringLiteral("body"), body}, {QStringLiteral("createdAt"), createdAt}});

    const QJsonObject summary{{QStringLiteral("votes"), votes},
                              {QStringLiteral("votingTables"), qint64(e->votingTables.size())},
                              {QStringLiteral("requestCount"), requestCount},
                              {QStringLiteral("distinctTracks"), qint64(e->tracks.size())},
                              {QStringLiteral("played"), played},
                              {QStringLiteral("approved"), approved},
                              {QStringLiteral("skipped"), skipped},
                              {QStringLiteral("undecided"), undecided},
                              {QStringLiteral("topTracks"), topTracks},
                              {QStringLiteral("joinedTables"), QJsonArray::fromStringList(e->joinedTables)}};
    // Repeats part of the console payload under its own name, without the queue and the mode.
    const QJsonObject room{{QStringLiteral("totalVoters"), state.value(QStringLiteral("totalVoters"))},
                           {QStringLiteral("tablesReporting"), state.value(QStringLiteral("tablesReporting"))},
                           {QStringLiteral("tallies"), state.value(QStringLiteral("tallies"))},
                           {QStringLiteral("syncedAt"), state.value(QStringLiteral("syncedAt"))}};
    return QJsonObject{{QStringLiteral("eventName"), e->name},
                       {QStringLiteral("code"), e->code},
                       {QStringLiteral("joins"), state.value(QStringLiteral("joins"))},
                       {QStringLiteral("summary"), summary},
                       {QStringLiteral("room"), room},
                       {QStringLiteral("payouts"),
                        QJsonObject{{QStringLiteral("tipTaps"), e->tipTaps}, {QStringLiteral("feedback"), feedback}}},
                       {QStringLiteral("tableCount"), tableCount},
                       {QStringLiteral("silentTables"), QJsonArray::fromStringList(silent)}};
}

// Saved state

namespace {

// restoreState() refuses another number, so it must change when the saved layout changes in a way
// that old files cannot satisfy.
constexpr int kStateVersion = 1;
// Far above what a day of trying the app makes, far below what would stall a start.
constexpr qsizetype kMaxStoredAccounts = 1000;
constexpr qsizetype kMaxStoredSessions = 10000;
constexpr qsizetype kMaxStoredEvents = 5000;
constexpr qsizetype kMaxStoredListEntries = 20000; // tracks, feedback, tallies, tables per event

QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// Strings only; anything else in the list makes the state unreadable.
std::optional<QStringList> toStringList(const QJsonValue &value)
{
    // A missing list counts as empty. An explicit JSON null is not undefined, so it fails the next
    // test and is refused.
    if (value.isUndefined())
        return QStringList{};
    if (!value.isArray() || value.toArray().size() > kMaxStoredListEntries)
        return std::nullopt;
    QStringList list;
    for (const auto &entry : value.toArray()) {
        if (!entry.isString())
            return std::nullopt;
        // Order and repeats are kept, which matters for the played log.
        list.append(entry.toString());
    }
    return list;
}

QDateTime fromIsoTime(const QJsonValue &value)
{
    // Text that does not parse, or a value that is no string, gives an invalid time. The event
    // loop in restoreState() tests for that and refuses the state.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toUTC();
}

std::optional<QJsonArray> boundedArray(const QJsonObject &object, const QString &key, qsizetype bound)
{
    // The same reading as in toStringList(): missing is empty, while a wrong type or more than
    // bound entries gives no value. Exactly bound entries are accepted. The entries themselves are
    // left for the caller to check.
    const auto value = object.value(key);
    if (value.isUndefined())
        return QJsonArray{};
    if (!value.isArray() || value.toArray().size() > bound)
        return std::nullopt;
    return value.toArray();
}

} // namespace

// The names written here are the ones restoreState() reads. A field added to an account, track or
// event has to be added in both places, or it is lost on a restart without an error.
QJsonObject FakeCratewiseService::saveState() const
{
    QJsonArray accounts;
    for (const auto &account : m_accounts) {
        accounts.append(QJsonObject{
            {QStringLiteral("email"), account.email},
            {QStringLiteral("displayName"), account.displayName},
            {QStringLiteral("instagram"), account.profile.instagram},
            {QStringLiteral("website"), account.profile.website},
            {QStringLiteral("tipLink"), account.profile.tipLink},
            {QStringLiteral("tipHandle"), account.profile.tipHandle},
            {QStringLiteral("tipPrompt"), account.profile.tipPrompt},
            {QStringLiteral("reviewLinks"), account.profile.reviewLinks},
        });
    }
    QJsonArray sessions;
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        // Cookie values made by signIn() are hex, so Latin-1 carries them unchanged. The account
        // is stored as its key, in the form in which it is looked up again.
        sessions.append(QJsonObject{{QStringLiteral("cookie"), QString::fromLatin1(it.key())},
                                    {QStringLiteral("account"), it.value()}});
    }
    QJsonArray events;
    // The hash gives events in no fixed order. That does no harm, because the creation time and
    // the sequence number are saved and the lists are sorted from those.
    for (const auto &e : m_events) {
        QJsonArray tracks;
        for (const auto &t : e.tracks) {
            tracks.append(QJsonObject{
                {QStringLiteral("trackKey"), t.trackKey},
                {QStringLiteral("title"), t.title},
                {QStringLiteral("artist"), t.artist},
                {QStringLiteral("artworkUrl"), t.artworkUrl},
                {QStringLiteral("requests"), t.requests},
                {QStringLiteral("tables"), toArray(t.tables)},
                {QStringLiteral("untabled"), t.untabled},
                {QStringLiteral("state"), t.state},
                {QStringLiteral("pinned"), t.pinned},
                {QStringLiteral("firstRequestedAt"), t.firstRequestedAt},
            });
        }
        QJsonArray tallies;
        for (const auto &tally : e.tallies) {
            tallies.append(QJsonObject{{QStringLiteral("genre"), tally.genre},
                                       {QStringLiteral("count"), tally.count},
                                       {QStringLiteral("tables"), toArray(tally.tables)},
                                       {QStringLiteral("untabled"), tally.untabled}});
        }
        QJsonArray feedback;
        for (const auto &[body, createdAt] : e.feedback)
            feedback.append(QJsonObject{{QStringLiteral("body"), body}, {QStringLiteral("createdAt"), createdAt}});
        QJsonObject record{
            {QStringLiteral("id"), e.id},
            {QStringLiteral("token"), e.token},
            {QStringLiteral("code"), e.code},
            {QStringLiteral("name"), e.name},
            {QStringLiteral("qrMode"), e.qrMode},
            {QStringLiteral("mode"), e.mode},
            {QStringLiteral("owner"), e.owner},
            {QStringLiteral("createdAt"), isoTime(e.createdAt)},
            {QStringLiteral("expiresAt"), isoTime(e.expiresAt)},
            {QStringLiteral("sequence"), qint64(e.sequence)},
            {QStringLiteral("ended"), e.ended},
            {QStringLiteral("tracks"), tracks},
            {QStringLiteral("played"), toArray(e.played)},
            {QStringLiteral("joined"), e.joined},
            {QStringLiteral("joinedTables"), toArray(e.joinedTables)},
            {QStringLiteral("tallies"), tallies},
            {QStringLiteral("votingTables"), toArray(e.votingTables)},
            {QStringLiteral("voters"), e.voters},
            {QStringLiteral("feedback"), feedback},
            {QStringLiteral("tipTaps"), e.tipTaps},
            {QStringLiteral("tableCount"), e.tableCount},
        };
        // Left out when unset, so that its absence comes back as no count. Writing 0 instead would
        // turn "unknown" into "nobody".
        if (e.guestCount)
            record.insert(QStringLiteral("guestCount"), *e.guestCount);
        events.append(record);
    }
    return QJsonObject{{QStringLiteral("version"), kStateVersion},
                       {QStringLiteral("accounts"), accounts},
                       {QStringLiteral("sessions"), sessions},
                       {QStringLiteral("events"), events}};
}

bool FakeCratewiseService::restoreState(const QJsonObject &state, QString *error)
{
    // Records the reason if the caller wants one and returns false. Everything is built in local
    // tables until the very end, so a failure at any point leaves the running state untouched.
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // An absent or non-numeric version reads as 0 and is refused as well, so an empty object is
    // not taken for an empty state.
    if (state.value(QStringLiteral("version")).toInt() != kStateVersion)
        return fail(QStringLiteral("it is not a saved state of this version"));
    const auto accounts = boundedArray(state, QStringLiteral("accounts"), kMaxStoredAccounts);
    const auto sessions = boundedArray(state, QStringLiteral("sessions"), kMaxStoredSessions);
    const auto events = boundedArray(state, QStringLiteral("events"), kMaxStoredEvents);
    if (!accounts || !sessions || !events)
        return fail(QStringLiteral("its accounts, sessions or events are not lists, or are too many"));

    QHash<QString, Account> restoredAccounts;
    // Accounts come first because sessions and events are checked against them. An entry that is
    // not an object reads as an empty one and fails on its address.
    for (const auto &value : *accounts) {
        const auto object = value.toObject();
        Account account;
        account.email = object.value(QStringLiteral("email")).toString().trimmed();
        if (account.email.isEmpty())
            return fail(QStringLiteral("an account has no e-mail address"));
        account.displayName = object.value(QStringLiteral("displayName")).toString();
        account.profile.instagram = object.value(QStringLiteral("instagram")).toString();
        account.profile.website = object.value(QStringLiteral("website")).toString();
        account.profile.tipLink = object.value(QStringLiteral("tipLink")).toString();
        account.profile.tipHandle = object.value(QStringLiteral("tipHandle")).toString();
        account.profile.tipPrompt = object.value(QStringLiteral("tipPrompt")).toBool();
        const auto links = boundedArray(object, QStringLiteral("reviewLinks"), kMaxStoredListEntries);
        if (!links)
            return fail(QStringLiteral("an account's review links are not a list"));
        account.profile.reviewLinks = *links;
        // The key is worked out again from the address and not read from the file. Two accounts
        // whose addresses differ in case alone become one, and the later one stays.
        restoredAccounts.insert(accountKey(account.email), account);
    }

    QHash<QByteArray, QString> restoredSessions;
    for (const auto &value : *sessions) {
        const auto object = value.toObject();
        const auto cookie = object.value(QStringLiteral("cookie")).toString().toLatin1();
        const auto account = object.value(QStringLiteral("account")).toString();
        // A session must point at a restored account by its key. One bad entry refuses the whole
        // state; it is not skipped.
        if (cookie.isEmpty() || !restoredAccounts.contains(account))
            return fail(QStringLiteral("a session has no cookie or no account"));
        restoredSessions.insert(cookie, account);
    }

    QHash<QString, Event> restoredEvents;
    quint64 lastSequence = 0;
    for (const auto &value : *events) {
        const auto object = value.toObject();
        Event e;
        e.id = object.value(QStringLiteral("id")).toString();
        e.token = object.value(QStringLiteral("token")).toString();
        e.code = object.value(QStringLiteral("code")).toString();
        e.name = object.value(QStringLiteral("name")).toString();
        e.qrMode = object.value(QStringLiteral("qrMode")).toString();
        // If the field is missing, the default of a new event stays.
        e.mode = object.value(QStringLiteral("mode")).toString(e.mode);
        e.owner = object.value(QStringLiteral("owner")).toString();
        e.createdAt = fromIsoTime(object.value(QStringLiteral("createdAt")));
        e.expiresAt = fromIsoTime(object.value(QStringLiteral("expiresAt")));
        // A negative number is raised to 0 before the conversion; -1 would otherwise wrap to the
        // largest unsigned value and the counter would start from there.
        e.sequence = quint64(std::max<qint64>(0, object.value(QStringLiteral("sequence")).toInteger()));
        e.ended = object.value(QStringLiteral("ended")).toBool();
        // Tested by presence, the counterpart of leaving the field out in saveState().
        if (object.contains(QStringLiteral("guestCount")))
            e.guestCount = object.value(QStringLiteral("guestCount")).toInteger();
        e.joined = object.value(QStringLiteral("joined")).toInteger();
        e.voters = object.value(QStringLiteral("voters")).toInteger();
        e.tipTaps = object.value(QStringLiteral("tipTaps")).toInteger();
        e.tableCount = object.value(QStringLiteral("tableCount")).toInteger();
        // A second event with the same token is refused too, since it would silently replace the
        // first in the table.
        if (e.token.isEmpty() || e.code.isEmpty() || e.id.isEmpty() || !restoredAccounts.contains(e.owner)
            || !e.createdAt.isValid() || !e.expiresAt.isValid() || restoredEvents.contains(e.token))
            return fail(QStringLiteral("an event lacks its token, guest code, owner or times"));

        const auto played = toStringList(object.value(QStringLiteral("played")));
        const auto joinedTables = toStringList(object.value(QStringLiteral("joinedTables")));
        const auto votingTables = toStringList(object.value(QStringLiteral("votingTables")));
        const auto tracks = boundedArray(object, QStringLiteral("tracks"), kMaxStoredListEntries);
        const auto tallies = boundedArray(object, QStringLiteral("tallies"), kMaxStoredListEntries);
        const auto feedback = boundedArray(object, QStringLiteral("feedback"), kMaxStoredListEntries);
        // Missing lists count as empty and pass. The optionals are tested together here, before
        // the first of them is dereferenced below.
        if (!played || !joinedTables || !votingTables || !tracks || !tallies || !feedback)
            return fail(QStringLiteral("an event's guest activity is not in lists, or is too much"));
        e.played = *played;
        e.joinedTables = *joinedTables;
        e.votingTables = *votingTables;
        for (const auto &entry : *tracks) {
            const auto t = entry.toObject();
            Track card;
            card.trackKey = t.value(QStringLiteral("trackKey")).toString();
            card.title = t.value(QStringLiteral("title")).toString();
            card.artist = t.value(QStringLiteral("artist")).toString();
            card.artworkUrl = t.value(QStringLiteral("artworkUrl")).toString();
            card.requests = t.value(QStringLiteral("requests")).toInteger();
            card.untabled = t.value(QStringLiteral("untabled")).toInteger();
            // As with the mode, a missing state keeps the default of a new card. Counts that are
            // missing read as 0.
            card.state = t.value(QStringLiteral("state")).toString(card.state);
            card.pinned = t.value(QStringLiteral("pinned")).toBool();
            card.firstRequestedAt = t.value(QStringLiteral("firstRequestedAt")).toString();
            const auto tables = toStringList(t.value(QStringLiteral("tables")));
            // The track key is what later calls find the card by, so a card without one is
            // refused. Title and artist may be empty.
            if (card.trackKey.isEmpty() || !tables)
                return fail(QStringLiteral("a requested song lacks its track key or tables"));
            card.tables = *tables;
            e.tracks.append(card);
        }
        for (const auto &entry : *tallies) {
            const auto t = entry.toObject();
            Tally tally;
            tally.genre = t.value(QStringLiteral("genre")).toString();
            tally.count = t.value(QStringLiteral("count")).toInteger();
            tally.untabled = t.value(QStringLiteral("untabled")).toInteger();
            const auto tables = toStringList(t.value(QStringLiteral("tables")));
            // A tally is found by its genre, so an empty one could not be voted for again;
            // addVote() refuses an empty genre as well.
            if (tally.genre.isEmpty() || !tables)
                return fail(QStringLiteral("a genre vote lacks its genre or tables"));
            tally.tables = *tables;
            e.tallies.append(tally);
        }
        for (const auto &entry : *feedback) {
            const auto f = entry.toObject();
            e.feedback.append(
                {f.value(QStringLiteral("body")).toString(), f.value(QStringLiteral("createdAt")).toString()});
        }
        // Follows the highest number seen, whatever order the events were saved in.
        lastSequence = std::max(lastSequence, e.sequence);
        restoredEvents.insert(e.token, e);
    }

    // The first lines that touch the live tables, reached after every check has passed. The old
    // content is replaced, not merged.
    m_accounts = std::move(restoredAccounts);
    m_sessions = std::move(restoredSessions);
    m_events = std::move(restoredEvents);
    // Pending sign-in codes belong to the state that was just replaced and are not saved, so a
    // user in the middle of signing in has to ask for a new one.
    m_codes.clear();
    // addEvent() raises this before use: after a highest number of 7 the next event gets 8, and so
    // sorts as newer than a restored one with the same creation time.
    m_eventSequence = lastSequence;
    return true;
}

#include "Artwork/ArtworkLoader.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent>

#include "Foundation/SignalWait.h"
#include "Foundation/WorkerPools.h"
#include "Networking/PublicAddress.h"

// One host name being resolved; finished with an empty answer when the loader goes.
class HostLookup final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void deliver(const QHostInfo &info) { Q_EMIT answered(info); }
Q_SIGNALS:
    void answered(const QHostInfo &info);
};

namespace {

// What one fetch may take in all, lookups and redirects included.
constexpr int kFetchDeadlineMs = 20'000;
// Nor may a host hold a fetch by sending a little now and then: from the
// request on, each window this long must bring at least this much of the body
// (or the whole of it), so a fetch slot goes to a slow host for seconds at most.
constexpr int kPaceWindowMs = 5'000;
constexpr qint64 kMinBytesPerWindow = 16 * 1024;
constexpr int kMaxRedirects = 5;
// Addresses of one host tried when the ones before could not be reached.
constexpr qsizetype kMaxAddresses = 3;
// Bytes the socket buffers ahead of us: a sender faster than we read waits on
// its socket instead of filling memory.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// A reply's status line and headers together, and a chunk's size line or trailer.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// Decoded images kept for reuse, in kilobytes.
constexpr int kCacheKilobytes = 32 * 1024;
// A failed URL is not asked for again for this long; at most this many are remembered.
constexpr auto kFailureMemory = std::chrono::minutes(2);
constexpr qsizetype kMaxFailures = 2048;

quint16 s_loopbackTestPort = 0;

ArtworkLoader::TestHooks &testHooks()
{
    static ArtworkLoader::TestHooks hooks;
    return hooks;
}

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

int defaultPort(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

// The one type refused by its name alone, so that an SVG of megabytes is not
// taken in first; the leading bytes decide every other.
bool isVectorType(const QByteArray &contentType)
{
    return contentType.split(';').first().trimmed().toLower() == "image/svg+xml";
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::chrono::milliseconds remaining(const QDeadlineTimer &deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
}

} // namespace

// One GET of one URL from one checked address, on a connection of its own.
// The socket reads ahead at most kReadBufferBytes: while we take nothing, it
// takes nothing either and the host waits, so no more of a body is ever held
// than what was taken of it. (A network manager's reply applies its read
// buffer only once its network thread hears of it, after the request has
// gone: until then that thread takes in whatever the host sends.)
class ArtworkExchange final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void start(const QUrl &url, const QHostAddress &address);
    // Gives it up, as failed; ended() comes now unless it had.
    void abort() { end(false); }
    bool hasEnded() const { return m_ended; }
    // What it came to: a success's body, a redirect's target, or a failure.
    ArtworkLoader::Hop takeOutcome() { return std::move(m_outcome); }

Q_SIGNALS:
    void ended();

private:
    enum class Stage { Connecting, StatusLine, Headers, Length, ChunkSize, ChunkData, ChunkEnd, Trailers, UntilClose };

    void send();
    void receive();
    bool step();
    bool takeLine(QByteArray &line);
    bool headersEnded();
    void takeBody(qint64 most);
    void take(QByteArray piece);
    void failed(QAbstractSocket::SocketError error);
    void closed();
    void end(bool ok);

    QAbstractSocket *m_socket = nullptr;
    QTimer *m_pace = nullptr;
    QByteArray m_request;
    Stage m_stage = Stage::Connecting;
    // What came and is not consumed yet, from m_at on: a line being read, or
    // as much body as one read brings.
    QByteArray m_in;
    qsizetype m_at = 0;
    qsizetype m_headBytes = 0;
    qint64 m_left = 0;
    std::optional<qint64> m_length;
    QByteArray m_transferEncoding;
    QByteArray m_contentType;
    // The body, in the pieces it arrived in: one growing array would copy
    // itself over and over, each copy briefly beside the last.
    qint64 m_size = 0;
    qint64 m_sizeAtLastWindow = 0;
    bool m_headChecked = false;
    bool m_received = false;
    bool m_ended = false;
    ArtworkLoader::Hop m_outcome;
};

void ArtworkExchange::start(const QUrl &url, const QHostAddress &address)
{
    const int port = url.port(defaultPort(url));
    const QString host = url.host(QUrl::FullyEncoded);
    QByteArray hostHeader = host.toLatin1();
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        hostHeader = '[' + hostHeader + ']';
    if (url.port() != -1 && url.port() != defaultPort(url))
        hostHeader += ':' + QByteArray::number(port);
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    // No cookies, no compression: what comes is the picture's own bytes.
    m_request = "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader
                + "\r\nAccept: image/jpeg, image/png, image/webp\r\nAccept-Encoding: identity\r\n"
                  "User-Agent: Mozilla/5.0\r\nConnection: close\r\n\r\n";

    const bool secure = url.scheme() == QLatin1String("https");
    m_socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
    m_socket->setReadBufferSize(kReadBufferBytes);
    // The connection goes to the checked address itself, never through a proxy.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QIODevice::readyRead, this, &ArtworkExchange::receive);
    connect(m_socket, &QAbstractSocket::disconnected, this, &ArtworkExchange::closed);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &ArtworkExchange::failed);

    // Nor may a host hold the exchange by sending a little now and then.
    m_pace = new QTimer(this);
    connect(m_pace, &QTimer::timeout, this, [this] {
        if (m_size - m_sizeAtLastWindow < kMinBytesPerWindow)
            end(false);
        m_sizeAtLastWindow = m_size;
    });
    m_pace->start(kPaceWindowMs);

    if (secure) {
        auto *tls = static_cast<QSslSocket *>(m_socket);
        connect(tls, &QSslSocket::encrypted, this, &ArtworkExchange::send);
        // TLS names and checks the certificate against the host, not the address.
        tls->connectToHostEncrypted(address.toString(), quint16(port), url.host());
    } else {
        connect(m_socket, &QAbstractSocket::connected, this, &ArtworkExchange::send);
        m_socket->connectToHost(address, quint16(port));
    }
}

void ArtworkExchange::send()
{
    m_stage = Stage::StatusLine;
    m_socket->write(m_request);
    m_socket->flush();
    if (testHooks().requestSent)
        testHooks().requestSent();
    // What came before the request was whole waits in the socket still.
    receive();
}

// Takes what the socket holds, a buffer's worth at a time, for as long as the
// exchange wants more: the socket reads on only as we take.
void ArtworkExchange::receive()
{
    while (!m_ended && m_stage != Stage::Connecting) {
        while (!m_ended && step()) {
        }
        if (m_ended)
            return;
        m_in.remove(0, m_at);
        m_at = 0;
        // A line longer than any head may be is no reply of ours.
        if (m_in.size() > kMaxHeadBytes)
            return end(false);
        // Body with nothing before it: straight from the socket into a piece.
        if (m_in.isEmpty()
            && (m_stage == Stage::Length || m_stage == Stage::ChunkData || m_stage == Stage::UntilClose)) {
            QByteArray piece =
                m_socket->read(m_stage == Stage::UntilClose ? kReadBufferBytes : std::min(kReadBufferBytes, m_left));
            if (piece.isEmpty())
                return;
            m_received = true;
            take(std::move(piece));
            continue;
        }
        const QByteArray more = m_socket->read(kReadBufferBytes);
        if (more.isEmpty())
            return;
        m_received = true;
        m_in += more;
    }
}

bool ArtworkExchange::takeLine(QByteArray &line)
{
    const qsizetype newline = m_in.indexOf('\n', m_at);
    if (newline < 0)
        return false;
    line = m_in.sliced(m_at, newline - m_at);
    if (line.endsWith('\r'))
        line.chop(1);
    m_at = newline + 1;
    return true;
}

// One step of reading the reply from what came; false when it needs more.
bool ArtworkExchange::step()
{
    QByteArray line;
    switch (m_stage) {
    case Stage::Connecting:
        return false;
    case Stage::StatusLine:
        if (!takeLine(line))
            return false;
        m_headBytes += line.size();
        // "HTTP/1.x 200 OK"
        if (line.size() < 12 || !line.startsWith("HTTP/1.") || line.at(8) != ' ') {
            end(false);
            return false;
        }
        m_outcome.status = line.mid(9, 3).toInt();
        if (m_outcome.status < 100 || (line.size() > 12 && line.at(12) != ' ')) {
            end(false);
            return false;
        }
        m_length.reset();
        m_transferEncoding.clear();
        m_contentType.clear();
        m_outcome.location.clear();
        m_stage = Stage::Headers;
        return true;
    case Stage::Headers: {
        if (!takeLine(line))
            return false;
        m_headBytes += line.size();
        if (m_headBytes > kMaxHeadBytes) {
            end(false);
            return false;
        }
        if (line.isEmpty())
            return headersEnded();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.front() == ' ' || line.front() == '\t') {
            end(false);
            return false;
        }
        const QByteArray name = line.first(colon).toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (name == "content-length") {
            bool number = false;
            const qint64 length = value.toLongLong(&number);
            // Two lengths that differ leave the body's end in doubt.
            if (!number || length < 0 || (m_length && *m_length != length)) {
                end(false);
                return false;
            }
            m_length = length;
        } else if (name == "transfer-encoding") {
            m_transferEncoding += (m_transferEncoding.isEmpty() ? "" : ",") + value.toLower();
        } else if (name == "content-type") {
            m_contentType = value;
        } else if (name == "location") {
            m_outcome.location = value;
        }
        return true;
    }
    case Stage::Length:
        takeBody(m_left);
        if (!m_ended && m_left == 0)
            end(true);
        return false;
    case Stage::ChunkSize: {
        if (!takeLine(line))
            return false;
        const QByteArray digits = line.first(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).trimmed();
        bool number = false;
        const qint64 size = digits.toLongLong(&number, 16);
        if (!number || size < 0 || digits.size() > 15) {
            end(false);
            return false;
        }
        m_left = size;
        m_headBytes = 0;
        m_stage = size == 0 ? Stage::Trailers : Stage::ChunkData;
        return true;
    }
    case Stage::ChunkData:
        takeBody(m_left);
        if (m_ended || m_left > 0)
            return false;
        m_stage = Stage::ChunkEnd;
        return true;
    case Stage::ChunkEnd:
        if (!takeLine(line))
            return false;
        if (!line.isEmpty()) {
            end(false);
            return false;
        }
        m_stage = Stage::ChunkSize;
        return true;
    case Stage::Trailers:
        if (!takeLine(line))
            return false;
        m_headBytes += line.size();
        if (m_headBytes > kMaxHeadBytes) {
            end(false);
            return false;
        }
        if (line.isEmpty())
            end(true);
        return !m_ended;
    case Stage::UntilClose:
        takeBody(std::numeric_limits<qint64>::max());
        return false;
    }
    return false;
}

// The head is whole: what it says decides whether any body is taken.
bool ArtworkExchange::headersEnded()
{
    const int status = m_outcome.status;
    // An interim reply; the real one follows.
    if (status < 200 && status != 101) {
        m_headBytes = 0;
        m_stage = Stage::StatusLine;
        return true;
    }
    // Anything but a picture ends here: a redirect's target is all it brings,
    // and the rest of anything else is never asked for.
    if (status < 200 || status >= 300) {
        end(false);
        return false;
    }
    if ((m_length && *m_length > ArtworkLoader::kMaxBodyBytes) || isVectorType(m_contentType)) {
        end(false);
        return false;
    }
    if (!m_transferEncoding.isEmpty()) {
        // Only chunked framing: a coding we do not undo is no picture's bytes.
        if (m_transferEncoding != "chunked") {
            end(false);
            return false;
        }
        m_stage = Stage::ChunkSize;
    } else if (status == 204 || (m_length && *m_length == 0)) {
        end(true);
        return false;
    } else if (m_length) {
        m_left = *m_length;
        m_stage = Stage::Length;
    } else {
        m_stage = Stage::UntilClose;
    }
    m_headBytes = 0;
    return true;
}

// Takes up to `most` bytes of body from what came.
void ArtworkExchange::takeBody(qint64 most)
{
    const qint64 size = std::min<qint64>(most, m_in.size() - m_at);
    if (size <= 0)
        return;
    const qsizetype at = std::exchange(m_at, m_at + size);
    take(m_in.sliced(at, size));
}

// One piece of body, up to the cap; the first bytes tell a picture from
// anything else.
void ArtworkExchange::take(QByteArray piece)
{
    m_left -= piece.size();
    m_size += piece.size();
    m_outcome.body.append(std::move(piece));
    if (m_size > ArtworkLoader::kMaxBodyBytes)
        return end(false);
    if (m_headChecked || m_size < ArtworkImage::kHeadBytes)
        return;
    m_headChecked = true;
    QByteArray head;
    for (qsizetype piece = 0; head.size() < ArtworkImage::kHeadBytes; ++piece)
        head += m_outcome.body.at(piece);
    if (ArtworkImage::formatOf(head).isEmpty())
        end(false);
}

void ArtworkExchange::failed(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError)
        return closed();
    // Nothing came: the next address may be reachable.
    m_outcome.unreachable = !m_received;
    end(false);
}

void ArtworkExchange::closed()
{
    if (m_ended)
        return;
    receive();
    // Only a body that runs to the close ends there; any other is cut short.
    if (!m_ended)
        end(m_stage == Stage::UntilClose);
}

void ArtworkExchange::end(bool ok)
{
    if (std::exchange(m_ended, true))
        return;
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
    m_in.clear();
    m_outcome.ok = ok && m_outcome.status >= 200 && m_outcome.status < 300;
    if (!m_outcome.ok)
        m_outcome.body.clear();
    if (m_pace)
        m_pace->stop();
    Q_EMIT ended();
}

ArtworkLoader *ArtworkLoader::shared()
{
    static QPointer<ArtworkLoader> loader;
    if (!loader)
        loader = new ArtworkLoader(QCoreApplication::instance());
    return loader;
}

ArtworkLoader::ArtworkLoader(QObject *parent)
    : QObject(parent)
    , m_images(kCacheKilobytes)
{}

ArtworkLoader::~ArtworkLoader()
{
    // Ends every suspended fetch now; each finds the loader closing and stops.
    m_closing = true;
    for (ArtworkExchange *exchange : QSet<ArtworkExchange *>(m_exchanges))
        exchange->abort();
    for (HostLookup *lookup : QSet<HostLookup *>(m_lookups))
        lookup->deliver(QHostInfo());
}

void ArtworkLoader::allowLoopbackPortForTests(quint16 port)
{
    s_loopbackTestPort = port;
}

void ArtworkLoader::setHooksForTests(TestHooks hooks)
{
    testHooks() = std::move(hooks);
}

QImage ArtworkLoader::image(const QString &key) const
{
    const QImage *cached = m_images.object(key);
    return cached ? *cached : QImage();
}

bool ArtworkLoader::hasFailed(const QString &key) const
{
    const auto failure = m_failures.constFind(key);
    return failure != m_failures.cend() && !failure->hasExpired();
}

void ArtworkLoader::acquire(const QUrl &url)
{
    const QString key = keyOf(url);
    Entry &entry = m_entries[key];
    ++entry.waiters;
    if (entry.queued || entry.running)
        return;
    entry.url = url;
    entry.host = url.host();
    entry.queued = true;
    m_line.push_back(key);
    pump();
}

void ArtworkLoader::release(const QString &key)
{
    const auto entry = m_entries.find(key);
    if (entry == m_entries.end() || entry->waiters == 0)
        return;
    // A fetch under way still ends and fills the cache; one in line is dropped by pump().
    if (--entry->waiters == 0 && !entry->queued && !entry->running)
        m_entries.erase(entry);
}

void ArtworkLoader::pump()
{
    // A fetch refused at once settles inside run(), which pumps again: the
    // outer loop carries on instead.
    if (std::exchange(m_pumping, true))
        return;
    // In line order, passing over the URLs of hosts that have their share
    // running. By index: a fetch that settles at once may add to the line.
    for (std::size_t at = 0; m_running < kMaxFetches && at < m_line.size();) {
        const QString key = m_line[at];
        const auto entry = m_entries.find(key);
        if (entry != m_entries.end() && entry->waiters > 0
            && m_runningPerHost.value(entry->host) >= kMaxFetchesPerHost) {
            ++at;
            continue;
        }
        m_line.erase(m_line.begin() + qsizetype(at));
        if (entry == m_entries.end())
            continue;
        entry->queued = false;
        if (entry->waiters == 0) {
            m_entries.erase(entry);
            continue;
        }
        entry->running = true;
        ++m_running;
        ++m_runningPerHost[entry->host];
        run(key, entry->url);
    }
    m_pumping = false;
}

void ArtworkLoader::settle(const QString &key, const QImage &image)
{
    const QString host = m_entries.take(key).host;
    --m_running;
    if (--m_runningPerHost[host] <= 0)
        m_runningPerHost.remove(host);
    if (image.isNull()) {
        for (auto failure = m_failures.begin(); m_failures.size() >= kMaxFailures && failure != m_failures.end();)
            failure = failure->hasExpired() ? m_failures.erase(failure) : std::next(failure);
        if (m_failures.size() >= kMaxFailures)
            m_failures.clear();
        m_failures.insert(key, QDeadlineTimer(kFailureMemory));
    } else {
        m_failures.remove(key);
        m_images.insert(key, new QImage(image), int(ArtworkImage::heldBytes(image) / 1024) + 1);
    }
    Q_EMIT finished(key, image);
    pump();
}

bool ArtworkLoader::mayConnect(const QHostAddress &address, int port) const
{
    if (PublicAddress::isPublic(address))
        return true;
    return s_loopbackTestPort != 0 && port == s_loopbackTestPort && address.isLoopback();
}

QCoro::Task<> ArtworkLoader::run(QString key, QUrl url)
{
    QPointer<ArtworkLoader> self(this);
    QImage image;
    // However the fetch ends, its slot is freed while the loader stays: one
    // that throws (a decode out of memory) has failed like any other.
    try {
        image = co_await fetch(std::move(url));
    } catch (...) {
        image = QImage();
    }
    if (self && !m_closing)
        settle(key, image);
}

QCoro::Task<QImage> ArtworkLoader::fetch(QUrl url)
{
    QPointer<ArtworkLoader> self(this);
    const int deadlineMs = testHooks().fetchDeadlineMs > 0 ? testHooks().fetchDeadlineMs : kFetchDeadlineMs;
    const QDeadlineTimer deadline(deadlineMs);
    for (int hop = 0; hop <= kMaxRedirects && isWebUrl(url) && !deadline.hasExpired(); ++hop) {
        const QList<QHostAddress> addresses = co_await resolve(url.host(), url.port(defaultPort(url)), deadline);
        if (!self || m_closing)
            co_return QImage();
        // The next address only when one could not be reached at all, as a
        // host with an address family this network lacks.
        Hop reply;
        for (const QHostAddress &address : addresses) {
            reply = co_await get(url, address, deadline);
            if (!self || m_closing)
                co_return QImage();
            if (!reply.unreachable)
                break;
        }
        if (isRedirect(reply.status) && !reply.location.isEmpty()) {
            url = url.resolved(QUrl::fromEncoded(reply.location, QUrl::StrictMode));
            continue;
        }
        if (!reply.ok)
            co_return QImage();
        if (testHooks().decode)
            co_return co_await QtConcurrent::run(WorkerPools::artwork(), testHooks().decode, std::move(reply.body));
        co_return co_await QtConcurrent::run(WorkerPools::artwork(), ArtworkImage::decode, std::move(reply.body));
    }
    co_return QImage();
}

QCoro::Task<QList<QHostAddress>> ArtworkLoader::resolve(QString host, int port, QDeadlineTimer deadline)
{
    QPointer<ArtworkLoader> self(this);
    QList<QHostAddress> addresses;
    if (QHostAddress literal; literal.setAddress(host)) {
        addresses.append(literal);
    } else {
        auto *lookup = new HostLookup(this);
        m_lookups.insert(lookup);
        if (!testHooks().lookup) {
            QHostInfo::lookupHost(host, lookup, &HostLookup::deliver);
        } else if (const std::optional<QHostInfo> answer = testHooks().lookup(host)) {
            QMetaObject::invokeMethod(
                lookup, [lookup, info = *answer] { lookup->deliver(info); }, Qt::QueuedConnection);
        }
        // Whichever of the answer and the deadline comes second finds nothing to resume.
        const std::optional<QHostInfo> info =
            co_await SignalWait::until(lookup, &HostLookup::answered, remaining(deadline));
        if (!self)
            co_return {};
        m_lookups.remove(lookup);
        lookup->deleteLater();
        if (m_closing || !info || info->error() != QHostInfo::NoError)
            co_return {};
        addresses = info->addresses();
    }
    // Only the addresses we may reach; the connection is pinned to one of them.
    addresses.removeIf([this, port](const QHostAddress &address) { return !mayConnect(address, port); });
    addresses.resize(std::min<qsizetype>(addresses.size(), kMaxAddresses));
    co_return addresses;
}

QCoro::Task<ArtworkLoader::Hop> ArtworkLoader::get(QUrl url, QHostAddress address, QDeadlineTimer deadline)
{
    QPointer<ArtworkLoader> self(this);
    auto *exchange = new ArtworkExchange(this);
    m_exchanges.insert(exchange);
    exchange->start(url, address);
    if (!exchange->hasEnded()) {
        // Whichever of the end and the deadline comes second finds nothing to resume.
        const auto ended = co_await SignalWait::until(exchange, &ArtworkExchange::ended, remaining(deadline));
        if (!self)
            co_return Hop{};
        if (!ended)
            exchange->abort();
    }
    // ended() may come from inside abort(): the exchange goes later.
    exchange->deleteLater();
    m_exchanges.remove(exchange);
    co_return exchange->takeOutcome();
}

#include "ArtworkLoader.moc"

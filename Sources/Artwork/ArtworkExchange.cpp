#include "Artwork/ArtworkExchange.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include "Artwork/ArtworkImage.h"

namespace {

// A host may not hold a fetch by sending a little now and then: from the
// request on, each window this long must bring at least this much of the body
// (or the whole of it), so a fetch slot goes to a slow host for seconds at most.
constexpr int kPaceWindowMs = 5'000;
constexpr qint64 kMinBytesPerWindow = 16 * 1024;
// Bytes the socket buffers ahead of us: a sender faster than we read waits on
// its socket instead of filling memory.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// A reply's status line and headers together, and a chunk's size line or trailer.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// The one type refused by its name alone, so that an SVG of megabytes is not
// taken in first; the leading bytes decide every other.
bool isVectorType(const QByteArray &contentType)
{
    return contentType.split(';').first().trimmed().toLower() == "image/svg+xml";
}

} // namespace

int ArtworkExchange::defaultPort(const QUrl &url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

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
    if (ArtworkLoader::testHooks().requestSent)
        ArtworkLoader::testHooks().requestSent();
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

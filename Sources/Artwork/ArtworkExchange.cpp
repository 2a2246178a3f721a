#include "Artwork/ArtworkExchange.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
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
// A reply's status lines and headers together, interim replies' included;
// and a chunk's size line, or the trailer.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// The body is kept in pieces this large, each filled before the next: one
// growing array would copy itself over and over, and a piece per read or per
// chunk would let a host that sends a few bytes at a time make us hold an
// array for each, sized for a whole read.
constexpr qsizetype kPieceBytes = 64 * 1024;

// The one type refused by its name alone, so that an SVG of megabytes is not
// taken in first; the leading bytes decide every other.
bool isVectorType(const QByteArray &contentType)
{
    return contentType.split(';').first().trimmed().toLower() == "image/svg+xml";
}

// Whether `name` is one word of visible characters, as a header's name is.
bool isFieldName(QByteArrayView name)
{
    return std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) > ' ' && uchar(c) < 0x7f; });
}

// The number `digits` spell in `base`, digits alone (no sign, space or
// prefix); anything above the body cap reads as one more than it.
std::optional<qint64> numberOf(QByteArrayView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : digits) {
        const char lower = char(c | 0x20);
        const int digit = c >= '0' && c <= '9'                         ? c - '0'
                          : base == 16 && lower >= 'a' && lower <= 'f' ? lower - 'a' + 10
                                                                       : -1;
        if (digit < 0)
            return std::nullopt;
        value = std::min(value * base + digit, ArtworkLoader::kMaxBodyBytes + 1);
    }
    return value;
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
        // What was consumed goes, the rest moving to the front of the same
        // array: one new array per read would be as many allocations.
        if (m_at > 0) {
            const qsizetype rest = m_in.size() - m_at;
            std::memmove(m_in.data(), m_in.constData() + m_at, size_t(rest));
            m_in.resize(rest);
            m_scanned = std::max<qsizetype>(0, m_scanned - m_at);
            m_at = 0;
        }
        // A line longer than any head may be is no reply of ours.
        if (m_in.size() > kMaxHeadBytes)
            return end(false);
        // Body with nothing before it: straight from the socket into the body.
        if (m_in.isEmpty()
            && (m_stage == Stage::Length || m_stage == Stage::ChunkData || m_stage == Stage::UntilClose)) {
            if (takeBody(nullptr, m_stage == Stage::UntilClose ? std::numeric_limits<qint64>::max() : m_left) <= 0)
                return;
            m_received = true;
            continue;
        }
        const qsizetype size = m_in.size();
        m_in.resize(size + kReadBufferBytes);
        const qint64 read = m_socket->read(m_in.data() + size, kReadBufferBytes);
        m_in.resize(size + std::max<qint64>(0, read));
        if (read <= 0)
            return;
        m_received = true;
    }
}

// The next line of what came, without its line end, counted into the head; it
// lies in m_in, and is good until m_in changes. Where none is whole yet, what
// was searched is not searched again: a line arriving a byte at a time costs
// no more than one arriving at once.
bool ArtworkExchange::takeLine(QByteArrayView &line)
{
    const qsizetype newline = m_in.indexOf('\n', std::max(m_at, m_scanned));
    if (newline < 0) {
        m_scanned = m_in.size();
        return false;
    }
    m_headBytes += newline + 1 - m_at;
    line = QByteArrayView(m_in).sliced(m_at, newline - m_at);
    m_at = newline + 1;
    if (line.endsWith('\r'))
        line.chop(1);
    // A carriage return anywhere else would end the line for one reader and not
    // for another.
    if (m_headBytes > kMaxHeadBytes || line.indexOf('\r') >= 0) {
        end(false);
        return false;
    }
    return true;
}

// One step of reading the reply from what came; false when it needs more.
bool ArtworkExchange::step()
{
    QByteArrayView line;
    switch (m_stage) {
    case Stage::Connecting:
        return false;
    case Stage::StatusLine: {
        if (!takeLine(line))
            return false;
        // "HTTP/1.x 200 OK"
        if (line.size() < 12 || !line.startsWith("HTTP/1.") || line.at(8) != ' ') {
            end(false);
            return false;
        }
        const std::optional<qint64> status = numberOf(line.sliced(9, 3), 10);
        if (!status || *status < 100 || (line.size() > 12 && line.at(12) != ' ')) {
            end(false);
            return false;
        }
        m_outcome.status = int(*status);
        m_length.reset();
        m_transferEncoding.clear();
        m_contentType.clear();
        m_location.clear();
        m_stage = Stage::Headers;
        return true;
    }
    case Stage::Headers: {
        if (!takeLine(line))
            return false;
        if (line.isEmpty())
            return headersEnded();
        // A name is one word: a space before the colon, or a line folded onto
        // the one before, makes what the header says a guess.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isFieldName(line.first(colon))) {
            end(false);
            return false;
        }
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
        if (name == "content-length") {
            const std::optional<qint64> length = numberOf(value, 10);
            // Two lengths that differ leave the body's end in doubt.
            if (!length || (m_length && *m_length != *length)) {
                end(false);
                return false;
            }
            m_length = length;
        } else if (name == "transfer-encoding") {
            m_transferEncoding += (m_transferEncoding.isEmpty() ? "" : ",") + value.toLower();
        } else if (name == "content-type") {
            m_contentType = value;
        } else if (name == "location") {
            // Two targets that differ leave the redirect in doubt.
            if (!m_location.isEmpty() && m_location != value) {
                end(false);
                return false;
            }
            m_location = value;
        }
        return true;
    }
    case Stage::Length:
        takeBuffered(m_left);
        if (!m_ended && m_left == 0)
            end(true);
        return false;
    case Stage::ChunkSize: {
        if (!takeLine(line))
            return false;
        const qsizetype semicolon = line.indexOf(';');
        const std::optional<qint64> size = numberOf(line.first(semicolon < 0 ? line.size() : semicolon).trimmed(), 16);
        // A chunk that would take the body past the cap is refused before it comes.
        if (!size || *size > ArtworkLoader::kMaxBodyBytes - m_size) {
            end(false);
            return false;
        }
        m_left = *size;
        m_headBytes = 0;
        m_stage = *size == 0 ? Stage::Trailers : Stage::ChunkData;
        return true;
    }
    case Stage::ChunkData:
        takeBuffered(m_left);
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
        if (line.isEmpty())
            end(true);
        return !m_ended;
    case Stage::UntilClose:
        takeBuffered(std::numeric_limits<qint64>::max());
        return false;
    }
    return false;
}

// A head is whole: what it says decides whether any body is taken.
bool ArtworkExchange::headersEnded()
{
    const int status = m_outcome.status;
    // An interim reply; the real one follows, its head counted with this one's.
    if (status < 200 && status != 101) {
        m_stage = Stage::StatusLine;
        return true;
    }
    // Only a whole head's target is followed.
    m_outcome.location = std::move(m_location);
    // Anything but a picture ends here: a redirect's target is all it brings,
    // and the rest of anything else is never asked for.
    if (status < 200 || status >= 300) {
        end(false);
        return false;
    }
    // A length beside chunks leaves the body's end in doubt.
    if ((m_length && !m_transferEncoding.isEmpty()) || (m_length && *m_length > ArtworkLoader::kMaxBodyBytes)
        || isVectorType(m_contentType)) {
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
void ArtworkExchange::takeBuffered(qint64 most)
{
    while (!m_ended && most > 0 && m_at < m_in.size()) {
        const qint64 taken = takeBody(m_in.constData() + m_at, std::min<qint64>(most, m_in.size() - m_at));
        m_at += taken;
        most -= taken;
    }
}

// Takes up to `most` bytes of body, from `data` or else from the socket, into
// the free end of the body's last piece (a new one when that is full), up to
// the cap; how many it took. The first bytes tell a picture from anything else.
qint64 ArtworkExchange::takeBody(const char *data, qint64 most)
{
    QList<QByteArray> &body = m_outcome.body;
    if (body.isEmpty() || body.last().size() == kPieceBytes) {
        body.append(QByteArray());
        body.last().reserve(kPieceBytes);
    }
    QByteArray &piece = body.last();
    const qsizetype at = piece.size();
    const qsizetype room = std::min<qint64>({most, kPieceBytes - at, ArtworkLoader::kMaxBodyBytes + 1 - m_size});
    piece.resize(at + room);
    qint64 taken = room;
    if (data)
        std::copy_n(data, room, piece.data() + at);
    else
        taken = std::max<qint64>(0, m_socket->read(piece.data() + at, room));
    piece.resize(at + taken);

    m_left -= taken;
    m_size += taken;
    if (m_size > ArtworkLoader::kMaxBodyBytes) {
        end(false);
    } else if (!m_headChecked && m_size >= ArtworkImage::kHeadBytes) {
        m_headChecked = true;
        QByteArray head;
        for (qsizetype next = 0; head.size() < ArtworkImage::kHeadBytes; ++next)
            head += body.at(next);
        if (ArtworkImage::formatOf(head).isEmpty())
            end(false);
    }
    return taken;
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

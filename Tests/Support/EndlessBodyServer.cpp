/*
 * Answers HTTP clients on loopback from one thread with a body that is repeated until time, the
 * client or the owner stops it. start() binds the listener, learns its port and launches run(),
 * which accepts a connection, hands it to serve() and closes it afterwards. The waits go through
 * waitFor(), whose short poll lets the destructor's flag end the thread. The request list crosses
 * threads under the mutex.
 */
#include "Support/EndlessBodyServer.h"

#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kPollMilliseconds = 50;
constexpr qsizetype kMaxRequestBytes = 64 * 1024;

// One chunk of the body, framed once and sent again and again.
QByteArray chunk()
{
    // 65536 bytes are announced as hex 10000, so the framed piece is 5 + 2 + 65536 + 2 = 65545
    // bytes.
    const QByteArray data(64 * 1024, ' ');
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

bool waitFor(int fd, short events, const std::atomic<bool> &stopping)
{
    while (!stopping.load()) {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, kPollMilliseconds);
        // POLLHUP alone still counts as ready, so bytes sent before a hang-up can be read.
        if (ready > 0)
            return (watched.revents & (POLLERR | POLLNVAL)) == 0;
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return false;
}

} // namespace

EndlessBodyServer::~EndlessBodyServer()
{
    // The flag goes up before the join, and the listener is closed after it because run() polls
    // that descriptor until then.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool EndlessBodyServer::start()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    // Port 0 in the bind lets the kernel choose; getsockname() wrote the chosen port into address.
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
    return true;
}

QUrl EndlessBodyServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QList<QByteArray> EndlessBodyServer::requestLines() const
{
    const std::lock_guard lock(m_mutex);
    return m_requestLines;
}

void EndlessBodyServer::run()
{
    while (waitFor(m_listener, POLLIN, m_stopping)) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serve(connection);
        ::close(connection);
    }
}

void EndlessBodyServer::serve(int connection)
{
    QByteArray request;
    while (!request.contains("\r\n\r\n")) {
        char buffer[4096];
        if (request.size() > kMaxRequestBytes || !waitFor(connection, POLLIN, m_stopping))
            return;
        const ssize_t received = ::recv(connection, buffer, sizeof(buffer), 0);
        if (received <= 0)
            return;
        request.append(buffer, received);
    }
    {
        const std::lock_guard lock(m_mutex);
        m_requestLines.append(request.left(request.indexOf("\r\n")));
    }

    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    if (::send(connection, header.constData(), size_t(header.size()), MSG_NOSIGNAL) != header.size())
        return;
    static const QByteArray piece = chunk();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kPourSeconds);
    qsizetype offset = 0;
    while (std::chrono::steady_clock::now() < until && waitFor(connection, POLLOUT, m_stopping)) {
        const ssize_t sent =
            ::send(connection, piece.constData() + offset, size_t(piece.size() - offset), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return; // the client closed it
        if (sent > 0) {
            m_poured += sent;
            // A partial send resumes where it stopped, which keeps the chunk framing intact:
            // offset 65000 plus 545 sent wraps to 0.
            offset = (offset + sent) % piece.size();
        }
    }
}

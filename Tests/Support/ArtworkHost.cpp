#include "Support/ArtworkHost.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// What one connection is sending: the bytes of the reply's head still to go,
// then those of the body, for one path.
struct ArtworkHost::Sending {
    QByteArray path;
    qint64 headLeft = 0;
    qint64 bodyLeft = 0;
};

ArtworkHost::ArtworkHost(int addresses)
    : m_addresses(addresses)
{
    start();
    m_started.acquire();
}

ArtworkHost::~ArtworkHost()
{
    quit();
    wait();
}

QString ArtworkHost::url(const QByteArray &path, const QString &host) const
{
    return QStringLiteral("http://%1:%2%3").arg(host).arg(m_port).arg(QString::fromLatin1(path));
}

void ArtworkHost::serve(const QByteArray &path, Resource resource)
{
    const QMutexLocker locker(&m_lock);
    m_resources.insert(path, std::move(resource));
}

int ArtworkHost::requests(const QByteArray &path) const
{
    const QMutexLocker locker(&m_lock);
    return m_records.value(path).requests;
}

qint64 ArtworkHost::bodyBytesSent(const QByteArray &path) const
{
    const QMutexLocker locker(&m_lock);
    return m_records.value(path).bodyBytesSent;
}

int ArtworkHost::sentInFull(const QByteArray &path) const
{
    const QMutexLocker locker(&m_lock);
    return m_records.value(path).sentInFull;
}

int ArtworkHost::closedConnections() const
{
    const QMutexLocker locker(&m_lock);
    return m_closed;
}

void ArtworkHost::run()
{
    std::vector<std::unique_ptr<QTcpServer>> servers;
    m_listening = true;
    for (int address = 1; address <= m_addresses; ++address) {
        auto &server = servers.emplace_back(std::make_unique<QTcpServer>());
        m_listening = m_listening && server->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(address)), m_port);
        m_port = server->serverPort();
        QObject::connect(server.get(), &QTcpServer::newConnection, server.get(), [this, server = server.get()] {
            while (QTcpSocket *socket = server->nextPendingConnection())
                accept(socket);
        });
    }
    m_started.release();
    exec();
}

void ArtworkHost::accept(QTcpSocket *socket)
{
    // Held by the socket's handlers, so it lives as long as they do.
    auto sending = std::make_shared<Sending>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
        {
            const QMutexLocker locker(&m_lock);
            ++m_closed;
        }
        socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, sending](qint64 written) {
        const qint64 head = std::min(written, sending->headLeft);
        sending->headLeft -= head;
        const qint64 body = std::min(written - head, sending->bodyLeft);
        if (body == 0)
            return;
        sending->bodyLeft -= body;
        const QMutexLocker locker(&m_lock);
        Record &record = m_records[sending->path];
        record.bodyBytesSent += body;
        if (sending->bodyLeft == 0)
            ++record.sentInFull;
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, sending] {
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        // One request at a time: the client sends the next after this answer.
        while (request.contains("\r\n\r\n")) {
            const qsizetype end = request.indexOf("\r\n\r\n") + 4;
            const QByteArray path = request.left(request.indexOf("\r\n")).split(' ').value(1);
            request.remove(0, end);
            answer(socket, *sending, path);
        }
        socket->setProperty("request", request);
    });
}

void ArtworkHost::answer(QTcpSocket *socket, Sending &sending, const QByteArray &path)
{
    Resource resource{"text/plain", "missing", Pace::whole};
    QByteArray status = "404 Not Found";
    {
        const QMutexLocker locker(&m_lock);
        ++m_records[path].requests;
        if (const auto found = m_resources.constFind(path); found != m_resources.cend()) {
            resource = *found;
            status = "200 OK";
        }
    }
    const QByteArray head = "HTTP/1.1 " + status + "\r\nContent-Type: " + resource.contentType
                            + "\r\nContent-Length: " + QByteArray::number(resource.body.size()) + "\r\n\r\n";
    if (resource.pace == Pace::silent)
        return;
    sending.path = path;
    sending.headLeft = head.size();
    sending.bodyLeft = resource.body.size();
    if (resource.pace == Pace::whole) {
        socket->write(head + resource.body);
        return;
    }
    if (resource.pace == Pace::pausing) {
        socket->write(head + resource.body.left(kPauseAfterBytes));
        // A client that hung up is gone by then, and its socket with it.
        QTimer::singleShot(kPauseMs, socket,
                           [socket, rest = resource.body.mid(kPauseAfterBytes)] { socket->write(rest); });
        return;
    }
    socket->write(head);
    auto *drip = new QTimer(socket);
    QObject::connect(drip, &QTimer::timeout, socket,
                     [socket, drip, body = resource.body, sent = qsizetype(0)]() mutable {
                         socket->write(body.mid(sent++, 1));
                         if (sent >= body.size())
                             drip->deleteLater();
                     });
    drip->start(kTrickleIntervalMs);
}

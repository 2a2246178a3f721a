/*
 * Collects each connection's bytes in m_requests until a blank line ends the header, then
 * respond() answers with one file or a 404 and closes the connection. A buffer lives as long as
 * its socket. start() must succeed before baseURL() gives a usable address.
 */
#include "LoopbackMediaServer.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

LoopbackMediaServer::LoopbackMediaServer(QString folder, QObject *parent)
    : QTcpServer(parent)
    , m_folder(std::move(folder))
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, this, [this, socket] { m_requests.remove(socket); });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                QByteArray &request = m_requests[socket];
                request += socket->readAll();
                if (request.contains("\r\n\r\n"))
                    respond(socket, std::exchange(request, {}));
            });
        }
    });
}

bool LoopbackMediaServer::start()
{
    // Port 0 lets the system choose a free port, so parallel runs don't collide.
    return listen(QHostAddress::LocalHost, 0);
}

QString LoopbackMediaServer::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void LoopbackMediaServer::respond(QTcpSocket *socket, const QByteArray &request)
{
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray method = line.value(0);
    // "GET /a.mp3?x=1 HTTP/1.1" gives "a.mp3": the query goes first, then the leading slash.
    const QString name = QString::fromUtf8(line.value(1)).section(u'?', 0, 0).mid(1);
    QFile file(m_folder + u'/' + name);
    // Only a plain name directly in the folder passes: "/../x" becomes "../x" and is refused for
    // its slash.
    const bool found = !name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'.') && QFileInfo(file).isFile()
                       && file.open(QIODevice::ReadOnly);
    QByteArray head;
    QByteArray body;
    if (found) {
        body = file.readAll();
        const QByteArray type = name.endsWith(QStringLiteral(".m4a")) ? "audio/mp4" : "audio/mpeg";
        head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size());
    } else {
        body = "not found";
        head =
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size());
    }
    socket->write(head + "\r\nConnection: close\r\n\r\n");
    // HEAD keeps the Content-Length of the matching GET.
    if (method != "HEAD")
        socket->write(body);
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
}

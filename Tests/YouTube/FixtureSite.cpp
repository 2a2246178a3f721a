#include "FixtureSite.h"

#include <unistd.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

FixtureSite::Listening &FixtureSite::listening()
{
    static Listening value;
    return value;
}

FixtureSite::FixtureSite(QObject *parent)
    : QObject(parent)
    , m_server(new QSslServer(this))
{}

FixtureSite::~FixtureSite()
{
    // The socket belongs to the process; the next site of the same test adopts it.
    m_server->close();
}

bool FixtureSite::start()
{
    const Listening &listen = listening();
    QFile certificateFile(listen.certificatePath);
    QFile keyFile(listen.keyPath);
    if (listen.socket < 0 || !certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(&certificateFile, QSsl::Pem));
    configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(configuration);
    connect(m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *pending = m_server->nextPendingConnection()) {
            auto *socket = static_cast<QSslSocket *>(pending);
            connect(socket, &QIODevice::readyRead, this, [this, socket] { respond(socket); });
            connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
            if (socket->bytesAvailable())
                respond(socket);
        }
    });
    return m_server->setSocketDescriptor(dup(listen.socket));
}

void FixtureSite::setPage(const QString &pathAndQuery, const QByteArray &html)
{
    m_pages.insert(pathAndQuery, html);
}

void FixtureSite::setDropped(const QString &pathAndQuery, bool dropped)
{
    if (dropped)
        m_dropped.insert(pathAndQuery);
    else
        m_dropped.remove(pathAndQuery);
}

void FixtureSite::setStalled(const QString &pathAndQuery)
{
    m_stalled.insert(pathAndQuery);
}

void FixtureSite::respond(QSslSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    if (!buffer.contains("\r\n\r\n"))
        return;
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    buffer.clear();
    const QString target = requestLine.size() >= 2 ? QString::fromUtf8(requestLine[1]) : QString();
    m_requests.append(target);
    if (m_dropped.contains(target)) {
        socket->abort();
        return;
    }
    if (m_stalled.contains(target))
        return;
    const auto page = m_pages.constFind(target);
    const bool found = page != m_pages.constEnd();
    const QByteArray body = found ? *page : QByteArray("not here");
    QByteArray reply = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    reply += "Content-Type: " + QByteArray(found ? "text/html; charset=utf-8" : "text/plain") + "\r\n";
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    reply += "Cache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
    socket->write(reply);
    socket->disconnectFromHost();
}

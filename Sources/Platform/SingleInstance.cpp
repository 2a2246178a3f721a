#include "Platform/SingleInstance.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include "BuildConfig.h"
#include "Foundation/FileHandle.h"

namespace {

constexpr char kAck = 'k';
constexpr qint64 kHeaderBytes = 4;

// A folder only we can enter: owned by us, not a symlink, mode 0700.
bool isPrivateFolder(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

QString privateFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    const QString fallback = QDir::tempPath() + QStringLiteral("/cratewise-%1").arg(::getuid());
    if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(fallback) ? fallback : QString();
}

// The listening lock: an exclusive lock the kernel holds until the handle goes
// (or the process does, however it ends), so nothing is written, synced or left
// stale. Invalid when it cannot be had within `timeoutMs`.
FileHandle lockForListening(const QString &path, int timeoutMs)
{
    FileHandle file(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.isValid())
        return file;
    const QDeadlineTimer deadline(timeoutMs);
    while (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
            return {};
        QThread::msleep(5);
    }
    return file;
}

QByteArray frame(const QString &message)
{
    const QByteArray payload = message.toUtf8();
    QByteArray out(kHeaderBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

} // namespace

QString SingleInstance::defaultServerPath()
{
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return {};
    // One instance per settings folder: a second HOME or XDG_CONFIG_HOME is a second user.
    const QByteArray key = QByteArray(BuildConfig::appId) + '\n'
                           + QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/cratewise-") + QString::fromLatin1(digest);
}

SingleInstance::ForwardResult SingleInstance::forward(const QString &message, const QString &serverPath, int timeoutMs)
{
    if (serverPath.isEmpty())
        return ForwardResult::noInstance;
    QLocalSocket socket;
    socket.connectToServer(serverPath);
    if (!socket.waitForConnected(timeoutMs)) {
        return socket.error() == QLocalSocket::SocketTimeoutError ? ForwardResult::failed : ForwardResult::noInstance;
    }
    const QByteArray bytes = frame(message);
    if (bytes.size() - kHeaderBytes > kMaxMessageBytes)
        return ForwardResult::failed;
    socket.write(bytes);
    if (!socket.waitForBytesWritten(timeoutMs))
        return ForwardResult::failed;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return ForwardResult::failed;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAck ? ForwardResult::delivered : ForwardResult::failed;
}

SingleInstance::SingleInstance(QString serverPath, QObject *parent)
    : QObject(parent)
    , m_serverPath(std::move(serverPath))
{}

SingleInstance::~SingleInstance() = default;

SingleInstance::ListenResult SingleInstance::listen()
{
    if (m_serverPath.isEmpty())
        return ListenResult::unavailable;
    if (m_server && m_server->isListening())
        return ListenResult::listening;

    // With an access option Qt binds elsewhere and renames over the path, which
    // would silently take the socket of a live instance: look first, and hold a
    // lock so two processes starting together cannot both decide they are first.
    const FileHandle lock = lockForListening(m_serverPath + QStringLiteral(".lock"), kConnectionTimeoutMs);
    if (!lock.isValid())
        return ListenResult::unavailable;
    QLocalSocket probe;
    probe.connectToServer(m_serverPath);
    if (probe.waitForConnected(1000))
        return ListenResult::otherInstance;
    // Nobody answers: whatever is there was left by a process that is gone.
    QLocalServer::removeServer(m_serverPath);

    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_serverPath))
        return ListenResult::unavailable;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return ListenResult::listening;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QTimer::singleShot(kConnectionTimeoutMs, socket, [socket] { drop(socket); });
        read(socket);
    }
}

void SingleInstance::drop(QLocalSocket *socket)
{
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::read(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < kHeaderBytes)
        return;
    char header[kHeaderBytes];
    socket->peek(header, kHeaderBytes);
    const qint64 length = qFromBigEndian<quint32>(header);
    if (length > kMaxMessageBytes) {
        drop(socket);
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + length)
        return;
    socket->skip(kHeaderBytes);
    const QString message = QString::fromUtf8(socket->read(length));
    // One message per connection; anything after it is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);

    const QPointer<QLocalSocket> guard(socket);
    Q_EMIT messageReceived(message);
    if (!guard)
        return;
    socket->putChar(kAck);
    socket->flush();
    socket->disconnectFromServer();
}

#pragma once

#include <optional>

#include <QAbstractSocket>
#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QObject>
#include <QUrl>

#include "Artwork/ArtworkLoader.h"

class QTimer;

// One GET of one cover URL from one checked address, on a connection of its
// own, with the reply's framing read here. It exists so that a body is read
// only as fast as we take it, from its first byte: the socket reads ahead at
// most a small buffer, and while we take nothing it takes nothing and the host
// waits. (A network manager's reply applies its read buffer only once its
// network thread hears of it, after the request has gone: until then that
// thread takes in whatever the host sends.) It ends at the head for anything
// that is no picture, at the body cap, at the first bytes of what is no JPEG,
// PNG or WebP, and when the body comes too slowly; the overall deadline is its
// caller's. What it holds of a head, of a chunk's framing and of a body is
// bounded, and a reply framed so that two readers could take it differently is
// refused. No cookies, no proxy, no compression; TLS checks the host's name.
//
// Owner: ArtworkLoader, which creates one per request and deletes it later once
// it has ended. Thread: the loader's (GUI). Cancellation: abort() ends it as
// failed; ended() is emitted once, perhaps from inside start() or abort().
class ArtworkExchange final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArtworkExchange)

public:
    using QObject::QObject;

    static int defaultPort(const QUrl &url);

    // Connects to `address` and asks it for `url`, naming the URL's host.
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
    bool takeLine(QByteArrayView &line);
    bool headersEnded();
    void takeBuffered(qint64 most);
    qint64 takeBody(const char *data, qint64 most);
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
    // How far m_in was searched for a line end.
    qsizetype m_scanned = 0;
    qsizetype m_headBytes = 0;
    qint64 m_left = 0;
    std::optional<qint64> m_length;
    QByteArray m_transferEncoding;
    QByteArray m_contentType;
    QByteArray m_location;
    // Body bytes taken, in all.
    qint64 m_size = 0;
    qint64 m_sizeAtLastWindow = 0;
    bool m_headChecked = false;
    bool m_received = false;
    bool m_ended = false;
    ArtworkLoader::Hop m_outcome;
};

#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QThread>

// A remote host of cover art on 127.0.0.1, on a thread of its own so that it
// keeps its pace whatever the test's thread is doing. It answers each GET by
// its path with the resource set for that path, at that resource's pace, on
// keep-alive connections, and records what it was asked and what it sent.
// Other names of this machine reach it too ("localhost"), and so do further
// loopback addresses it may answer on, all on one port.
//
// Owner: the test. Thread: its own; every method may be called from any thread.
// Cancellation: destroying it closes every connection and joins the thread.
class ArtworkHost final : private QThread {
public:
    enum class Pace {
        whole,   // as fast as the client reads
        pausing, // kPauseAfterBytes of body, the rest kPauseMs later to a client still there
        trickle, // one byte of body every kTrickleIntervalMs, never idle for long
        silent,  // the request is read and never answered
    };
    struct Resource {
        QByteArray contentType = "image/png";
        QByteArray body;
        Pace pace = Pace::whole;
    };
    static constexpr qint64 kPauseAfterBytes = 16 * 1024;
    static constexpr int kPauseMs = 5000;
    static constexpr int kTrickleIntervalMs = 200;

    // Answers at 127.0.0.1 and, with `addresses` above one, at 127.0.0.2 and on.
    explicit ArtworkHost(int addresses = 1);
    ~ArtworkHost() override;
    ArtworkHost(const ArtworkHost &) = delete;
    ArtworkHost &operator=(const ArtworkHost &) = delete;

    quint16 port() const { return m_port; }
    // Whether every address took the port.
    bool isListening() const { return m_listening; }
    // http://<host>:<port><path>
    QString url(const QByteArray &path, const QString &host = QStringLiteral("127.0.0.1")) const;
    // Unknown paths answer 404.
    void serve(const QByteArray &path, Resource resource);

    int requests(const QByteArray &path) const;
    // Bytes of the body of `path` the kernel took, over every request for it.
    qint64 bodyBytesSent(const QByteArray &path) const;
    // Requests for `path` whose whole body the kernel took.
    int sentInFull(const QByteArray &path) const;
    // Connections the client has closed.
    int closedConnections() const;

private:
    struct Record {
        int requests = 0;
        qint64 bodyBytesSent = 0;
        int sentInFull = 0;
    };

    struct Sending;

    void run() override;
    void accept(class QTcpSocket *socket);
    void answer(class QTcpSocket *socket, Sending &sending, const QByteArray &path);

    mutable QMutex m_lock;
    QHash<QByteArray, Resource> m_resources;
    QHash<QByteArray, Record> m_records;
    int m_closed = 0;
    const int m_addresses;
    quint16 m_port = 0;
    bool m_listening = false;
    QSemaphore m_started;
};

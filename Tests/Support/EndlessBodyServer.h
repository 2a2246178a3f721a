#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include <QByteArray>
#include <QList>
#include <QUrl>

// An HTTP server on 127.0.0.1 whose every reply is a 200 with a chunked body that
// never ends, written as fast as the socket takes it. It runs on a thread of its
// own with blocking sockets, so nothing on the test's threads paces it: a client
// that reads slower than loopback carries is flooded as a hostile server would.
//
// Owner: the test. Thread: its own; the methods may be called from any thread.
// Bounds: connections are served one at a time, each until the client closes it
// or for kPourSeconds at most. Cancellation: destroying it closes every socket
// and joins the thread.
class EndlessBodyServer final {
public:
    static constexpr int kPourSeconds = 60;

    EndlessBodyServer() = default;
    ~EndlessBodyServer();
    EndlessBodyServer(const EndlessBodyServer &) = delete;
    EndlessBodyServer &operator=(const EndlessBodyServer &) = delete;

    bool start();
    QUrl baseUrl() const;
    // The request line of each request received, e.g. "GET /api/sessions HTTP/1.1".
    QList<QByteArray> requestLines() const;
    // Bytes of body, chunk framing included, the kernel took, over all connections.
    qint64 bytesPoured() const { return m_poured.load(); }

private:
    void run();
    void serve(int connection);

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::atomic<qint64> m_poured = 0;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requestLines;
    std::thread m_thread;
};

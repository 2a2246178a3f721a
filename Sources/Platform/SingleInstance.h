#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One running application per user and settings folder. The first process listens
// on a local socket in the user's private runtime folder; a later process hands its
// message (a link, or an empty text meaning "bring a window up") to it and exits.
//
// Wire format, both ways bounded: a 4-byte big-endian length, then that many bytes
// of UTF-8 (at most kMaxMessageBytes); the listener answers one byte once the
// message has been handled. Anything longer, or slower than kConnectionTimeoutMs,
// is dropped unread.
//
// Owner: the application object (listener); forward() is a blocking call made
// before any application object exists. Thread: GUI thread. Destroying the
// listener closes the socket and drops half-read connections.
class SingleInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    static constexpr qint64 kMaxMessageBytes = 8 * 1024;
    static constexpr int kConnectionTimeoutMs = 5000;

    enum class ForwardResult {
        delivered,  // the running instance took the message
        noInstance, // nobody listens: this process is the first
        failed,     // somebody listens but did not answer in time
    };
    enum class ListenResult { listening, otherInstance, unavailable };

    // The socket path of this user and settings folder: in $XDG_RUNTIME_DIR, else in
    // a private 0700 folder of ours under the temporary folder. Empty when no such
    // folder can be trusted; then the application runs without a single instance.
    static QString defaultServerPath();

    // Sends `message` to the process listening at `serverPath` and waits for its answer.
    static ForwardResult forward(const QString &message, const QString &serverPath = defaultServerPath(),
                                 int timeoutMs = 3000);

    explicit SingleInstance(QString serverPath = defaultServerPath(), QObject *parent = nullptr);
    ~SingleInstance() override;

    const QString &serverPath() const { return m_serverPath; }

    // Starts listening; a socket left behind by a process that is gone is replaced.
    ListenResult listen();

Q_SIGNALS:
    // Handled before the sender is answered.
    void messageReceived(const QString &message);

private:
    void accept();
    void read(QLocalSocket *socket);
    static void drop(QLocalSocket *socket);

    QString m_serverPath;
    QLocalServer *m_server = nullptr;
};

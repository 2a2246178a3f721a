#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>

class QSslServer;
class QSslSocket;

// The video site's stand-in for browser tests: a few pages served over HTTPS on
// 127.0.0.1 from an already listening socket, whose port the test process passes
// to WebEngine in host-resolver rules before the application object exists.
// Its certificate and key are made with openssl when the process starts and
// trusted by WebEngine through the key's hash. GUI thread; stops with the object.
class FixtureSite final : public QObject {
    Q_OBJECT

public:
    // Set up by the test main before QApplication: the listening socket, its
    // port, and the PEM files of the certificate and key.
    struct Listening {
        int socket = -1;
        quint16 port = 0;
        QString certificatePath;
        QString keyPath;
    };
    static Listening &listening();

    explicit FixtureSite(QObject *parent = nullptr);
    ~FixtureSite() override;

    bool start();
    // `pathAndQuery` as the browser requests it ("/", "/watch?v=…").
    void setPage(const QString &pathAndQuery, const QByteArray &html);
    // Requests for `pathAndQuery` get the connection closed without an answer.
    void setDropped(const QString &pathAndQuery, bool dropped);
    // Requests for `pathAndQuery` are read and never answered; the connection stays open.
    void setStalled(const QString &pathAndQuery);
    // Every request line's path and query, in order.
    const QStringList &requests() const { return m_requests; }

private:
    void respond(QSslSocket *socket);

    QSslServer *m_server;
    QHash<QString, QByteArray> m_pages;
    QHash<QSslSocket *, QByteArray> m_buffers;
    QStringList m_requests;
    QSet<QString> m_dropped;
    QSet<QString> m_stalled;
};

#pragma once

#include <QHash>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// Serves the files of one folder over plain HTTP on 127.0.0.1 (GET and HEAD,
// whole files only, 404 for anything else): the video site's media as the
// real yt-dlp sees it in tests and benchmarks. GUI thread; stops with the object.
class LoopbackMediaServer final : public QTcpServer {
    Q_OBJECT

public:
    explicit LoopbackMediaServer(QString folder, QObject *parent = nullptr);

    bool start();
    QString baseURL() const; // "http://127.0.0.1:<port>"

private:
    void respond(QTcpSocket *socket, const QByteArray &request);

    QString m_folder;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

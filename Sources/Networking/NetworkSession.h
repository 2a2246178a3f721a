#pragma once

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>

class CookieStore;

// The process-wide network access manager every service call goes through,
// with the persistent cookie jar. Created on first use on the GUI thread and
// owned by the application object.
class NetworkSession final : public QNetworkAccessManager {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkSession)

public:
    static NetworkSession *shared();
    static CookieStore *cookieStore();
    static QString cookieFilePath();

    // Drops the manager and its jar; the next call builds them again from the
    // jar file, as a new launch would.
    static void reset();

Q_SIGNALS:
    // Every request handed to the network, as sent (tests read its settings).
    void requestStarted(const QNetworkRequest &request, const QByteArray &verb);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    explicit NetworkSession(QObject *parent);
};

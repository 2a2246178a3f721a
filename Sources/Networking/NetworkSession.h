#pragma once

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>

class CookieStore;

// The process-wide network access manager every service call goes through,
// with the cookie jar whose persistent cookies live in the secret store, in an
// item beside the account's. Created on first use on the GUI thread and owned
// by the application object.
class NetworkSession final : public QNetworkAccessManager {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkSession)

public:
    static NetworkSession *shared();
    static CookieStore *cookieStore();
    // Where older versions kept the cookies; moved into the secret store once.
    static QString cookieFilePath();
    // The secret-store item of the cookies. Tests sharing one keyring give each
    // process an item of its own; set before the first use.
    static void setCookieItem(const QString &service, const QString &key);
    static QString cookieItemService();
    static QString cookieItemKey();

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

#include "Networking/NetworkSession.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>

#include "BuildConfig.h"
#include "Platform/CookieStore.h"
#include "Platform/SecretStore.h"

namespace {

QPointer<NetworkSession> s_shared;

struct CookieItem {
    QString service = QString::fromLatin1(BuildConfig::appId) + QStringLiteral(".account");
    QString key = QStringLiteral("service-cookies");
};

CookieItem &cookieItem()
{
    static CookieItem item;
    return item;
}

SecretStore &secrets()
{
    static SecretStore store;
    return store;
}

} // namespace

NetworkSession::NetworkSession(QObject *parent) : QNetworkAccessManager(parent)
{
    setCookieJar(new CookieStore(secrets(), cookieItem().service, cookieItem().key, cookieFilePath(), this));
}

void NetworkSession::setCookieItem(const QString &service, const QString &key)
{
    cookieItem() = CookieItem{service, key};
}

QString NetworkSession::cookieItemService() { return cookieItem().service; }
QString NetworkSession::cookieItemKey() { return cookieItem().key; }

NetworkSession *NetworkSession::shared()
{
    if (!s_shared)
        s_shared = new NetworkSession(QCoreApplication::instance());
    return s_shared;
}

CookieStore *NetworkSession::cookieStore()
{
    return static_cast<CookieStore *>(shared()->cookieJar());
}

QString NetworkSession::cookieFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Cratewise/cookies");
}

void NetworkSession::reset()
{
    delete s_shared.data();
}

QNetworkReply *NetworkSession::createRequest(Operation op, const QNetworkRequest &request,
                                             QIODevice *outgoingData)
{
    QByteArray verb;
    switch (op) {
    case GetOperation: verb = "GET"; break;
    case PostOperation: verb = "POST"; break;
    case PutOperation: verb = "PUT"; break;
    case DeleteOperation: verb = "DELETE"; break;
    case HeadOperation: verb = "HEAD"; break;
    default: verb = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(); break;
    }
    Q_EMIT requestStarted(request, verb);
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
}

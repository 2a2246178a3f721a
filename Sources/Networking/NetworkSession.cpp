#include "Networking/NetworkSession.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include "BuildConfig.h"
#include "Platform/CookieStore.h"
#include "Platform/SecretStore.h"

namespace {

// Owns the manager's thread, the manager and the jar; a child of the
// application object, so all three go with it.
class SessionHost final : public QObject {
public:
    explicit SessionHost(QObject *parent)
        : QObject(parent)
    {}
    ~SessionHost() override
    {
        // The manager is deleted on its own thread; its replies go with it.
        if (session)
            QMetaObject::invokeMethod(
                session, [doomed = session] { delete doomed; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        delete cookies;
    }
    Q_DISABLE_COPY_MOVE(SessionHost)

    QThread thread;
    NetworkSession *session = nullptr;
    CookieStore *cookies = nullptr;
};

QPointer<SessionHost> s_host;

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

NetworkSession::NetworkSession(CookieStore *cookies)
{
    setCookieJar(cookies);
    // The jar stays on the GUI thread when the manager moves to its own.
    cookies->setParent(nullptr);
    // Nothing is sent before the stored cookies are in the jar: the first calls of
    // a launch need the session cookie.
    if (!cookies->isLoaded()) {
        m_jobs.hold();
        connect(
            cookies, &CookieStore::loaded, this, [this] { m_jobs.release(this); }, Qt::DirectConnection);
    }
}

void NetworkSession::setCookieItem(const QString &service, const QString &key)
{
    cookieItem() = CookieItem{service, key};
}

QString NetworkSession::cookieItemService()
{
    return cookieItem().service;
}
QString NetworkSession::cookieItemKey()
{
    return cookieItem().key;
}

NetworkSession *NetworkSession::shared()
{
    if (!s_host) {
        // Recorded first: whatever runs from here on finds this one.
        auto *host = new SessionHost(QCoreApplication::instance());
        s_host = host;
        // Its stored cookies are read in the background; requests wait for them.
        host->cookies = new CookieStore(secrets(), cookieItem().service, cookieItem().key, cookieFilePath());
        host->thread.setObjectName(QStringLiteral("Network"));
        host->thread.start();
        host->session = new NetworkSession(host->cookies);
        host->session->moveToThread(&host->thread);
    }
    return s_host->session;
}

CookieStore *NetworkSession::cookieStore()
{
    shared();
    return s_host->cookies;
}

QString NetworkSession::cookieFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Cratewise/cookies");
}

void NetworkSession::reset()
{
    delete s_host.data();
}

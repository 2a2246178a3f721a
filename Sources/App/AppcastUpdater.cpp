#include "App/AppcastUpdater.h"

#include <memory>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QNetworkRequest>
#include <QSettings>

#include "Networking/HTTPSupport.h"

namespace {

struct Fetched {
    bool ok = false;
    QByteArray body;
    QString problem;
};

Fetched fetchFailed(const QString &problem)
{
    Fetched out;
    out.problem = problem;
    return out;
}

bool isAcceptedFeedURL(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain http only for a feed served on this machine (development, tests).
    const QString host = url.host();
    return url.scheme() == QLatin1String("http")
           && (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1")
               || host == QLatin1String("::1"));
}

QNetworkRequest feedRequest(const QUrl &url, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setAttribute(HTTPSupport::kTimeoutAttribute, qint64(timeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The service's session cookie has no business with the update feed.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

Fetched fetchedFrom(const HTTPSupport::Sent &reply)
{
    if (reply.tooLarge)
        return fetchFailed(AppcastUpdater::tr("The update feed is too large."));
    if (reply.timedOut || reply.error == QNetworkReply::OperationCanceledError)
        return fetchFailed(AppcastUpdater::tr("The request timed out."));
    if (reply.error != QNetworkReply::NoError)
        return fetchFailed(reply.errorString);
    const int status = reply.status.value_or(0);
    if (status < 200 || status > 299)
        return fetchFailed(AppcastUpdater::tr("The update server answered with status %1.").arg(status));
    Fetched out;
    out.ok = true;
    out.body = HTTPSupport::joined(reply.body);
    return out;
}

QCoro::Task<Fetched> fetch(QUrl url, std::chrono::milliseconds timeout)
{
    const HTTPSupport::Sent reply = co_await HTTPSupport::send(feedRequest(url, timeout), QByteArray("GET"),
                                                               QByteArray(), AppcastUpdater::kMaxFeedBytes);
    co_return fetchedFrom(reply);
}

// Release notes and error texts come from outside: never rich text.
void setPlainInformativeText(QMessageBox *box, const QString &text)
{
    box->setInformativeText(text);
    box->setTextFormat(Qt::PlainText);
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

QString invalidFeedAddress()
{
    return AppcastUpdater::tr("The update feed address is not valid.");
}
QString unsignedFeed()
{
    return AppcastUpdater::tr("The update feed is not signed with this app's key.");
}
QString unreadableFeed()
{
    return AppcastUpdater::tr("The update feed could not be read.");
}

} // namespace

AppcastUpdater::AppcastUpdater(const BundleInfo &bundle, QString currentVersion, QObject *parent)
    : QObject(parent)
    , m_feedURL(bundle.string(QLatin1String(kFeedURLKey)), QUrl::StrictMode)
    , m_publicKey(bundle.string(QLatin1String(kPublicKeyKey)).toLatin1())
    , m_currentVersion(QVersionNumber::fromString(currentVersion))
    , m_currentVersionText(std::move(currentVersion))
{
    m_backgroundTimer.setSingleShot(true);
    connect(&m_backgroundTimer, &QTimer::timeout, this, [this] {
        if (!m_checking)
            runCheck();
    });
}

AppcastUpdater::~AppcastUpdater()
{
    delete m_dialog.data();
}

void AppcastUpdater::start()
{
    scheduleBackgroundCheck();
}

QMessageBox *AppcastUpdater::dialog() const
{
    return m_dialog;
}

void AppcastUpdater::checkForUpdates()
{
    m_userWaiting = true;
    if (!m_checking)
        runCheck();
}

QDateTime AppcastUpdater::nextBackgroundCheck(const std::optional<QDateTime> &lastCheck, const QDateTime &now)
{
    const QDateTime earliest = now.addSecs(kFirstCheckDelaySeconds);
    if (!lastCheck || !lastCheck->isValid())
        return earliest;
    // A clock set back leaves a last check "in the future": that counts as due.
    const QDateTime due = qMin(*lastCheck, now).addSecs(qint64(kCheckIntervalHours) * 3600);
    return qMax(due, earliest);
}

void AppcastUpdater::scheduleBackgroundCheck()
{
    const QVariant stored = QSettings().value(QLatin1String(kLastCheckSetting));
    const QDateTime last = stored.toDateTime();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime next = nextBackgroundCheck(last.isValid() ? std::optional<QDateTime>(last) : std::nullopt, now);
    m_backgroundTimer.start(std::chrono::milliseconds(qMax<qint64>(0, now.msecsTo(next))));
}

QCoro::Task<> AppcastUpdater::runCheck()
{
    m_checking = true;
    m_backgroundTimer.stop();
    QSettings().setValue(QLatin1String(kLastCheckSetting), QDateTime::currentDateTimeUtc());

    if (!isAcceptedFeedURL(m_feedURL)) {
        finish(Outcome::failed, std::nullopt, invalidFeedAddress());
        co_return;
    }
    const QPointer<AppcastUpdater> self(this);
    const QUrl feedURL = m_feedURL;
    const Fetched feed = co_await fetch(feedURL, m_transferTimeout);
    if (!self)
        co_return;
    if (!feed.ok) {
        finish(Outcome::failed, std::nullopt, feed.problem);
        co_return;
    }
    const Fetched signature = co_await fetch(AppcastFeed::signatureURL(feedURL), m_transferTimeout);
    if (!self)
        co_return;
    if (!signature.ok || !AppcastFeed::isSignedBy(feed.body, signature.body, m_publicKey)) {
        finish(Outcome::failed, std::nullopt, unsignedFeed());
        co_return;
    }
    const std::optional<AppcastFeed> parsed = AppcastFeed::parse(feed.body);
    if (!parsed) {
        finish(Outcome::failed, std::nullopt, unreadableFeed());
        co_return;
    }
    const std::optional<AppcastFeed::Item> newest = parsed->newest();
    if (newest && newest->version > m_currentVersion)
        finish(Outcome::updateAvailable, newest, QString());
    else
        finish(Outcome::upToDate, std::nullopt, QString());
}

void AppcastUpdater::finish(Outcome outcome, const std::optional<AppcastFeed::Item> &item, const QString &problem)
{
    m_checking = false;
    const bool userAsked = std::exchange(m_userWaiting, false);
    // A background check speaks only when it has something to offer.
    if (userAsked || outcome == Outcome::updateAvailable)
        showDialog(outcome, item, problem);
    scheduleBackgroundCheck();
    Q_EMIT checkFinished(outcome);
}

void AppcastUpdater::showDialog(Outcome outcome, const std::optional<AppcastFeed::Item> &item, const QString &problem)
{
    delete m_dialog.data();
    auto *box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("Software Update"));
    box->setTextFormat(Qt::PlainText);
    m_dialog = box;

    switch (outcome) {
    case Outcome::updateAvailable: {
        box->setIcon(QMessageBox::Information);
        box->setText(
            tr("Cratewise %1 is available — you have %2.").arg(item->version.toString(), m_currentVersionText));
        setPlainInformativeText(box, item->notes.left(2000));
        QAbstractButton *download = box->addButton(tr("Download…"), QMessageBox::AcceptRole);
        box->addButton(tr("Later"), QMessageBox::RejectRole);
        const QUrl page = item->downloadPage;
        connect(download, &QAbstractButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
        break;
    }
    case Outcome::upToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(tr("You’re up to date."));
        setPlainInformativeText(box, tr("Cratewise %1 is the newest version.").arg(m_currentVersionText));
        box->addButton(QMessageBox::Ok);
        break;
    case Outcome::failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(tr("Cratewise couldn’t check for updates."));
        setPlainInformativeText(box, problem);
        box->addButton(QMessageBox::Ok);
        break;
    }
    box->open();
}

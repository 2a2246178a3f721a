#include <functional>

#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkCookie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/UpdateChecker.h"
#include "App/WindowManager.h"
#include "FeedSigner.h"
#include "Networking/NetworkSession.h"
#include "App/AppcastUpdater.h"
#include "Platform/CookieStore.h"
#include "ShellTestSupport.h"
#include "Support/EndlessBodyServer.h"
#include "Support/FakeCratewiseService.h"
#include "Support/NetworkThreadStall.h"
#include "Support/ProcessMemory.h"

namespace {

const QString kFeedKey = QString::fromLatin1(AppcastUpdater::kFeedURLKey);
const QString kPublicKey = QString::fromLatin1(AppcastUpdater::kPublicKeyKey);

BundleInfo bundle(const QJsonObject &values)
{
    return BundleInfo(values);
}

QByteArray feed(const QByteArray &version, const QByteArray &notes = "Faster start.")
{
    return "<rss version=\"2.0\"><channel><title>Cratewise</title><item><title>Cratewise " + version
           + "</title><version>" + version + "</version><link>https://cratewise.app/download</link><description>"
           + QString::fromUtf8(notes).toHtmlEscaped().toUtf8() + "</description></item></channel></rss>";
}

// Receives what the updater asks the desktop to open.
class OpenedLinks final : public QObject {
    Q_OBJECT
public:
    OpenedLinks() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~OpenedLinks() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> links;
public Q_SLOTS:
    void open(const QUrl &url) { links.append(url); }
};

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.start()); }

    BundleInfo configured() const
    {
        return bundle({{kFeedKey, service.baseUrl().toString() + QStringLiteral("/appcast.xml")},
                       {kPublicKey, QString::fromLatin1(signer.publicKeyBase64())}});
    }
    void serve(const QByteArray &body, const QByteArray &signature)
    {
        service.replyNext("/appcast.xml", 200, body, "application/rss+xml");
        service.replyNext("/appcast.xml.sig", 200, signature, "text/plain");
    }
    // Runs a check the user asked for and returns its outcome.
    AppcastUpdater::Outcome check(UpdateChecker &checker)
    {
        QSignalSpy finished(checker.controller(), &AppcastUpdater::checkFinished);
        checker.checkForUpdates();
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(30000));
        }
        return finished.isEmpty() ? AppcastUpdater::Outcome::failed
                                  : finished.first().first().value<AppcastUpdater::Outcome>();
    }

    FakeCratewiseService service;
    FeedSigner signer;
};

} // namespace

TEST(UpdateChecker, ConfiguredOnlyWithBothSettingsPresentAndNotBlank)
{
    const QString feed = QStringLiteral("https://cratewise.app/appcast.xml");
    const QString key = QStringLiteral("MCowBQYDK2VwAyEA");
    struct Case {
        const char *what;
        QJsonObject values;
        bool configured;
    };
    const Case cases[] = {
        {"both", {{kFeedKey, feed}, {kPublicKey, key}}, true},
        {"both, padded", {{kFeedKey, QStringLiteral("  ") + feed + u'\n'}, {kPublicKey, key + u' '}}, true},
        {"none", {}, false},
        {"feed only", {{kFeedKey, feed}}, false},
        {"key only", {{kPublicKey, key}}, false},
        {"blank key", {{kFeedKey, feed}, {kPublicKey, QStringLiteral(" \n\t")}}, false},
        {"key of another type", {{kFeedKey, feed}, {kPublicKey, 42}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UpdateChecker checker(bundle(c.values));
        EXPECT_EQ(checker.isConfigured(), c.configured);
        EXPECT_EQ(checker.canCheckForUpdates(), c.configured);
        EXPECT_EQ(checker.controller() != nullptr, c.configured);
        if (!c.configured)
            checker.checkForUpdates(); // does nothing, and nothing breaks
    }
}

TEST(UpdateChecker, TheBundleFileIsReadFromTheResourcesFolder)
{
    // A plain build has no bundle settings.
    EXPECT_FALSE(UpdateChecker(BundleInfo::main()).isConfigured());
    EXPECT_TRUE(BundleInfo::resourcesPath().endsWith(QStringLiteral("/share/cratewise")));
}

TEST(UpdateChecker, TheMenuItemIsGreyedOutWithoutSettings)
{
    const SharedAccountLock lock;
    CratewiseApp app{BundleInfo()};
    app.start(QString(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.windows()->mainWindows().isEmpty(); }, 30000));
    QAction *item = app.windows()->mainWindows().first()->checkForUpdatesAction();
    EXPECT_EQ(item->text(), QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(item->isEnabled());
}

TEST_F(UpdateCheckTest, TheMenuItemChecksTheSignedFeedAndOffersTheDownloadPage)
{
    const SharedAccountLock lock;
    // The service's session cookie must not travel to the feed.
    NetworkSession::cookieStore()->setCookiesFromUrl(
        {QNetworkCookie(FakeCratewiseService::kSessionCookieName, "secret")}, service.baseUrl());
    const QByteArray body = feed("99.0.0", "<b>Faster</b> start.");
    serve(body, signer.signBase64(body));

    CratewiseApp app(configured());
    app.start(QString(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.windows()->mainWindows().isEmpty(); }, 30000));
    QAction *item = app.windows()->mainWindows().first()->checkForUpdatesAction();
    ASSERT_TRUE(item->isEnabled());
    QSignalSpy finished(app.updateChecker()->controller(), &AppcastUpdater::checkFinished);
    item->trigger();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.first().first().value<AppcastUpdater::Outcome>(), AppcastUpdater::Outcome::updateAvailable);

    ASSERT_EQ(service.requestsTo("/appcast.xml").size(), 1);
    EXPECT_EQ(service.requestsTo("/appcast.xml").first().method, QByteArray("GET"));
    EXPECT_FALSE(service.requestsTo("/appcast.xml").first().hasHeader("cookie"));
    ASSERT_EQ(service.requestsTo("/appcast.xml.sig").size(), 1);

    QMessageBox *dialog = app.updateChecker()->controller()->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->text().contains(QStringLiteral("99.0.0")));
    auto *notes = dialog->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->text(), QStringLiteral("<b>Faster</b> start."));
    EXPECT_EQ(notes->textFormat(), Qt::PlainText);

    OpenedLinks opened;
    QPushButton *download = nullptr;
    for (QAbstractButton *button : dialog->buttons()) {
        if (button->text() == QStringLiteral("Download…"))
            download = qobject_cast<QPushButton *>(button);
    }
    ASSERT_NE(download, nullptr);
    download->click();
    EXPECT_EQ(opened.links, QList<QUrl>{QUrl("https://cratewise.app/download")});
}

TEST_F(UpdateCheckTest, EveryOutcomeOfAUserCheckIsShown)
{
    const QByteArray current = feed("0.0.1");
    const QByteArray unreadable = "<html>maintenance</html>";
    struct Case {
        const char *what;
        QByteArray body;
        QByteArray signature;
        int status;
        AppcastUpdater::Outcome outcome;
        QString text;
    };
    const FeedSigner stranger;
    const Case cases[] = {
        {"nothing newer", current, signer.signBase64(current), 200, AppcastUpdater::Outcome::upToDate,
         QStringLiteral("You’re up to date.")},
        {"signed by someone else", feed("99.0.0"), stranger.signBase64(feed("99.0.0")), 200,
         AppcastUpdater::Outcome::failed, QStringLiteral("Cratewise couldn’t check for updates.")},
        {"signed but not a feed", unreadable, signer.signBase64(unreadable), 200, AppcastUpdater::Outcome::failed,
         QStringLiteral("Cratewise couldn’t check for updates.")},
        {"feed server failing", QByteArray(), QByteArray(), 503, AppcastUpdater::Outcome::failed,
         QStringLiteral("Cratewise couldn’t check for updates.")},
    };
    UpdateChecker checker(configured());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.status == 200)
            serve(c.body, c.signature);
        else
            service.failNext("/appcast.xml", c.status);
        EXPECT_EQ(check(checker), c.outcome);
        ASSERT_NE(checker.controller()->dialog(), nullptr);
        EXPECT_EQ(checker.controller()->dialog()->text(), c.text);
    }
}

// The reply is aborted from inside its own signals in both cases; the check must
// end with a clear message and leave the updater usable for the next check.
TEST_F(UpdateCheckTest, AStalledOrOversizedFeedFailsTheCheckCleanly)
{
    struct Case {
        const char *what;
        std::function<void(FakeCratewiseService &)> arrange;
        std::chrono::milliseconds timeout;
        QString problem;
    };
    const Case cases[] = {
        {"stalls past the transfer time-out", [](FakeCratewiseService &s) { s.delayNext("/appcast.xml", 5000); },
         std::chrono::milliseconds(400), QStringLiteral("The request timed out.")},
        {"streams more than the size cap",
         [](FakeCratewiseService &s) { s.hugeBodyNext("/appcast.xml", 3 * AppcastUpdater::kMaxFeedBytes); },
         std::chrono::seconds(AppcastUpdater::kTimeoutSeconds), QStringLiteral("The update feed is too large.")},
    };
    UpdateChecker checker(configured());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        checker.controller()->setTransferTimeout(c.timeout);
        c.arrange(service);
        EXPECT_EQ(check(checker), AppcastUpdater::Outcome::failed);
        ASSERT_NE(checker.controller()->dialog(), nullptr);
        EXPECT_EQ(checker.controller()->dialog()->informativeText(), c.problem);
        EXPECT_FALSE(checker.controller()->isChecking());
        // Let the aborted reply's deferred deletion run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // The updater still works afterwards.
    const QByteArray current = feed("0.0.1");
    serve(current, signer.signBase64(current));
    EXPECT_EQ(check(checker), AppcastUpdater::Outcome::upToDate);
}

// A feed server that pours an endless body faster than the updater reads, from a
// thread of its own, while the reader is held up for a moment: the check must
// end at the cap with memory near it, and give that memory back.
TEST_F(UpdateCheckTest, AFeedPouredFasterThanItIsReadStopsAtTheCap)
{
    EndlessBodyServer flood;
    ASSERT_TRUE(flood.start());
    UpdateChecker checker(bundle({{kFeedKey, flood.baseUrl().toString() + QStringLiteral("/appcast.xml")},
                                  {kPublicKey, QString::fromLatin1(signer.publicKeyBase64())}}));
    const qint64 residentAtStart = ProcessMemory::residentBytes();
    ASSERT_TRUE(ProcessMemory::resetPeak());

    stallNetworkThreadOnceRequested(&flood, std::chrono::seconds(1));
    EXPECT_EQ(check(checker), AppcastUpdater::Outcome::failed);
    const qint64 peak = ProcessMemory::peakResidentBytes() - residentAtStart;

    ASSERT_NE(checker.controller()->dialog(), nullptr);
    EXPECT_EQ(checker.controller()->dialog()->informativeText(), QStringLiteral("The update feed is too large."));
    EXPECT_EQ(flood.requestLines(), QList<QByteArray>{"GET /appcast.xml HTTP/1.1"});
    // The cap, what Qt's HTTP thread may read ahead of it, and room for the
    // dialog and the sanitizers, which keep freed memory aside for a while.
    // Gathering the body ahead of the reader took 550-800 MiB here, bounded 21.
    const qint64 bound = 4 * AppcastUpdater::kMaxFeedBytes + qint64(64) * 1024 * 1024;
    EXPECT_LT(peak, bound) << peak / (1024 * 1024) << " MiB";
    // The aborted reply goes on the network thread's next turn; nothing it read stays.
    QTest::qWait(200);
    const qint64 left = ProcessMemory::residentBytes() - residentAtStart;
    EXPECT_LT(left, bound) << left / (1024 * 1024) << " MiB";
}

TEST_F(UpdateCheckTest, AnAddressThatIsNotAFeedAddressIsNeverFetched)
{
    UpdateChecker checker(bundle({{kFeedKey, QStringLiteral("file:///etc/passwd")},
                                  {kPublicKey, QString::fromLatin1(signer.publicKeyBase64())}}));
    ASSERT_TRUE(checker.isConfigured()) << "values are the updater's business";
    EXPECT_EQ(check(checker), AppcastUpdater::Outcome::failed);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST(AppcastUpdater, ChecksInTheBackgroundAtMostOnceADay)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2025-06-01T12:00:00Z"), Qt::ISODate);
    const QDateTime soon = now.addSecs(AppcastUpdater::kFirstCheckDelaySeconds);
    struct Case {
        const char *what;
        std::optional<QDateTime> last;
        QDateTime next;
    };
    const Case cases[] = {
        {"never checked: shortly after launch", std::nullopt, soon},
        {"checked an hour ago: a day after that", now.addSecs(-3600), now.addSecs(23 * 3600)},
        {"checked two days ago: shortly after launch", now.addDays(-2), soon},
        {"a last check in the future (clock set back): a day from now", now.addDays(3), now.addDays(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AppcastUpdater::nextBackgroundCheck(c.last, now), c.next);
    }
}

#include "UpdateCheckerTests.moc"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QFile>
#include <QNetworkCookie>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "App/RootView.h"
#include "Audio/AudioCache.h"
#include "Audio/AudioDownloadCoordinator.h"
#include "Audio/DownloadsCopy.h"
#include "AudioFixtures.h"
#include "Auth/AuthFlowView.h"
#include "Auth/DeepLinkRouter.h"
#include "Console/ConsoleSettingsKey.h"
#include "Console/ConsoleSettingsWriter.h"
#include "Console/ConsoleViewModel.h"
#include "Home/HomeView.h"
#include "Console/LiveRequestsHub.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Platform/SecretStore.h"
#include "Profile/AvatarPreferenceStore.h"
#include "ShellTestSupport.h"
#include "Support/FakeCratewiseService.h"

namespace {

const QString kEmail = QStringLiteral("nova@example.com");

SessionSummary liveEvent()
{
    SessionSummary s;
    s.id = QStringLiteral("1");
    s.eventName = QStringLiteral("Gala");
    s.code = QStringLiteral("CODE");
    s.consoleToken = QStringLiteral("tok");
    s.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    s.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate);
    return s;
}

bool hasSessionCookie(const QUrl &url)
{
    for (const QNetworkCookie &cookie : NetworkSession::cookieStore()->cookiesForUrl(url)) {
        if (cookie.name() == FakeCratewiseService::kSessionCookieName)
            return true;
    }
    return false;
}

class SignOutTest : public SharedAccountTest {
protected:
    // A signed-in DJ against `baseURL`: the stored account, the service's session
    // cookie, and the hub following a live event.
    AccountSession signIn(const QUrl &baseURL, const QByteArray &cookieValue, const SessionSummary &event = liveEvent())
    {
        const AccountSession account =
            AccountSession::make(baseURL, QStringLiteral("DJ Nova"), kEmail, QStringLiteral("seed"));
        EXPECT_TRUE(await(AccountStore::shared().save(account)).ok());
        QNetworkCookie cookie(FakeCratewiseService::kSessionCookieName, cookieValue);
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
        NetworkSession::cookieStore()->setCookiesFromUrl({cookie}, baseURL);
        LiveRequestsHub::shared()->signIn(account);
        LiveRequestsHub::shared()->updateSessions({event});
        // What the app keeps of the event: its console's last state and the counts announced.
        ConsolePayload last;
        last.totalVoters = 12;
        ConsoleViewModel::cachePayload(last, event.consoleToken);
        ConsoleSettingsWriter::write(ConsoleSettingsKey::make(ConsoleSettingsKey::kCountsPrefix, event.consoleToken),
                                     [] { return QVariant(QByteArray(R"({"guest-song":2})")); });
        EXPECT_EQ(ConsoleViewModel::loadCachedPayload(event.consoleToken), last);
        // And of the account: its picture choice, kept under its address.
        AvatarPreferenceStore::save(AvatarPreference{QStringLiteral("seed")}, kEmail);
        EXPECT_TRUE(hasSessionCookie(baseURL));
        EXPECT_FALSE(LiveRequestsHub::shared()->feeds().isEmpty());
        return account;
    }

    void expectSignedOutEverywhere(const RootView &root, const QUrl &baseURL)
    {
        EXPECT_EQ(root.appState(), AppState::loggedOut());
        EXPECT_NE(qobject_cast<AuthFlowView *>(root.currentScreen()), nullptr);
        EXPECT_EQ(await(AccountStore::shared().load()), std::nullopt);
        EXPECT_FALSE(hasSessionCookie(baseURL));
        EXPECT_EQ(LiveRequestsHub::shared()->account(), std::nullopt);
        EXPECT_TRUE(LiveRequestsHub::shared()->feeds().isEmpty());
        // Nothing of the account's events is left in the settings file.
        ConsoleSettingsWriter::waitForWrites();
        QSettings settings;
        settings.sync();
        QFile file(settings.fileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        EXPECT_FALSE(stored.contains("lastGoodPayload")) << stored.constData();
        EXPECT_FALSE(stored.contains("observedRequestCounts")) << stored.constData();
        // Nor of the account: its address, or the copies of its guests' songs.
        EXPECT_FALSE(stored.contains(kEmail.toUtf8())) << stored.constData();
        EXPECT_FALSE(stored.contains("downloadsCopy")) << stored.constData();
    }

    DeepLinkRouter router;
};

} // namespace

TEST_F(SignOutTest, ForgetsTheAccountWhetherOrNotTheServiceAnswers)
{
    for (const bool serviceUp : {true, false}) {
        SCOPED_TRACE(serviceUp ? "service up" : "service down");
        auto service = std::make_unique<FakeCratewiseService>();
        ASSERT_TRUE(service->start());
        service->addAccount(kEmail, QStringLiteral("DJ Nova"));
        const QByteArray cookieValue = service->signIn(kEmail);
        const QUrl baseURL = service->baseUrl();
        if (!serviceUp)
            service.reset(); // nothing listens on its port any more

        RootView root(AppState::home(signIn(baseURL, cookieValue)), &router, nullptr);
        root.signOut();
        // Once the keyring has let go of the account, whatever the service does.
        ASSERT_TRUE(QTest::qWaitFor([&] { return root.appState() == AppState::loggedOut(); }, 30000));
        // The cookie stays in memory for the logout call only.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !hasSessionCookie(baseURL); }, 30000));

        expectSignedOutEverywhere(root, baseURL);
        if (serviceUp) {
            const QList<FakeCratewiseService::RecordedRequest> logouts = service->requestsTo("/api/auth/logout");
            ASSERT_EQ(logouts.size(), 1);
            EXPECT_EQ(logouts.first().method, QByteArray("POST"));
            EXPECT_EQ(logouts.first().cookie(FakeCratewiseService::kSessionCookieName), cookieValue);
            EXPECT_FALSE(service->isSignedIn(cookieValue));
        }
    }
}

TEST_F(SignOutTest, AServiceErrorDoesNotKeepTheDJSignedIn)
{
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.failNext("/api/auth/logout", 500);
    RootView root(AppState::home(signIn(service.baseUrl(), "cookie")), &router, nullptr);
    root.signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hasSessionCookie(service.baseUrl()); }, 30000));
    expectSignedOutEverywhere(root, service.baseUrl());
}

// A service that takes the logout call and never answers, and a DJ who quits a
// moment later: the next launch opens signed out.
TEST_F(SignOutTest, QuittingBeforeTheServiceAnswersStillEndsSignedOut)
{
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.addAccount(kEmail, QStringLiteral("DJ Nova"));
    service.delayNext("/api/auth/logout", 600000);
    const QByteArray cookieValue = service.signIn(kEmail);
    RootView root(AppState::home(signIn(service.baseUrl(), cookieValue)), &router, nullptr);
    ASSERT_TRUE(await(NetworkSession::cookieStore()->flush()));

    root.signOut();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<AuthFlowView *>(root.currentScreen()); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.requestsTo("/api/auth/logout").isEmpty(); }, 30000));
    EXPECT_EQ(service.requestsTo("/api/auth/logout").first().cookie(FakeCratewiseService::kSessionCookieName),
              cookieValue);

    // What the process leaves behind when it ends now: the network session and its
    // jar go; the keychain's thread finishes the jobs it was given.
    NetworkSession::reset();
    SecretStore secrets;
    AccountStore nextLaunch(secrets);
    EXPECT_EQ(await(nextLaunch.load()), std::nullopt);
    ASSERT_TRUE(await(NetworkSession::cookieStore()->flush()));
    EXPECT_FALSE(hasSessionCookie(service.baseUrl()));
}

// The profile lookup of a home whose account has no name answers after the
// sign-out began: it writes no account back.
TEST_F(SignOutTest, ALateProfileNameWritesNoAccount)
{
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.addAccount(kEmail, QStringLiteral("DJ Nova"));
    service.delayNext("/api/profile", 1000);
    const QByteArray cookieValue = service.signIn(kEmail);
    const AccountSession named = signIn(service.baseUrl(), cookieValue);
    const AccountSession unnamed = AccountSession::make(named.baseURL, QString(), named.accountKey, named.avatarSeed);
    ASSERT_TRUE(await(AccountStore::shared().save(unnamed)).ok());
    RootView root(AppState::home(unnamed), &router, nullptr);
    auto *home = qobject_cast<HomeView *>(root.currentScreen());
    ASSERT_NE(home, nullptr);
    QCoro::Task<> startUp = home->startUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.requestsTo("/api/profile").isEmpty(); }, 30000));

    root.signOut();
    QCoro::waitFor(std::move(startUp));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hasSessionCookie(service.baseUrl()); }, 30000));
    SecretStore secrets;
    AccountStore fresh(secrets);
    EXPECT_EQ(await(fresh.load()), std::nullopt);
    EXPECT_EQ(await(AccountStore::shared().load()), std::nullopt);
}

TEST_F(SignOutTest, OpeningAConsoleMeanwhileStillEndsSignedOut)
{
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.delayNext("/api/auth/logout", 500);
    RootView root(AppState::home(signIn(service.baseUrl(), "cookie")), &router, nullptr);

    root.signOut();
    // While the keyring lets go of the account the home is still there; a console
    // opened from it goes with the sign-out.
    openSampleEvent(root.currentScreen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.appState() == AppState::loggedOut(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hasSessionCookie(service.baseUrl()); }, 30000));
    expectSignedOutEverywhere(root, service.baseUrl());
}

TEST_F(SignOutTest, FinishesWhenTheWindowClosesBeforeTheServiceAnswers)
{
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.delayNext("/api/auth/logout", 300);
    auto root = std::make_unique<RootView>(AppState::home(signIn(service.baseUrl(), "cookie")), &router, nullptr);
    root->signOut();
    root.reset();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !hasSessionCookie(service.baseUrl()); }, 30000));
    EXPECT_EQ(service.requestsTo("/api/auth/logout").size(), 1);
    EXPECT_EQ(await(AccountStore::shared().load()), std::nullopt);
    EXPECT_EQ(LiveRequestsHub::shared()->account(), std::nullopt);
}

// Signed in with the tray following an event whose requests download: one is
// ready and copied to Downloads, two tools run, more wait for a slot. A
// sign-out stops the tools and starts no more, and leaves nothing of the
// account in the settings.
TEST_F(SignOutTest, StopsTheAccountsDownloadsAndKeepsNothingOfIt)
{
    AudioFixtures::FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    tool.setScenario(QStringLiteral(R"SH(gate
cp "$sample" "$folder/Song $id.mp3"; echo "CRATEWISE_OUTPUT:$folder/Song $id.mp3"
)SH"));
    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.addAccount(kEmail, QStringLiteral("DJ Nova"));
    const QByteArray cookieValue = service.signIn(kEmail);
    SessionSummary event = liveEvent();
    event.consoleToken = service.addEvent(kEmail, QStringLiteral("Gala"));
    const QString ready = QStringLiteral("readyaaaaaa"); // in the cache already
    ASSERT_TRUE(AudioFixtures::makeTone(*AudioCache::videoFolder(ready) + QStringLiteral("/Song.mp3")));
    const QStringList gated{QStringLiteral("gatedaaaaaa"), QStringLiteral("gatedbbbbbb"), QStringLiteral("gatedcccccc"),
                            QStringLiteral("gateddddddd")};
    for (const QString &id : QStringList{ready} + gated) {
        ASSERT_TRUE(service.addRequest(event.consoleToken, QStringLiteral("https://www.youtube.com/watch?v=") + id,
                                       QStringLiteral("Song ") + id, QStringLiteral("Band")));
    }

    RootView root(AppState::home(signIn(service.baseUrl(), cookieValue, event)), &router, nullptr);
    AudioDownloadCoordinator &downloads = AudioDownloadCoordinator::shared();
    const QString copy = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QStringLiteral("/Song ")
                         + ready + QStringLiteral(".mp3");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto running =
                std::count_if(gated.cbegin(), gated.cend(), [&](const QString &id) { return tool.started(id); });
            return QFile::exists(copy) && QSettings().contains(DownloadsCopy::settingsKey(ready)) && running == 2
                   && downloads.waitingVideoIDs().size() == 2;
        },
        30000))
        << "runs " << tool.runs().join(u' ').toStdString() << ", waiting " << downloads.waitingVideoIDs().size()
        << ", copy " << QFile::exists(copy);
    QList<qint64> tools;
    for (const QString &id : gated) {
        if (tool.started(id))
            tools.append(tool.processInfo(id).value(0).toLongLong());
    }

    root.signOut();
    for (const qint64 pid : tools)
        EXPECT_TRUE(QTest::qWaitFor([&] { return AudioFixtures::processGone(pid); }, 30000)) << "tool " << pid;
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads.runningDownloads() == 0; }, 30000));
    EXPECT_EQ(downloads.waitingVideoIDs(), QStringList());
    // The slots the stopped tools left are given to nobody.
    const QStringList runs = tool.runs();
    QTest::qWait(1000);
    EXPECT_EQ(tool.runs(), runs);
    EXPECT_EQ(runs.size(), 2) << runs.join(u' ').toStdString();
    EXPECT_TRUE(QFile::exists(copy)) << "the DJ's file in Downloads stays";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hasSessionCookie(service.baseUrl()); }, 30000));
    expectSignedOutEverywhere(root, service.baseUrl());
}

namespace {

class NextStartTest : public AppTest {};

} // namespace

// A quit while a Log out waits for the keyring takes the account out of the
// keyring but not what the app kept of it; the next start, finding no account
// stored, lets go of that, all but the picture choice, kept under no address.
TEST_F(NextStartTest, WithNoAccountStoredNothingOfOneStays)
{
    ConsoleSettingsWriter::write(ConsoleSettingsKey::make(ConsoleSettingsKey::kCountsPrefix, QStringLiteral("tok")),
                                 [] { return QVariant(QByteArray(R"({"guest-song":2})")); });
    ConsoleSettingsWriter::waitForWrites();
    QSettings().setValue(DownloadsCopy::settingsKey(QStringLiteral("Ab3_x-9QrZk")),
                         QStringList{QStringLiteral("Night Song.mp3")});
    QSettings().setValue(QString::fromLatin1(AvatarPreferenceStore::kSettingsKey),
                         QByteArray(R"({"nova@example.com":{"seed":"nova@example.com|character|3"}})"));

    startWithoutTray();

    ConsoleSettingsWriter::waitForWrites();
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains("observedRequestCounts")) << stored.constData();
    EXPECT_FALSE(stored.contains("downloadsCopy")) << stored.constData();
    EXPECT_FALSE(stored.contains(kEmail.toUtf8())) << stored.constData();
    EXPECT_EQ(AvatarPreferenceStore::preference(kEmail),
              AvatarPreference{QStringLiteral("nova@example.com|character|3")});
}

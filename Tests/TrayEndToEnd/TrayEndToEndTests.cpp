#include <gtest/gtest.h>

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "App/CratewiseApp.h"
#include "AudioFixtures.h"
#include "Auth/AccountStore.h"
#include "Support/Await.h"
#include "LoopbackMediaServer.h"
#include "Console/LiveRequestsHub.h"
#include "MenuBar/MenuBarRequestRow.h"
#include "MenuBar/MenuBarRequestsView.h"
#include "Platform/BundleInfo.h"
#include "Desktop/DesktopIntegration.h"
#include "Platform/NotificationCenter.h"
#include "RecordingNotificationServer.h"
#include "ShellTestSupport.h"
#include "Support/FakeCratewiseService.h"
#include "Support/FakeStatusNotifierWatcher.h"
#include "Support/PrivateBus.h"
#include "Support/RealPointerInput.h"

namespace {

// Real downloads on a machine shared with other tests, under the sanitizers;
// the whole test stays inside the two minutes CTest gives it.
constexpr int kDownloadWaitMs = 75'000;
const QString kID = QStringLiteral("Tr4y_s0ng-Q");
const QString kTitle = QStringLiteral("Harbour Lights");

using namespace RealPointerInput;

// The application as it runs from a stored account, without any console: its
// session bus is a private one with a recording notification server, where the
// desktop's tray host comes up after launch. The account item stays in the
// harness's keyring, reached through the connection the secret store opened first.
class TrayEndToEnd : public SharedAccountTest {
protected:
    void SetUp() override
    {
        SharedAccountTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(bus.isRunning());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        // The process's session bus, which the tray item uses, really is the private one.
        QDBusConnection probe = bus.connect(QStringLiteral("probe"));
        const QString probeName = QStringLiteral("app.cratewise.TrayEndToEndProbe");
        ASSERT_TRUE(probe.registerService(probeName));
        ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(probeName).value());
        probe.unregisterService(probeName);
        ASSERT_TRUE(notifications.registerOn(bus.connect(QStringLiteral("notifications"))));
        QSettings().setValue(QString::fromLatin1(NotificationCenter::kAuthorizationKey), QStringLiteral("authorized"));

        // The video site: one song as local media on loopback, fetched by the real yt-dlp.
        mediaServer = serveSongToYtDlp(dir.path(), kID, 523, QStringLiteral(CRATEWISE_TEST_RESOURCES));
        ASSERT_TRUE(mediaServer);

        // A DJ signed in at an earlier launch, with one live event.
        ASSERT_TRUE(service.start());
        ASSERT_NO_FATAL_FAILURE(storeEarlierSignIn(service, QStringLiteral("DJ Nova")));
        token = service.addEvent(kEmail, QStringLiteral("Harbour Party"));
    }

    void TearDown() override
    {
        qunsetenv("CRATEWISE_YTDLP");
        SharedAccountTest::TearDown();
    }

    QStringList shown(const QString &summary) const
    {
        QStringList bodies;
        for (const RecordingNotificationServer::Call &call : notifications.calls) {
            if (call.summary == summary)
                bodies.append(call.body);
        }
        return bodies;
    }

    const QString kEmail = QStringLiteral("nova@example.com");
    QTemporaryDir dir;
    PrivateBus bus;
    RecordingNotificationServer notifications;
    std::unique_ptr<LoopbackMediaServer> mediaServer;
    FakeCratewiseService service;
    QString token;
};

} // namespace

TEST_F(TrayEndToEnd, AGuestRequestGoesFromTheServiceThroughTheTrayToADeckOfAnotherApplication)
{
    CratewiseApp app{BundleInfo()};
    QSignalSpy started(&app, &CratewiseApp::fullyStarted);
    app.start(QString(), QString());
    ASSERT_TRUE(app.isFullyStarted() || started.wait(kWaitMs));
    DesktopIntegration *desktop = app.desktop();
    EXPECT_FALSE(desktop->hasTray());

    // The desktop's tray comes up after the application: the item still registers.
    FakeStatusNotifierWatcher watcher(bus.address());
    ASSERT_TRUE(watcher.isRegistered());
    ASSERT_TRUE(watcher.waitForItem(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->hasTray(); }, kWaitMs));

    // The hub follows the stored account's live event; its first state is the baseline.
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const LiveEventFeed *feed = hub->feed(token);
            return feed && feed->payload().has_value();
        },
        kWaitMs));
    EXPECT_FALSE(hub->feed(token)->isConsoleAttached());
    EXPECT_EQ(hub->requestCount(), 0);

    // A guest asks for a song: announced, downloaded, and saved to Downloads.
    const QString trackKey = QStringLiteral("https://www.youtube.com/watch?v=") + kID;
    ASSERT_TRUE(service.addRequest(token, trackKey, kTitle, QStringLiteral("Nova Band"), QStringLiteral("4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(QStringLiteral("New song request")).isEmpty(); }, kWaitMs));
    EXPECT_EQ(shown(QStringLiteral("New song request")),
              QStringList{QStringLiteral("\u201C\u2068Harbour Lights\u2069\u201D \u2014 \u2068Nova Band\u2069")});
    const QString copy =
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + u'/' + kTitle + QStringLiteral(".mp3");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(QStringLiteral("Audio ready")).isEmpty(); }, kDownloadWaitMs))
        << "no audio after " << kDownloadWaitMs << " ms";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(copy).isFile(); }, kWaitMs)) << copy.toStdString();

    // What the tray host shows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto toolTip = watcher.toolTip();
            return toolTip && toolTip->title == QLatin1String("Cratewise, 1 request");
        },
        kWaitMs))
        << (watcher.toolTip() ? watcher.toolTip()->title.toStdString() : std::string("no tooltip"));

    // A click on the item opens the panel at the pointer, with the request ready to drag.
    const QPoint pointer(200, 150);
    QCursor::setPos(pointer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == pointer; }, kWaitMs));
    ASSERT_TRUE(watcher.activate(pointer.x(), pointer.y()));
    auto *panel = qobject_cast<MenuBarRequestsView *>(desktop->panel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->rows().size() == 1; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 10000));
    MenuBarRequestRow *row = panel->rows().first();
    EXPECT_EQ(row->card().trackKey, trackKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->status().kind == MenuBarRequestRow::Status::Kind::drag; }, kWaitMs))
        << "the row shows status " << int(row->status().kind) << ": " << row->status().help.toStdString();
    EXPECT_EQ(row->status().dragPath, copy);
    const QString screenshots =
        QString::fromLocal8Bit(qgetenv("CRATEWISE_BUILD_DIR")) + QStringLiteral("/screenshots/tray");
    QDir().mkpath(screenshots);
    EXPECT_TRUE(panel->grab().save(screenshots + QStringLiteral("/end-to-end-ready-to-drag.png")));

    // The deck of another application takes the file: the request is played.
    DropTarget deck;
    ASSERT_TRUE(deck.start(QRect(1250, 450, 300, 300)));
    ASSERT_TRUE(drag(row->mapToGlobal(row->rect().center()), QPoint(1400, 600), [&] { return deck.entered() > 0; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deck.dropped().isEmpty(); }, kWaitMs));
    EXPECT_EQ(deck.dropped(), QStringList{QString::fromUtf8(QUrl::fromLocalFile(copy).toEncoded())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.playedOf(token).isEmpty(); }, kWaitMs));
    EXPECT_EQ(service.playedOf(token), QStringList{trackKey});
    EXPECT_EQ(hub->requestCount(), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto toolTip = watcher.toolTip();
            return toolTip && toolTip->title == QLatin1String("Cratewise, 0 requests");
        },
        kWaitMs));
    flushDeletions();
}

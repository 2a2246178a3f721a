/*
 * Drives the console, the tray's feed and the requests panel against a fake service, a private
 * D-Bus session and either the real yt-dlp or a scripted tool. A test adds a request to the
 * service, waits until the app has polled, downloaded and announced it, then checks the row's
 * control, the recorded notifications and what the service was told. ConsoleEndToEnd builds the
 * surroundings, and HandOverTest adds the steps that move an event between console and tray. The
 * hub, the download coordinator and the cookie store are shared by the process, so the tests that
 * use the hub directly empty it before they end.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCursor>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkCookie>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "Platform/BundleInfo.h"
#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/RootView.h"
#include "App/WindowManager.h"
#include "Audio/AudioCache.h"
#include "Audio/AudioDownloadCoordinator.h"
#include "Audio/AudioPlayerInspector.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"
#include "Console/ConsoleView.h"
#include "Console/ConsoleViewModel.h"
#include "Console/EndEventView.h"
#include "Console/ConsoleQueueModel.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleSettingsWriter.h"
#include "Console/QueueView.h"
#include "Console/RequestNotificationService.h"
#include "Home/HomeView.h"
#include "LoopbackMediaServer.h"
#include "Console/LiveEventFeed.h"
#include "DesignSystem/Components/CWButton.h"
#include "Console/LiveRequestsHub.h"
#include "MenuBar/MenuBarRequestRow.h"
#include "MenuBar/MenuBarRequestsView.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Desktop/DesktopIntegration.h"
#include "Platform/FileManager.h"
#include "Platform/NotificationCenter.h"
#include "RecordingNotificationServer.h"
#include "ShellTestSupport.h"
#include "Support/FakeCratewiseService.h"
#include "Support/PrivateBus.h"
#include "Support/RealPointerInput.h"
#include "Support/ResultTesting.h"

namespace {

// A file manager on the bus that records what it was asked to show.
class RecordingFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per ShowItems call, each with the URIs of that call, so a comparison with the
    // whole list also catches a second call.
    QList<QStringList> shownItems;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &) { shownItems.append(uris); }
    // These two calls are accepted but not recorded: a test that waits on shownItems fails if the
    // app uses them in place of ShowItems.
    void ShowFolders(const QStringList &, const QString &) {}
    void ShowItemProperties(const QStringList &, const QString &) {}
};

// Real downloads on a machine shared with other tests, under the sanitizers;
// the whole test stays inside the two minutes CTest gives it.
constexpr int kDownloadWaitMs = 75'000;
const QString kID = QStringLiteral("Ab3_x-9QrZk");
const QString kTitle = QStringLiteral("Night Song");

using namespace RealPointerInput;

// Screen coordinates, because the pointer helpers click and drag across windows of different
// applications, where a widget's own coordinates mean nothing.
QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// The surroundings of one test: temporary folder, private bus with its two recorders, media
// server, and a service with one signed-in account and one event. Tests add requests through
// service and token, and read the outcome from notifications, fileManager and marks().
class ConsoleEndToEnd : public SharedAccountTest {
protected:
    void SetUp() override
    {
        SharedAccountTest::SetUp();
        // The tests move windows to fixed screen positions and drag between applications with a
        // real pointer, so another platform plugin stops the test here, before anything is
        // started.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_TRUE(dir.isValid());
        // The desktop's services are this test's own recorders.
        ASSERT_TRUE(bus.isRunning());
        // The address must be in the environment before the app first opens the session bus, since
        // that connection is made from it. The recorders are registered before the app starts too,
        // so its first call already finds them.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        ASSERT_TRUE(notifications.registerOn(bus.connect(QStringLiteral("notifications"))));
        QDBusConnection files = bus.connect(QStringLiteral("file-manager"));
        ASSERT_TRUE(files.registerObject(QString::fromLatin1(FileManager::kObjectPath), &fileManager,
                                         QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(files.registerService(QString::fromLatin1(FileManager::kServiceName)));
        // Written before any app starts, so the permission to notify is already stored when the
        // app reads it.
        QSettings().setValue(QString::fromLatin1(NotificationCenter::kAuthorizationKey), QStringLiteral("authorized"));

        // The video site: one song as local media on loopback, fetched by the real yt-dlp.
        mediaServer = serveSongToYtDlp(dir.path(), kID, 440, QStringLiteral(CRATEWISE_TEST_RESOURCES));
        ASSERT_TRUE(mediaServer);

        // The order counts: the service must run before its base URL can be used, and the account
        // must exist before signIn() gives the cookie value that NetworkSession then sends with
        // its requests.
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("DJ Nova"));
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.signIn(kEmail))},
                                                         service.baseUrl());
        // The token names the event from here on: it is part of the /api/dj/ paths, and the tests
        // use it as the event's id and as its console token.
        token = service.addEvent(kEmail, QStringLiteral("Rooftop Gala"));
    }

    void TearDown() override
    {
        // The environment belongs to the whole process, so a value left here would send the next
        // test's downloads to this test's tool.
        qunsetenv("CRATEWISE_YTDLP");
        SharedAccountTest::TearDown();
    }

    // The requests the service recorded for the event's queue path. With the token "abc" that path
    // is /api/dj/abc/queue. A test that expects no mark checks that this list is empty.
    QList<FakeCratewiseService::RecordedRequest> marks() const
    {
        return service.requestsTo(QByteArrayLiteral("/api/dj/") + token.toUtf8() + "/queue");
    }

    // The bodies of the notifications with exactly this summary, in the order they arrived. The
    // calls add up over a test unless it clears them, so the size counts everything told so far
    // and a repeated notification shows up as an extra entry.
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
    // Members are destroyed in reverse order, so the folder and the bus are declared before the
    // media server and the recorders that work with them.
    QTemporaryDir dir;
    PrivateBus bus;
    RecordingNotificationServer notifications;
    RecordingFileManager fileManager;
    std::unique_ptr<LoopbackMediaServer> mediaServer;
    FakeCratewiseService service;
    QString token;
};

} // namespace

// Follows one request through the whole application: guest, poll, notification, download, copy in
// Downloads, drag to another application, and the mark at the service. The drops that must not
// count come before the one that must, because a counted drop removes the row and its chip.
TEST_F(ConsoleEndToEnd, AGuestRequestGoesFromTheServiceToADeckOfAnotherApplication)
{
    CratewiseApp app{BundleInfo()};
    app.start(QString(), QString());
    MainWindow *window = app.windows()->mainWindows().first();
    // A fixed corner, because the drop targets below open at fixed screen coordinates to the
    // right, from x 1250 on.
    window->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    window->rootView()->enterHome(sampleAccount(service.baseUrl()));
    auto *home = qobject_cast<HomeView *>(window->rootView()->currentScreen());
    ASSERT_NE(home, nullptr);
    SessionSummary event;
    event.id = token;
    event.eventName = QStringLiteral("Rooftop Gala");
    event.code = service.guestCodeOf(token);
    event.consoleToken = token;
    event.createdAt = QStringLiteral("2026-01-01T20:00:00Z");
    event.expiresAt = QStringLiteral("2999-01-01T08:00:00Z");
    home->openConsole(event); // as its row in the home does
    auto *console = qobject_cast<ConsoleView *>(window->rootView()->currentScreen());
    ASSERT_NE(console, nullptr);
    QueueView *queue = console->queueView();
    // The first state, with no requests, is the baseline.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->viewModel()->lastSuccessAt().has_value(); }, kWaitMs));
    ASSERT_TRUE(queue->showsEmptyState());

    // A guest asks for a song: it shows at the next poll, unasked for (the polls'
    // pace is the view model's tests' business, on a clock of their own).
    const QString trackKey = QStringLiteral("https://www.youtube.com/watch?v=") + kID;
    ASSERT_TRUE(service.addRequest(token, trackKey, kTitle, QStringLiteral("Nova Band"), QStringLiteral("4")));
    // A whole polling interval may pass before the request is seen, so the limit is that interval
    // plus the usual wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 1; },
                                ConsoleViewModel::kPollIntervalInactiveMs + kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(QStringLiteral("New song request")).isEmpty(); }, kWaitMs));
    // Comparing the whole list also proves that the request was told once. The title and the
    // artist each stand between U+2068 and U+2069, the Unicode isolates that keep a right-to-left
    // name from reordering the text around it.
    EXPECT_EQ(shown(QStringLiteral("New song request")),
              QStringList{QStringLiteral("\u201C\u2068Night Song\u2069\u201D \u2014 \u2068Nova Band\u2069")});

    // Downloaded, converted and saved to Downloads, and announced once ready.
    const QueueCard card = queue->model()->card(0);
    // The card is taken once, while the control is asked for anew on each turn, since it changes
    // as the download moves on. The long limit covers a real yt-dlp run and the conversion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->audioControl(card).kind == QueueAudioControl::Kind::inDownloads; },
                                kDownloadWaitMs))
        << "the row shows control " << int(queue->audioControl(card).kind) << ": "
        << queue->audioControl(card).message.toStdString();
    // The path the row would drag is the copy in Downloads, named after the title: here "Night
    // Song.mp3". The later checks of the file manager and the deck compare against this same path.
    const QString copy = queue->audioControl(card).dragPath;
    EXPECT_EQ(copy, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + u'/' + kTitle
                        + QStringLiteral(".mp3"));
    EXPECT_TRUE(QFileInfo(copy).isFile());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(QStringLiteral("Audio ready")).isEmpty(); }, kWaitMs));
    // Lets events already queued by the status change reach the row before its widgets are
    // searched.
    QCoreApplication::processEvents();

    QWidget *chip = nullptr;
    // The chip has no object name to search for, so it is found by the text it gives to
    // accessibility tools, here "Night Song is in Downloads". A change of that wording breaks this
    // search.
    for (QWidget *child : queue->rowWidget(trackKey)->findChildren<QWidget *>()) {
        if (child->accessibleName() == kTitle + QStringLiteral(" is in Downloads"))
            chip = child;
    }
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(chip->isVisible());
    const QString screenshots =
        QString::fromLocal8Bit(qgetenv("CRATEWISE_BUILD_DIR")) + QStringLiteral("/screenshots/console");
    QDir().mkpath(screenshots);
    EXPECT_TRUE(window->grab().save(screenshots + QStringLiteral("/end-to-end-in-downloads.png")));

    // A click on the chip shows the copy in its folder.
    ASSERT_TRUE(click(centreOf(chip)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shownItems.isEmpty(); }, kWaitMs));
    // The URI must be percent-encoded: the space in the title makes the file name
    // "Night%20Song.mp3". The nested list stands for one call with one item.
    EXPECT_EQ(fileManager.shownItems, QList<QStringList>{{QString::fromUtf8(QUrl::fromLocalFile(copy).toEncoded())}});

    // A deck that turns the drag away, and the console's own window: nothing is marked.
    {
        // The block ends this target before the accepting deck opens, so the two never stand on
        // the screen together.
        DropTarget refusing;
        ASSERT_TRUE(refusing.start(QRect(1250, 100, 300, 300), true));
        // The target covers x 1250 to 1549 and y 100 to 399, so (1400, 250) lies at its middle. A
        // deck opened elsewhere needs a new end point here.
        ASSERT_TRUE(drag(centreOf(chip), QPoint(1400, 250), [&] { return refusing.entered() > 0; }));
        // Without this check, a drag that missed the deck would pass for a refused one, since both
        // leave dropped() empty.
        EXPECT_TRUE(refusing.lines().contains(QStringLiteral("refused"))) << "the drag never reached the deck";
        // Nothing signals that a mark will not come, so the test gives a wrong one a second to
        // appear before it looks.
        QTest::qWait(1000);
        EXPECT_EQ(refusing.dropped(), QStringList());
    }
    // A drop inside the console's own window is no hand-over to a deck, so it must leave the
    // request in the queue.
    ASSERT_TRUE(drag(centreOf(chip), centreOf(console->inspector())));
    QTest::qWait(1000);
    EXPECT_EQ(marks().size(), 0) << "a refused drop or one on our own window marked the request";
    EXPECT_EQ(queue->model()->rowCount(), 1);

    // The deck of another application takes the file: the request is played.
    DropTarget deck;
    // This deck covers y 450 to 749, which puts its middle at (1400, 600), the end point of the
    // drag.
    ASSERT_TRUE(deck.start(QRect(1250, 450, 300, 300), false));
    ASSERT_TRUE(drag(centreOf(chip), QPoint(1400, 600), [&] { return deck.entered() > 0; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deck.dropped().isEmpty(); }, kWaitMs));
    EXPECT_EQ(deck.dropped(), QStringList{QString::fromUtf8(QUrl::fromLocalFile(copy).toEncoded())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 0; }, kWaitMs))
        << "the row stays after the next fetch";
    // One request to the queue path, and the service's own list of played songs: the first catches
    // a mark sent twice, the second a mark for the wrong song.
    EXPECT_EQ(marks().size(), 1);
    EXPECT_EQ(service.playedOf(token), QStringList{trackKey});

    // Ending the event returns to the events.
    ASSERT_TRUE(clickButton(console, "endEvent"));
    EndEventView *sheet = console->endEventSheet();
    ASSERT_NE(sheet, nullptr);
    // Called directly on the sheet, so only the button that opens it is tested with a click. The
    // return to the home follows later, hence the wait.
    sheet->end();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<HomeView *>(window->rootView()->currentScreen()) != nullptr; }, kWaitMs));
    EXPECT_TRUE(service.isEnded(token));
    flushDeletions();
}

// A request came while the console was closed, and the tray recorded it. The
// console reopens on its stored state, without the request; from the fresh
// state on, the row shows what became of its download: here the download fails,
// and the row offers Retry.
TEST_F(ConsoleEndToEnd, AReopenedConsoleShowsTheFailureOfARequestThatCameWhileItWasClosed)
{
    // The tool replaces yt-dlp for a console built directly, with no application around it. It is
    // declared before the console, so its folder lasts until the console is gone.
    AudioFixtures::FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    // The script stands for a failed run: the message goes to standard error and the exit code is
    // 1. The row must later show the part "Video unavailable" from it.
    tool.setScenario(QStringLiteral(R"SH(echo "ERROR: [youtube] $id: Video unavailable" >&2; exit 1)SH"));

    // Stored before the request is added, so the cached state has no request in it. Waiting for
    // the cache writes makes sure the console finds this state when it opens.
    const DecodeResult<ConsolePayload> stored = ConsolePayload::decode(service.consolePayloadOf(token));
    ASSERT_TRUE(stored);
    ConsoleViewModel::cachePayload(stored.value(), token);
    ConsoleViewModel::waitForCacheWrites();
    const QString trackKey = QStringLiteral("https://www.youtube.com/watch?v=") + kID;
    ASSERT_TRUE(service.addRequest(token, trackKey, kTitle, QStringLiteral("Nova Band")));
    {
        // The tray's observer takes the request into its baseline and records it, then ends with
        // the block, so no tray is at work once the console opens.
        ConsoleRequestObserver tray(token, RequestNotificationService::shared());
        tray.establishBaseline(valueOf(ConsolePayload::decode(service.consolePayloadOf(token))), nullptr);
        ASSERT_EQ(tray.requestCounts().size(), 1);
    }

    ConsoleView console(PairedSession{service.baseUrl(), token, QStringLiteral("Rooftop Gala"), {}, {}}, tool.folder(),
                        [] {});
    console.resize(1100, 700);
    console.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console, 10000));
    QueueView *queue = console.queueView();
    // The stored state holds no request, so one row proves that the console has fetched the fresh
    // state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 1; }, kWaitMs));
    const QueueCard card = queue->model()->card(0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return queue->audioControl(card).kind == QueueAudioControl::Kind::retry; }, kWaitMs))
        << "the row shows control " << int(queue->audioControl(card).kind);
    EXPECT_TRUE(queue->audioControl(card).message.contains(QStringLiteral("Video unavailable")))
        << queue->audioControl(card).message.toStdString();
    // One run and no more: after the failure the console waits for the DJ and does not try again
    // by itself.
    EXPECT_EQ(tool.runs(), QStringList{kID});
    EXPECT_TRUE(shown(QStringLiteral("New song request")).isEmpty()) << "the tray told it already";
    // The console is told that it leaves the screen before its destructor runs at the end of the
    // test.
    console.disappear();
    flushDeletions();
}

// The tray's feed tried a request while no console was open, and yt-dlp found no
// such video. The console that opens next, and the feed it hands the event back
// to, show that failure with Retry; neither runs the download again unasked.
TEST_F(ConsoleEndToEnd, AFailureTheTrayMetIsHandedToTheConsoleAndBackWithoutAnotherRun)
{
    // An id other than kID, the only song handed to the media server, so yt-dlp cannot find it
    // there.
    const QString missing = QStringLiteral("Zz9_gone-00");
    const QString trackKey = QStringLiteral("https://www.youtube.com/watch?v=") + missing;
    ASSERT_TRUE(service.addRequest(token, trackKey, QStringLiteral("Lost Song"), QStringLiteral("Nobody")));
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    // The hub creates feeds for the events of the account, so the account comes first, then the
    // refresh, and the feed appears only once the service has answered.
    hub->setAccount(sampleAccount(service.baseUrl()));
    hub->refreshSessions();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->feed(token) != nullptr; }, kWaitMs));
    LiveEventFeed *feed = hub->feed(token);
    feed->poll();
    // Takes the engine as an argument because the feed changes engines at each hand-over. A
    // missing engine counts as not failed, so the lambda can also be used while waiting for one.
    const auto failedIn = [&](const YouTubeAudioEngine *engine) {
        return engine && engine->preparationStatuses().value(missing).kind == AudioPreparationStatus::Kind::Failed;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return failedIn(feed->audioEngine()); }, kDownloadWaitMs))
        << "the tray never tried the request";

    auto console = std::make_unique<ConsoleView>(
        PairedSession{service.baseUrl(), token, QStringLiteral("Rooftop Gala"), {}, {}}, [] {});
    // These outlive the console's engine, which writes to them through the connection below: the
    // console is reset further down, well before the test ends.
    QList<AudioPreparationStatus::Kind> seen;
    YouTubeAudioEngine *consoleEngine = nullptr;
    console->resize(1100, 700);
    console->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(console.get(), 10000));
    // While a console is open the feed gives out that console's engine, so this is no longer the
    // engine that met the failure.
    consoleEngine = feed->audioEngine();
    ASSERT_NE(consoleEngine, nullptr);
    // The engine is also the context object, so the connection goes with it. Any status change for
    // the missing video is recorded, because a new run would show itself as one even if it ended
    // in the same failure.
    QObject::connect(consoleEngine, &YouTubeAudioEngine::preparationStatusChanged, consoleEngine,
                     [&](const QString &videoID) {
                         if (videoID == missing)
                             seen.append(consoleEngine->preparationStatuses().value(videoID).kind);
                     });
    QueueView *queue = console->queueView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 1; }, kWaitMs));
    const QueueCard card = queue->model()->card(0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return queue->audioControl(card).kind == QueueAudioControl::Kind::retry; }, kWaitMs))
        << "the row shows control " << int(queue->audioControl(card).kind);
    // The row already offers Retry here. The wait leaves time for an unwanted run to begin, which
    // would fill the list.
    QTest::qWait(500);
    EXPECT_TRUE(seen.isEmpty()) << "the console ran the failed download again";

    // Back to the tray: its new engine keeps the failure, and its next poll runs nothing.
    console->disappear();
    // The console lets go of the event in disappear() and is then destroyed. Only after that may
    // the feed be asked whether it is on its own again.
    console.reset();
    ASSERT_FALSE(feed->isConsoleAttached());
    ASSERT_TRUE(failedIn(feed->audioEngine()));
    YouTubeAudioEngine *trayEngine = feed->audioEngine();
    bool ranAgain = false;
    QObject::connect(trayEngine, &YouTubeAudioEngine::preparationStatusChanged, trayEngine,
                     [&](const QString &videoID) { ranAgain = ranAgain || videoID == missing; });
    // Counting the state requests proves that the poll really reached the service. Without it, a
    // poll that never happened would look the same as one that rightly ran nothing.
    const qsizetype polls = service.requestsTo("/api/dj/" + token.toUtf8() + "/state").size();
    feed->poll();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return service.requestsTo("/api/dj/" + token.toUtf8() + "/state").size() > polls; }, kWaitMs));
    QTest::qWait(500);
    EXPECT_FALSE(ranAgain) << "the tray ran the failed download again";
    EXPECT_TRUE(failedIn(trayEngine));

    // The hub is shared by the process, so events or an account left in it would carry over into
    // the next test.
    hub->removeAllEvents();
    hub->setAccount(std::nullopt);
    flushDeletions();
}

namespace {

// Three requests at once: two download at the gate, the third waits for a slot.
const QString kGatedScenario = QStringLiteral(R"SH(progress 50; gate
cp "$sample" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3"
)SH");
// Each id is also the name of a gate: a run started for it waits until the test calls openGate()
// with the same id. That lets a test hold downloads midway for as long as it needs.
const QStringList kHandedIDs{QStringLiteral("Hand0ver001"), QStringLiteral("Hand0ver002"),
                             QStringLiteral("Hand0ver003")};

// The first name is the owner that announces the requests, the last the one that must tell them
// ready. In relaunch, the console announces them, and a console of a newly started application
// takes over.
enum class HandOver { consoleToTray, trayToConsole, consoleToTrayToConsole, relaunch };

struct HandOverCase {
    const char *name;
    HandOver handOver;

    // GoogleTest finds this by argument-dependent lookup and prints the case's name in messages,
    // where it would otherwise print the raw bytes of the struct.
    friend void PrintTo(const HandOverCase &c, std::ostream *out) { *out << c.name; }
};

// The whole application, driven as the DJ hands an event between its console and the tray.
class HandOverTest : public ConsoleEndToEnd {
protected:
    // Brings the application to the home screen with the account entered, and returns once the hub
    // has a feed for the event. Tests may use feed(token) from then on.
    void startApp()
    {
        app = std::make_unique<CratewiseApp>(BundleInfo());
        app->start(QString(), QString());
        window = app->windows()->mainWindows().first();
        window->move(0, 0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->rootView()->enterHome(sampleAccount(service.baseUrl()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return LiveRequestsHub::shared()->feed(token) != nullptr; }, kWaitMs));
    }

    // Null while another screen, such as the home, is shown. The tests use this to tell which side
    // owns the event.
    ConsoleView *console() const { return qobject_cast<ConsoleView *>(window->rootView()->currentScreen()); }

    // As the event's row in the home opens it.
    void openConsole()
    {
        // Works only from the home screen. It returns after the first successful fetch, so that
        // the requests present by then form the baseline and those added later count as new.
        auto *home = qobject_cast<HomeView *>(window->rootView()->currentScreen());
        ASSERT_NE(home, nullptr);
        SessionSummary event;
        event.id = token;
        event.eventName = QStringLiteral("Rooftop Gala");
        event.code = service.guestCodeOf(token);
        event.consoleToken = token;
        event.createdAt = QStringLiteral("2026-01-01T20:00:00Z");
        event.expiresAt = QStringLiteral("2999-01-01T08:00:00Z");
        home->openConsole(event);
        ASSERT_NE(console(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return console()->viewModel()->lastSuccessAt().has_value(); }, kWaitMs));
    }

    // Ctrl+[ in the console's window, as the DJ goes back to the events.
    void backToEvents()
    {
        // The shortcut goes to the window as a key press, so the window must be active first.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_BracketLeft, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return qobject_cast<HomeView *>(window->rootView()->currentScreen()) != nullptr; }, kWaitMs));
        // The old console is deleted later, through the event loop. Flushing that here makes sure
        // it is gone before the feed is asked whether a console is still attached.
        flushDeletions();
        LiveEventFeed *feed = LiveRequestsHub::shared()->feed(token);
        ASSERT_NE(feed, nullptr);
        ASSERT_FALSE(feed->isConsoleAttached());
    }

    QString trackKeyOf(const QString &id) const { return QStringLiteral("https://www.youtube.com/watch?v=") + id; }

    // The observer that owns the event now has every request in hand.
    bool ownerPreparesAll() const
    {
        // An open console owns the event, otherwise the feed does, so the console is asked first.
        // A request counts as in hand when it is being prepared or already ready, since a download
        // may finish during the hand-over. No observer yet means not ready to go on.
        ConsoleRequestObserver *observer = nullptr;
        if (ConsoleView *view = console())
            observer = view->requestObserver();
        else if (LiveEventFeed *feed = LiveRequestsHub::shared()->feed(token))
            observer = feed->requestObserver();
        if (!observer)
            return false;
        for (const QString &id : kHandedIDs) {
            if (!observer->isPreparing(trackKeyOf(id)) && !observer->readyAudioURLs().contains(trackKeyOf(id)))
                return false;
        }
        return true;
    }

    // Safe to call with downloads finished or not: the hub outlives the application, so its events
    // and account are removed first, then the application goes, and last the objects that waited
    // for the event loop.
    void endApp()
    {
        LiveRequestsHub::shared()->removeAllEvents();
        LiveRequestsHub::shared()->setAccount(std::nullopt);
        app.reset();
        flushDeletions();
    }

    std::unique_ptr<CratewiseApp> app;
    MainWindow *window = nullptr;
};

// Only the tests of this class run once per case. Those written for HandOverTest itself run a
// single time.
class AudioReadyHandOver : public HandOverTest, public ::testing::WithParamInterface<HandOverCase> {};

} // namespace

// Requests announced by one owner of the event (a console, or the tray's feed
// while no console is open) whose MP3 becomes ready after the event changed
// owner: the new owner tells each "Audio ready", once.
TEST_P(AudioReadyHandOver, TheNewOwnerTellsEachReadyMp3Once)
{
    // The gates keep the three downloads unfinished until the event has its new owner. The
    // requests are therefore announced by one owner and become ready under the other, which is the
    // case at risk of being told twice or not at all.
    AudioFixtures::FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    tool.setScenario(kGatedScenario);
    const HandOver handOver = GetParam().handOver;
    startApp();
    if (handOver != HandOver::trayToConsole)
        openConsole();
    else
        LiveRequestsHub::shared()->feed(token)->poll(); // its baseline

    // openConsole() has already waited for its baseline, so an open console is enough here. The
    // feed needs the explicit check, because a request that arrives before its baseline would be
    // taken as old and not announced.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            LiveEventFeed *feed = LiveRequestsHub::shared()->feed(token);
            return console() || (feed && feed->requestObserver() && feed->requestObserver()->hasBaseline());
        },
        kWaitMs));
    for (qsizetype i = 0; i < kHandedIDs.size(); ++i) {
        ASSERT_TRUE(service.addRequest(token, trackKeyOf(kHandedIDs[i]), QStringLiteral("Handed %1").arg(i + 1),
                                       QStringLiteral("Band")));
    }
    // The test asks the feed to poll at once, while an open console finds the requests at its own
    // pace.
    if (handOver == HandOver::trayToConsole)
        LiveRequestsHub::shared()->feed(token)->poll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("New song request")).size() == 3; }, kWaitMs));
    // Two download, the third waits for a slot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.runs().size() == 2; }, kDownloadWaitMs));

    // Two downloads are held at their gates and one is waiting in each of these cases, so the new
    // owner has to take over both running and waiting work.
    switch (handOver) {
    case HandOver::consoleToTray:
        backToEvents();
        LiveRequestsHub::shared()->feed(token)->poll();
        break;
    case HandOver::trayToConsole:
        openConsole();
        break;
    case HandOver::consoleToTrayToConsole:
        // The console reopens without a poll of the feed in between, so the feed must pass on what
        // it was given, not what it fetched itself.
        backToEvents();
        openConsole();
        break;
    case HandOver::relaunch:
        // The process ends mid-download: the tools go with it.
        endApp();
        // The coordinator is shared and would survive endApp(), so deleting it ends what a
        // finished process would end. The settings still being written must reach the disk before
        // the new application reads them.
        delete &AudioDownloadCoordinator::shared();
        ConsoleSettingsWriter::waitForWrites();
        startApp();
        openConsole();
        break;
    }
    // The gates may open only now. A download that finished before the new owner had all three
    // requests in hand would not test the hand-over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ownerPreparesAll(); }, kWaitMs));
    EXPECT_TRUE(shown(QStringLiteral("Audio ready")).isEmpty());
    for (const QString &id : kHandedIDs)
        tool.openGate(id);

    // The limit is "at least 3" so that a surplus notification also ends the wait and is then
    // caught by the comparison, with the texts in the message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("Audio ready")).size() >= 3; }, kDownloadWaitMs))
        << shown(QStringLiteral("Audio ready")).join(u'\n').toStdString();
    QTest::qWait(1000); // nothing more is on its way
    // The downloads finish in any order, so the texts are sorted. The expected ones, "Handed 1" to
    // "Handed 3", are built in sorted order already.
    QStringList ready = shown(QStringLiteral("Audio ready"));
    ready.sort();
    QStringList expected;
    for (int i = 1; i <= 3; ++i) {
        expected.append(QStringLiteral("\u201C\u2068Handed %1\u2069\u201D is in your Downloads folder.").arg(i));
    }
    EXPECT_EQ(ready, expected);
    // In the consoleToTray case the home is on screen, and there is no console to take leave of.
    if (console())
        console()->disappear();
    endApp();
}

// A song the console made ready stays ready when the console closes: the tray's
// feed takes it over with its copy in Downloads, and its row in the panel offers
// the drag at once, not after the feed's next poll.
TEST_F(HandOverTest, ASongReadyInTheConsoleStaysDraggableInThePanel)
{
    AudioFixtures::FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    tool.setScenario(kGatedScenario);
    startApp();
    openConsole();
    const QString id = kHandedIDs.first();
    ASSERT_TRUE(service.addRequest(token, trackKeyOf(id), QStringLiteral("Handed 1"), QStringLiteral("Band")));
    // The gate is opened as soon as the request exists, since this test needs a finished song and
    // not one held midway.
    tool.openGate(id);
    QueueView *queue = console()->queueView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 1; }, kWaitMs));
    const QueueCard card = queue->model()->card(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->audioControl(card).kind == QueueAudioControl::Kind::inDownloads; },
                                kDownloadWaitMs));
    const QString copy = queue->audioControl(card).dragPath;

    backToEvents();
    // Handed over with the console's closing, before any poll of the feed.
    LiveEventFeed *feed = LiveRequestsHub::shared()->feed(token);
    // The feed is not polled here on purpose: engine, status and copy must have come with the
    // hand-over itself. The copy has to be the very path the console's row offered, not a second
    // file.
    ASSERT_NE(feed->audioEngine(), nullptr);
    EXPECT_EQ(feed->audioEngine()->preparationStatus(card).kind, AudioPreparationStatus::Kind::Ready);
    EXPECT_EQ(feed->audioEngine()->downloadsCopyStatus(card), DownloadsCopyStatus::saved(copy));

    // File > Show Requests: the row offers the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->desktop()->panel() != nullptr; }, kWaitMs));
    // The panel is opened from the window, and its row has to reach the drag status with the same
    // path the console had.
    app->desktop()->showPanelFrom(window);
    auto *panel = qobject_cast<MenuBarRequestsView *>(app->desktop()->panel());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->rows().size() == 1; }, kWaitMs));
    MenuBarRequestRow *row = panel->rows().first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->status().kind == MenuBarRequestRow::Status::Kind::drag; }, kWaitMs))
        << "the row shows status " << int(row->status().kind);
    EXPECT_EQ(row->status().dragPath, copy);
    app->desktop()->hidePanel();
    endApp();
}

// A guest's request that arrives while the DJ watches the console takes the
// next free download slot, ahead of the requests prepared in the background.
TEST_F(HandOverTest, ANewRequestInTheConsoleGoesAheadOfBackgroundDownloads)
{
    // These requests exist before the application starts, so they belong to the console's baseline
    // and are prepared in the background.
    AudioFixtures::FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    tool.setScenario(kGatedScenario);
    for (qsizetype i = 0; i < kHandedIDs.size(); ++i) {
        ASSERT_TRUE(service.addRequest(token, trackKeyOf(kHandedIDs[i]), QStringLiteral("Earlier %1").arg(i + 1),
                                       QStringLiteral("Band")));
    }
    startApp();
    openConsole();
    // Two download, the third waits behind them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.runs().size() == 2; }, kDownloadWaitMs));
    // Three requests and two runs under way leave one waiting. This must hold before the new
    // request comes, or there would be nothing for it to overtake.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return AudioDownloadCoordinator::shared().waitingVideoIDs().size() == 1; }, kWaitMs));

    const QString fresh = QStringLiteral("Fresh000001");
    ASSERT_TRUE(service.addRequest(token, trackKeyOf(fresh), QStringLiteral("Fresh"), QStringLiteral("Band")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(QStringLiteral("New song request")).isEmpty(); }, kWaitMs));
    // The new request must be in the waiting line, next to the older one, before a slot becomes
    // free. Otherwise the older one might take the slot simply for being alone.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return AudioDownloadCoordinator::shared().waitingVideoIDs().contains(fresh); }, kWaitMs));

    // One open gate frees one slot, so the third run shows which of the two waiting requests was
    // chosen.
    tool.openGate(tool.runs().first());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool.runs().size() == 3; }, kDownloadWaitMs));
    EXPECT_EQ(tool.runs().last(), fresh);

    // Every run ends before the tool's folder goes.
    for (const QString &id : kHandedIDs + QStringList{fresh})
        tool.openGate(id);
    // The runs use scripts and samples in the tool's folder, which goes when the test ends, so
    // none may still be in flight by then.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString &id : kHandedIDs + QStringList{fresh}) {
                if (AudioDownloadCoordinator::shared().isInFlight(id))
                    return false;
            }
            return true;
        },
        kDownloadWaitMs));
    console()->disappear();
    endApp();
}

// A request whose download failed, and the DJ's Retry, in the console or in the
// tray's panel: "Audio ready" comes when the MP3 is ready, once, not at the
// next hand-over of the event.
TEST_F(HandOverTest, ARetriedRequestIsToldReadyOnceWhenItsMp3IsReady)
{
    AudioFixtures::FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    // The first run fails; once the DJ may retry, a run waits at its gate.
    tool.setScenario(
        QStringLiteral(R"SH([ -e "$here/retry-$id" ] || { echo "ERROR: [youtube] $id: Video unavailable" >&2; exit 1; }
gate
cp "$sample" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3"
)SH"));
    // The two ways to retry, run one after the other in the same application. Each has its own
    // video id, so the runs and the marker files do not mix.
    struct Case {
        const char *name;
        const char *id;
        bool inConsole; // else in the tray's panel, with no console open
    };
    const Case cases[] = {
        {"the console's Retry", "Retry0cons1", true},
        {"the panel's Retry", "Retry0tray1", false},
    };
    startApp();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.id);
        const QString title = QStringLiteral("Second Chance ") + id;
        // Asked for in each round, because the feed's observer and engine follow the owner of the
        // event, which differs between the two cases.
        LiveEventFeed *feed = LiveRequestsHub::shared()->feed(token);
        ASSERT_NE(feed, nullptr);
        if (c.inConsole)
            openConsole();
        else
            feed->poll(); // its baseline
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return console() || (feed->requestObserver() && feed->requestObserver()->hasBaseline()); }, kWaitMs));
        // The new announcement is counted against what was told before, so the check holds
        // whatever the list contains at this point.
        const qsizetype announced = shown(QStringLiteral("New song request")).size();
        ASSERT_TRUE(service.addRequest(token, trackKeyOf(id), title, QStringLiteral("Band")));
        if (!c.inConsole)
            feed->poll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("New song request")).size() == announced + 1; },
                                    ConsoleViewModel::kPollIntervalInactiveMs + kWaitMs));
        const YouTubeAudioEngine *engine = feed->audioEngine();
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return engine->preparationStatuses().value(id).kind == AudioPreparationStatus::Kind::Failed; },
            kDownloadWaitMs));

        // The script looks for this file: without it a run fails, with it a run goes on to its
        // gate. It is written only after the failure was seen, so the first run cannot pass by
        // chance.
        ASSERT_TRUE(AudioFixtures::writeFile(tool.folder() + QStringLiteral("/retry-") + id, "yes"));
        if (c.inConsole) {
            QueueView *queue = console()->queueView();
            QAbstractButton *retry = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    // The row may not exist yet, or may be rebuilt while its state changes, so row
                    // and button are looked up again on each turn. A null row gives an empty list.
                    QWidget *row = queue->rowWidget(trackKeyOf(id));
                    for (QAbstractButton *button :
                         row ? row->findChildren<QAbstractButton *>() : QList<QAbstractButton *>()) {
                        if (button->text() == QStringLiteral("Retry") && button->isVisible())
                            retry = button;
                    }
                    return retry != nullptr;
                },
                kWaitMs));
            // The click is a real one at a screen position, so the console's window is brought to
            // the front before it.
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            ASSERT_TRUE(click(centreOf(retry)));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return app->desktop()->panel() != nullptr; }, kWaitMs));
            app->desktop()->showPanelFrom(window);
            auto *panel = qobject_cast<MenuBarRequestsView *>(app->desktop()->panel());
            ASSERT_NE(panel, nullptr);
            MenuBarRequestRow *row = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    for (MenuBarRequestRow *candidate : panel->rows()) {
                        // A row is taken only once it offers Retry, since the panel may still show
                        // an earlier status of the same request.
                        if (candidate->card().trackKey == trackKeyOf(id)
                            && candidate->status().kind == MenuBarRequestRow::Status::Kind::retry)
                            row = candidate;
                    }
                    return row != nullptr;
                },
                kWaitMs));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
            ASSERT_TRUE(click(row->retryButton()->mapToGlobal(row->retryButton()->rect().center())));
        }
        // Two runs for this id: the one that failed and the one the DJ asked for. The second now
        // waits at its gate, so any "Audio ready" seen before openGate() came too early.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tool.runs().count(id) == 2; }, kDownloadWaitMs)) << "no retry ran";
        QTest::qWait(500);
        EXPECT_TRUE(shown(QStringLiteral("Audio ready")).isEmpty()) << "told before the MP3 was ready";

        tool.openGate(id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(QStringLiteral("Audio ready")).isEmpty(); }, kDownloadWaitMs))
            << "the ready MP3 was not told";
        // Nothing more, neither now nor when the event changes owner.
        if (c.inConsole)
            backToEvents();
        else
            app->desktop()->hidePanel();
        // After a console case the event has just changed owner, so the feed is fetched again and
        // polled. Only when its observer lists the song as ready would a second notification be
        // due, which is why the test waits for that first.
        feed = LiveRequestsHub::shared()->feed(token);
        ASSERT_NE(feed, nullptr);
        feed->poll();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                ConsoleRequestObserver *observer = feed->requestObserver();
                return observer && observer->readyAudioURLs().contains(trackKeyOf(id));
            },
            kWaitMs));
        QTest::qWait(1000);
        // Exactly one text over the retry and the hand-over. A second one from either owner would
        // make the list longer.
        EXPECT_EQ(shown(QStringLiteral("Audio ready")),
                  QStringList{QStringLiteral("\u201C\u2068%1\u2069\u201D is in your Downloads folder.").arg(title)});
        // The next case expects an empty "Audio ready" list before it opens its gate, so this
        // case's notifications are removed.
        notifications.calls.clear();
    }
    endApp();
}

// The DJ's software writes tags into the request's copy in Downloads, in place
// or as a new file renamed over it: the row still offers that copy, no second
// one is made beside it, and a deck of another application receives it.
TEST_F(HandOverTest, ACopyTheDjSoftwareTaggedStaysTheRequestsCopy)
{
    // Both ways a program can save tags are tried, as they differ on disk: writing in place keeps
    // the file, while renaming a new one over it leaves another file under the same path.
    struct Case {
        const char *name;
        const char *id;
        bool asNewFile;
    };
    const Case cases[] = {
        {"tags written in place", "Tag0inplace", false},
        {"tags written through a new file", "Tag0renamed", true},
    };
    // The songs were downloaded at an earlier event: they are ready from the cache.
    for (const Case &c : cases) {
        // The cache keeps a video's MP3 in a folder of its own as <id>.mp3, for example
        // Tag0inplace.mp3. With the file there before the application starts, no download is
        // needed and the usual short waits are enough.
        const std::optional<QString> cacheFolder = AudioCache::videoFolder(QString::fromLatin1(c.id));
        ASSERT_TRUE(cacheFolder);
        ASSERT_TRUE(
            AudioFixtures::makeTone(*cacheFolder + u'/' + QString::fromLatin1(c.id) + QStringLiteral(".mp3"), 3.0));
    }
    startApp();
    openConsole();
    QueueView *queue = console()->queueView();
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // One deck serves both cases, so its list of drops grows, and each case compares with the
    // count it found.
    DropTarget deck;
    ASSERT_TRUE(deck.start(QRect(1250, 450, 300, 300), false));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = trackKeyOf(QString::fromLatin1(c.id));
        const QString title = QStringLiteral("Night Song ") + QString::fromLatin1(c.id);
        ASSERT_TRUE(service.addRequest(token, key, title, QStringLiteral("Nova Band")));
        // rowOf() gives a negative number while the key is not in the queue, so 0 or more means
        // the row is there.
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowOf(key) >= 0; },
                                    ConsoleViewModel::kPollIntervalInactiveMs + kWaitMs));
        const QueueCard card = queue->model()->card(queue->model()->rowOf(key));
        const QString copy = downloads + u'/' + title + QStringLiteral(".mp3");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QueueAudioControl control = queue->audioControl(card);
                // The path is compared along with the kind: a copy under another name would also
                // be in Downloads, but would not be this request's.
                return control.kind == QueueAudioControl::Kind::inDownloads && control.dragPath == copy;
            },
            kWaitMs))
            << "the row shows control " << int(queue->audioControl(card).kind);

        // The tagged bytes are kept, so the test can later prove that the file in Downloads is
        // still exactly what the DJ's software wrote.
        const QByteArray tagged = AudioFixtures::withTags(copy, title);
        ASSERT_FALSE(tagged.isEmpty());
        ASSERT_TRUE(AudioFixtures::rewrite(copy, tagged, c.asNewFile));
        // Checked again after the rewrite, as the row must go on offering the same path although
        // the contents no longer match what the application saved.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QueueAudioControl control = queue->audioControl(card);
                return control.kind == QueueAudioControl::Kind::inDownloads && control.dragPath == copy;
            },
            kWaitMs))
            << "the row shows control " << int(queue->audioControl(card).kind) << ": "
            << queue->audioControl(card).message.toStdString();
        QCoreApplication::processEvents();
        QWidget *chip = nullptr;
        // Only a visible match counts, because the row may still hold a hidden chip from before
        // the rewrite.
        for (QWidget *child : queue->rowWidget(key)->findChildren<QWidget *>()) {
            if (child->accessibleName() == title + QStringLiteral(" is in Downloads") && child->isVisible())
                chip = child;
        }
        ASSERT_NE(chip, nullptr);

        const qsizetype drops = deck.dropped().size();
        ASSERT_TRUE(drag(centreOf(chip), QPoint(1400, 600), [&] { return deck.entered() > 0; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return deck.dropped().size() > drops; }, kWaitMs));
        EXPECT_EQ(deck.dropped().last(), QString::fromUtf8(QUrl::fromLocalFile(copy).toEncoded()));
        // Read after the drop, so it also shows that neither the drag nor the hand-over put the
        // untagged song back.
        EXPECT_EQ(AudioFixtures::readFile(copy), tagged) << "the DJ's tags are gone";
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowOf(key) < 0; }, kWaitMs)) << "not played";
        EXPECT_FALSE(QFileInfo::exists(downloads + u'/' + title + QStringLiteral(" 2.mp3")))
            << "a second copy was made";
    }
    console()->disappear();
    endApp();
}

// The names use underscores because GoogleTest allows only letters, digits and underscores in
// them. One case then runs as
// EveryOwner/AudioReadyHandOver.TheNewOwnerTellsEachReadyMp3Once/console_to_tray.
INSTANTIATE_TEST_SUITE_P(EveryOwner, AudioReadyHandOver,
                         ::testing::Values(HandOverCase{"console_to_tray", HandOver::consoleToTray},
                                           HandOverCase{"tray_to_console", HandOver::trayToConsole},
                                           HandOverCase{"console_tray_console", HandOver::consoleToTrayToConsole},
                                           HandOverCase{"relaunch_mid_download", HandOver::relaunch}),
                         [](const ::testing::TestParamInfo<HandOverCase> &info) {
                             return std::string(info.param.name);
                         });

// File > New Window, and the same event's console in both windows; the newer
// window closes first. The tray's panel goes on with the older console: the song
// that console made ready drags from the panel to a deck of another application,
// and is played.
TEST_F(ConsoleEndToEnd, ThePanelDragsWhatTheOlderConsoleMadeReadyAfterTheNewerWindowClosed)
{
    // The song was downloaded at an earlier event: it is ready from the cache.
    const std::optional<QString> cacheFolder = AudioCache::videoFolder(kID);
    // The song is put in the cache before the application starts, so the older console can make it
    // ready without a download.
    ASSERT_TRUE(cacheFolder);
    ASSERT_TRUE(AudioFixtures::makeTone(*cacheFolder + u'/' + kID + QStringLiteral(".mp3"), 3.0));

    CratewiseApp app{BundleInfo()};
    // The spy exists before start(), so the signal cannot be missed. The check of isFullyStarted()
    // covers a start that finished before the wait began, when no further signal would come. The
    // tray host check below follows the same pattern.
    QSignalSpy started(&app, &CratewiseApp::fullyStarted);
    app.start(QString(), QString());
    ASSERT_TRUE(app.isFullyStarted() || started.wait(kWaitMs));
    DesktopIntegration *desktop = app.desktop();
    QSignalSpy checked(desktop, &DesktopIntegration::trayHostChecked);
    ASSERT_TRUE(desktop->isTrayHostChecked() || checked.wait(kWaitMs));
    ASSERT_FALSE(desktop->hasTray()) << "the requests panel opens from the File menu";

    SessionSummary event;
    event.id = token;
    event.eventName = QStringLiteral("Rooftop Gala");
    event.code = service.guestCodeOf(token);
    event.consoleToken = token;
    event.createdAt = QStringLiteral("2026-01-01T20:00:00Z");
    event.expiresAt = QStringLiteral("2999-01-01T08:00:00Z");
    // Enters the account in the given window and opens the event there, so the same steps serve
    // both windows. It returns null if the home did not appear, which the callers check.
    const auto openConsole = [&](MainWindow *window) -> ConsoleView * {
        window->rootView()->enterHome(sampleAccount(service.baseUrl()));
        auto *home = qobject_cast<HomeView *>(window->rootView()->currentScreen());
        if (!home)
            return nullptr;
        home->openConsole(event); // as its row in the home does
        return qobject_cast<ConsoleView *>(window->rootView()->currentScreen());
    };

    MainWindow *older = app.windows()->mainWindows().first();
    older->move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(older));
    ConsoleView *olderConsole = openConsole(older);
    ASSERT_NE(olderConsole, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return olderConsole->viewModel()->lastSuccessAt().has_value(); }, kWaitMs));

    // A guest asks for the song; the older console makes it ready.
    const QString trackKey = QStringLiteral("https://www.youtube.com/watch?v=") + kID;
    ASSERT_TRUE(service.addRequest(token, trackKey, kTitle, QStringLiteral("Nova Band"), QStringLiteral("4")));
    QueueView *queue = olderConsole->queueView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 1; },
                                ConsoleViewModel::kPollIntervalInactiveMs + 5000));
    const QueueCard card = queue->model()->card(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->audioControl(card).kind == QueueAudioControl::Kind::inDownloads; },
                                kWaitMs))
        << "the row shows control " << int(queue->audioControl(card).kind);

    // File > New Window, and the event's console in it too.
    QAction *newWindow = older->findChild<QAction *>(QStringLiteral("newWindow"));
    ASSERT_NE(newWindow, nullptr);
    newWindow->trigger();
    ASSERT_EQ(app.windows()->mainWindows().size(), 2);
    // The new window is the last in the list, as the test relies on when it tells the newer from
    // the older one.
    MainWindow *newer = app.windows()->mainWindows().last();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(newer));
    // The pointer turns null when the console is deleted, so the test can wait for its end without
    // touching a destroyed object.
    const QPointer<ConsoleView> newerConsole = openConsole(newer);
    ASSERT_FALSE(newerConsole.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return newerConsole->viewModel()->lastSuccessAt().has_value(); }, kWaitMs));
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    ASSERT_NE(hub->feed(token), nullptr);
    // Proves that the feed had moved to the newer console. Without this, finding it with the older
    // one later would not show that it came back.
    ASSERT_EQ(hub->feed(token)->audioEngine(), newerConsole->audioEngine()) << "the feed follows the newer console";

    // The newer window closes; the older console goes on, and so does the feed with it.
    QAction *closeWindow = newer->findChild<QAction *>(QStringLiteral("closeWindow"));
    ASSERT_NE(closeWindow, nullptr);
    closeWindow->trigger();
    // The event has to return to the older console once the newer one is really gone, so the test
    // waits for the deletion and not just for the window to close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return newerConsole.isNull(); }, kWaitMs));
    ASSERT_EQ(app.windows()->mainWindows(), QList<MainWindow *>{older});
    LiveEventFeed *feed = hub->feed(token);
    ASSERT_NE(feed, nullptr);
    EXPECT_TRUE(feed->isConsoleAttached());
    // The same engine, not merely an equal status: the panel must offer the copy that the older
    // console made.
    EXPECT_EQ(feed->audioEngine(), olderConsole->audioEngine());

    // File > Show Requests in the older window: the request is ready to drag.
    const QPoint pointer(200, 150);
    QCursor::setPos(pointer);
    // The pointer's move goes through the window system and may take a moment, so the test waits
    // until the new position is reported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == pointer; }, kWaitMs));
    QAction *showRequests = older->findChild<QAction *>(QStringLiteral("showRequests"));
    ASSERT_NE(showRequests, nullptr);
    ASSERT_TRUE(showRequests->isVisible());
    showRequests->trigger();
    auto *panel = qobject_cast<MenuBarRequestsView *>(desktop->panel());
    ASSERT_NE(panel, nullptr);
    // One row is expected, because the two consoles showed the same event and its request must not
    // be listed twice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible() && panel->rows().size() == 1; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
    MenuBarRequestRow *row = panel->rows().first();
    EXPECT_EQ(row->card().trackKey, trackKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->status().kind == MenuBarRequestRow::Status::Kind::drag; }, kWaitMs))
        << "the row shows status " << int(row->status().kind) << ": " << row->status().help.toStdString();
    const QString copy = row->status().dragPath;

    // The deck of another application takes the file: the request is played, and
    // the older console's queue lets it go.
    DropTarget deck;
    ASSERT_TRUE(deck.start(QRect(1250, 450, 300, 300), false));
    // The drag starts at the middle of the panel's row itself, with no separate chip as in the
    // console, and ends at the middle of the deck.
    ASSERT_TRUE(drag(row->mapToGlobal(row->rect().center()), QPoint(1400, 600)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deck.dropped().isEmpty(); }, kWaitMs));
    EXPECT_EQ(deck.dropped(), QStringList{QString::fromUtf8(QUrl::fromLocalFile(copy).toEncoded())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.playedOf(token).isEmpty(); }, kWaitMs));
    EXPECT_EQ(service.playedOf(token), QStringList{trackKey});
    // The mark was made from the panel, so the older console learns of it separately, and its row
    // may leave later than the service's record appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 0; }, kWaitMs));
    flushDeletions();
}

#include "ConsoleEndToEndTests.moc"

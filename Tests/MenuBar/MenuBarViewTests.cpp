/*
 * Feeds request cards to a LiveRequestsHub and checks what MenuBarRequestsView makes of them: its
 * empty text, its size, and the rows with their status, clicks and drops. Cards enter through
 * consoleOpened or consoleUpdated, the panel builds rows from the hub, and an accepted drop
 * travels back as a post to the service, after which the console's refresh callback runs. The
 * TrayPanel tests need neither a service nor a download tool, while the TrayRows tests run real
 * engines against a fake service. Two table tests call the row status decision directly, without a
 * widget. Engines are handed over by address, so a console has to be closed, or the hub destroyed,
 * while its engine still exists.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "Audio/AudioCache.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"
#include "Console/MixerFileDragSource.h"
#include "Console/QueueAudioControl.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWButton.h"
#include "HubTestSupport.h"
#include "MenuBar/MenuBarRequestRow.h"
#include "MenuBar/MenuBarRequestsView.h"
#include "MenuBar/TrayRequestAudio.h"
#include "Models/DisplayText.h"
#include "Support/Screenshots.h"

using namespace AudioFixtures;

namespace {

// A picture that can't be saved fails the test but doesn't stop it, because EXPECT_TRUE carries on
// where ASSERT_TRUE would return.
void saveScreenshot(QWidget *widget, const QString &name)
{
    EXPECT_TRUE(Screenshots::save(widget, QStringLiteral("menubar"), name));
}

// Used in trace messages and in screenshot names, so the light and dark passes of a loop don't
// overwrite each other's pictures.
const char *nameOf(Appearance appearance)
{
    return appearance == Appearance::light ? "light" : "dark";
}

// Sets just the fields the panel tests need and leaves the others at their defaults. The request
// time is fixed and the same for all these cards, so results can't depend on when the test runs.
QueueCard waiting(const QString &key, const QString &title, const QString &artist, qint64 requests)
{
    QueueCard card;
    card.trackKey = key;
    card.title = title;
    card.artist = artist;
    card.requests = requests;
    card.firstRequestedAt = QStringLiteral("2026-01-01T20:00:00Z");
    return card;
}

// The cards go in as pending, which is the list the panel is expected to turn into rows; the rest
// of the payload keeps its defaults.
ConsolePayload payloadOf(const QList<QueueCard> &cards)
{
    ConsolePayload payload;
    payload.pending = cards;
    return payload;
}

// Picked by (i + e) modulo the list size, so the second event starts at "Dancing Queen" and the
// two lists don't read the same. One title is long on purpose enough to need more room than the
// others.
const QStringList kTitles = {
    QStringLiteral("Midnight City"),
    QStringLiteral("Dancing Queen"),
    QStringLiteral("One More Time"),
    QStringLiteral("Blue Monday"),
    QStringLiteral("Padam Padam"),
    QStringLiteral("Vogue"),
    QStringLiteral("Murder on the Dancefloor (Extended Club Mix)"),
    QStringLiteral("Levitating"),
    QStringLiteral("September"),
    QStringLiteral("Titanium"),
};

} // namespace

// Panels on a hub whose events come from open consoles: no network, no clock.
class TrayPanel : public ::testing::Test {
protected:
    // Also called directly by the table test to get a hub without events. Assigning the new hub
    // destroys the old one, so a panel built on the old hub must be gone by then.
    void SetUp() override
    {
        hub = std::make_unique<LiveRequestsHub>(
            LiveRequestsHub::Dependencies{std::make_shared<VirtualClock>(), nullptr, {}});
    }

    // One event per entry, with that many waiting requests (one with an invalid key).
    void openEvents(const QList<int> &counts)
    {
        // An entry of 0 still opens its event, just with no cards. With {2, 2} the keys end in 00
        // and 10, and both events also hold "typed by hand", so equal keys in different events
        // must still give separate rows.
        for (int e = 0; e < counts.size(); ++e) {
            QList<QueueCard> cards;
            for (int i = 0; i < counts[e]; ++i) {
                const QString key = i == 1 ? QStringLiteral("typed by hand")
                                           : QStringLiteral("https://youtu.be/Ab3_x-9Qr%1%2").arg(e).arg(i);
                // The counts run 12, 1, 2, 0, 1, 2 and so on, which puts a two-digit number, the
                // singular and zero into the pictures.
                cards.append(waiting(key, kTitles[(i + e) % kTitles.size()], QStringLiteral("The Night Owls"),
                                     i == 0 ? 12 : (i % 3)));
            }
            const QString token = QStringLiteral("token-%1").arg(e);
            const QString name = e == 0 ? QStringLiteral("Summer Gala") : QStringLiteral("Rooftop Brunch");
            // The empty last argument means this console brings no refresh callback; the tests
            // that post a played request pass one.
            hub->consoleOpened(PairedSession{QUrl(QStringLiteral("http://127.0.0.1:9")), token, name, {}, {}}, &engine,
                               payloadOf(cards), {});
        }
    }

    // Declared before the hub so that it is destroyed after it, since openEvents gives the hub its
    // address. The folder doesn't exist, so there is no download tool for it to run.
    YouTubeAudioEngine engine{QStringLiteral("/nonexistent/share/cratewise")};
    std::unique_ptr<LiveRequestsHub> hub;
};

// One panel goes through both states without being rebuilt, so its text has to follow setAccount
// on the hub while it is visible.
TEST_F(TrayPanel, SaysWhyTheListIsEmpty)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(nameOf(appearance));
        MenuBarRequestsView panel(hub.get(), {});
        CWColor::setWindowAppearance(&panel, appearance);
        // The hub is shared by both passes of the loop, and the light pass leaves an account
        // behind. Without this reset the dark pass would start signed in.
        hub->setAccount(std::nullopt);
        panel.show();
        EXPECT_EQ(panel.emptyText(), QStringLiteral("Sign in to Cratewise to see requests."));
        EXPECT_EQ(panel.width(), 340);
        saveScreenshot(&panel, QStringLiteral("signed-out-%1.png").arg(nameOf(appearance)));
        hub->setAccount(
            AccountSession::make(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("Nova"), kEmail));
        EXPECT_EQ(panel.emptyText(), QStringLiteral("No requests yet"));
        saveScreenshot(&panel, QStringLiteral("no-requests-%1.png").arg(nameOf(appearance)));
    }
}

// Two rules are checked in one table: the event name replaces the artist once two events have
// requests, and the panel stops growing after eight rows.
TEST_F(TrayPanel, NamesEventsFromTheSecondAndScrollsFromNineRows)
{
    struct Case {
        const char *what;
        QList<int> counts;
        bool showsEventName;
        bool scrolls;
        // Null means no picture is taken for the case.
        const char *screenshot;
    };
    // The pair {2, 2} and {3, 0} shows that events with requests are counted, not open events. The
    // pair {8} and {5, 4} sits on either side of the scroll limit, and the last one also shows
    // that the limit applies to the rows of both events together.
    const Case cases[] = {
        {"one event: the artist", {3}, false, false, "one-event"},
        {"two events with requests: the event name on every row", {2, 2}, true, false, "two-events"},
        {"a second event without requests changes nothing", {3, 0}, false, false, nullptr},
        {"eight rows grow the panel", {8}, false, false, nullptr},
        {"nine rows scroll", {5, 4}, true, true, "nine-rows"},
    };
    constexpr int kFooter = 50 + 1; // the footer and the divider over it
    for (const Case &c : cases) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(std::string(c.what) + ", " + nameOf(appearance));
            // Each pass needs a hub without the events of the pass before, or the row totals would
            // add up. The previous panel went out of scope at the end of its pass, so it doesn't
            // outlive its hub.
            SetUp();
            hub->setAccount(
                AccountSession::make(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("Nova"), kEmail));
            MenuBarRequestsView panel(hub.get(), {});
            CWColor::setWindowAppearance(&panel, appearance);
            // The events open after the panel is built and before it is shown, so the rows come
            // from its reaction to the hub and not from its constructor.
            openEvents(c.counts);
            panel.show();
            // Qt posts layout requests instead of acting on them at once. Delivering them here
            // lets the height below be read without running an event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

            int total = 0;
            for (int count : c.counts)
                total += count;
            const QList<MenuBarRequestRow *> rows = panel.rows();
            // The rows are walked next, so a wrong count ends the test here instead of giving
            // misleading failures.
            ASSERT_EQ(rows.size(), total);
            EXPECT_EQ(panel.emptyText(), QString());
            for (const MenuBarRequestRow *row : rows) {
                EXPECT_EQ(row->showsEventName(), c.showsEventName);
                EXPECT_EQ(row->secondLineText(),
                          c.showsEventName ? QStringLiteral("Summer Gala") : QStringLiteral("The Night Owls"))
                    << "only rows of the first event are checked by name" << qPrintable(row->card().trackKey);
                // With names showing, one row is enough: the first is expected to belong to
                // "Summer Gala", and later rows may belong to the other event.
                if (c.showsEventName)
                    break;
            }
            EXPECT_EQ(panel.isScrolling(), c.scrolls);
            EXPECT_EQ(panel.width(), 340);
            // A row takes 54 and the list adds 12, so three rows give 174 and a panel of 225 with
            // the footer. Eight rows give 444, which is also the fixed height when scrolling: nine
            // rows would need 498 but stay at 444.
            const int listHeight = c.scrolls ? 444 : total * 54 + 12;
            EXPECT_EQ(panel.height(), listHeight + kFooter);
            if (c.screenshot)
                saveScreenshot(
                    &panel,
                    QStringLiteral("%1-%2.png").arg(QLatin1String(c.screenshot), QLatin1String(nameOf(appearance))));
        }
    }
}

// The panel is a child of the window that is shown and hidden, as Qt passes those events on to
// children. The hub's menu-open flag therefore has to follow the window without anyone telling the
// panel directly.
TEST_F(TrayPanel, ShowingTellsTheHubAndTheFooterActs)
{
    int opened = 0;
    QWidget popup; // what the tray shows: a window holding the panel
    // The popup owns the panel and deletes it at the end of the test, before the fixture's hub
    // goes.
    auto *panel = new MenuBarRequestsView(
        hub.get(), [&] { ++opened; }, &popup);
    QSignalSpy quits(panel, &MenuBarRequestsView::quitRequested);

    popup.show();
    EXPECT_TRUE(hub->isMenuOpen());
    popup.hide();
    EXPECT_FALSE(hub->isMenuOpen());
    // A second showing proves that the flag is set each time and not just on the first.
    popup.show();
    EXPECT_TRUE(hub->isMenuOpen());

    // The button has to hide the whole surrounding window, not just the panel, and that hiding
    // also clears the menu-open flag.
    panel->openButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(popup.isVisible()) << "the panel goes before the main window comes up";
    EXPECT_FALSE(hub->isMenuOpen());

    // The popup is hidden by now, which doesn't matter: click() needs an enabled button, not a
    // visible one.
    panel->quitButton()->click();
    EXPECT_EQ(quits.size(), 1);
}

// In these cases a saved copy wins over the preparation. A failed copy falls back to a cached or
// ready file, and without one the preparation decides.
TEST(TrayRowStatus, TheRightSideFollowsTheEngine)
{
    using Kind = MenuBarRequestRow::Status::Kind;
    const QString cache = QStringLiteral("/cache/a.mp3");
    const QString ready = QStringLiteral("/cache/ready.mp3");
    const QString copy = QStringLiteral("/home/dj/Downloads/a.mp3");
    struct Case {
        const char *what;
        AudioPreparationStatus preparation;
        std::optional<DownloadsCopyStatus> copy;
        // The audio file found on disk, apart from the path that a ready preparation carries
        // itself; nullopt means none is known.
        std::optional<QString> cached;
        Kind kind;
        QString dragPath;
        QString help;
    };
    // A known file doesn't always mean a drag. While the copy is being saved, or is still to come
    // for an idle track with a cached file, the row shows the spinner, so the user isn't offered
    // the cache file moments before the Downloads copy exists.
    const Case cases[] = {
        {"copy saved: drag the copy, whatever the preparation says",
         AudioPreparationStatus::preparing(0.5),
         DownloadsCopyStatus::saved(copy),
         std::nullopt,
         Kind::drag,
         copy,
         {}},
        {"copy failed, cached file known: drag the cached file",
         AudioPreparationStatus::idle(),
         DownloadsCopyStatus::failed(QStringLiteral("disk full")),
         cache,
         Kind::drag,
         cache,
         {}},
        {"copy failed, ready file: drag it",
         AudioPreparationStatus::ready(ready),
         DownloadsCopyStatus::failed(QStringLiteral("disk full")),
         std::nullopt,
         Kind::drag,
         ready,
         {}},
        {"copy failed, no file: the preparation decides",
         AudioPreparationStatus::preparing(0.46),
         DownloadsCopyStatus::failed(QStringLiteral("disk full")),
         std::nullopt,
         Kind::progress,
         {},
         QStringLiteral("Downloading")},
        {"copy saving, ready: the spinner, no drag",
         AudioPreparationStatus::ready(ready),
         DownloadsCopyStatus::saving(),
         std::nullopt,
         Kind::saving,
         {},
         QStringLiteral("Saving to Downloads")},
        {"idle, nothing cached: nothing",
         AudioPreparationStatus::idle(),
         std::nullopt,
         std::nullopt,
         Kind::none,
         {},
         {}},
        {"idle with a cached file: the spinner",
         AudioPreparationStatus::idle(),
         std::nullopt,
         cache,
         Kind::saving,
         {},
         QStringLiteral("Saving to Downloads")},
        {"failed: retry, with the engine's message",
         AudioPreparationStatus::failed(QStringLiteral("No video")),
         std::nullopt,
         std::nullopt,
         Kind::retry,
         {},
         QStringLiteral("No video")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MenuBarRequestRow::Status status = TrayRequestAudio::statusFor(c.preparation, c.copy, c.cached);
        EXPECT_EQ(status.kind, c.kind);
        EXPECT_EQ(status.dragPath, c.dragPath);
        EXPECT_EQ(status.help, c.help);
    }
    // The table doesn't compare the percentage, so it is checked here. It is coarse: 0.46 comes
    // out as 50, not 46.
    EXPECT_EQ(TrayRequestAudio::statusFor(AudioPreparationStatus::preparing(0.46), std::nullopt, std::nullopt).percent,
              50);
    // Only one request takes the singular; zero is plural like twelve.
    EXPECT_EQ(MenuBarRequestRow::countText(1), QStringLiteral("1 request"));
    EXPECT_EQ(MenuBarRequestRow::countText(0), QStringLiteral("0 requests"));
    EXPECT_EQ(MenuBarRequestRow::countText(12), QStringLiteral("12 requests"));
}

// The tray row and the queue row decide alike: where the queue drags a file
// (the copy, or the MP3 beside "Save to Downloads") the tray drags the same
// one, and where the queue has no file to offer the tray offers no drag.
TEST(TrayRowStatus, OffersWhatTheQueueOffers)
{
    using Tray = MenuBarRequestRow::Status::Kind;
    using Queue = QueueAudioControl::Kind;
    const QString cache = QStringLiteral("/cache/a.mp3");
    const QString copy = QStringLiteral("/home/dj/Downloads/a.mp3");
    const DownloadsCopyStatus failed = DownloadsCopyStatus::failed(QStringLiteral("disk full"));
    struct Case {
        const char *what;
        AudioPreparationStatus preparation;
        std::optional<DownloadsCopyStatus> copy;
        // Has three cases: nullopt, a path, and a value that is set but empty. The last must count
        // as no file, or a row would offer a drag with nothing in it.
        std::optional<QString> file;
        Queue queue;
        Tray tray;
        QString dragPath;
    };
    // A cached file without a copy is dragged here because the track is preparing or has failed.
    // The same file with an idle preparation gives the spinner in the table above, so the
    // preparation state matters even when the file is known.
    const Case cases[] = {
        {"copy saved while the track prepares again", AudioPreparationStatus::preparing(0.3),
         DownloadsCopyStatus::saved(copy), std::nullopt, Queue::inDownloads, Tray::drag, copy},
        {"copy saved after a failed preparation", AudioPreparationStatus::failed(QStringLiteral("gone")),
         DownloadsCopyStatus::saved(copy), std::nullopt, Queue::inDownloads, Tray::drag, copy},
        {"copy failed, the MP3 found", AudioPreparationStatus::preparing(0.3), failed, cache, Queue::saveToDownloads,
         Tray::drag, cache},
        {"copy failed, the file named is empty",
         AudioPreparationStatus::idle(),
         failed,
         QString(),
         Queue::nothing,
         Tray::none,
         {}},
        {"copy failed, the ready path is empty",
         AudioPreparationStatus::ready(QString()),
         failed,
         std::nullopt,
         Queue::nothing,
         Tray::none,
         {}},
        {"the MP3 found, no copy, preparing", AudioPreparationStatus::preparing(0.3), std::nullopt, cache,
         Queue::saveToDownloads, Tray::drag, cache},
        {"the MP3 found, no copy, the preparation failed", AudioPreparationStatus::failed(QStringLiteral("gone")),
         std::nullopt, cache, Queue::saveToDownloads, Tray::drag, cache},
        {"copy failed, preparing, no file",
         AudioPreparationStatus::preparing(0.3),
         failed,
         std::nullopt,
         Queue::progress,
         Tray::progress,
         {}},
        {"copy failed, the preparation failed too",
         AudioPreparationStatus::failed(QStringLiteral("gone")),
         failed,
         std::nullopt,
         Queue::retry,
         Tray::retry,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both decisions get the same three inputs, and one expected path is compared with both.
        // Queue and tray therefore can't drift apart on the file, even if each kind looks right by
        // itself.
        const QueueAudioControl queue = QueueAudioControl::decide(c.preparation, c.copy, c.file, false);
        const MenuBarRequestRow::Status tray = TrayRequestAudio::statusFor(c.preparation, c.copy, c.file);
        EXPECT_EQ(queue.kind, c.queue);
        EXPECT_EQ(queue.dragPath, c.dragPath);
        EXPECT_EQ(tray.kind, c.tray);
        EXPECT_EQ(tray.dragPath, c.dragPath);
    }
}

// Rows of a real event on the fake service, prepared by a fake download tool.
using TrayRows = HubTest;

namespace {

// The fake tool's first run fails; every later one downloads the sample.
QString failsOnceThenDownloads()
{
    // Each run is a new process, so the marker file is what remembers the failure. Run one creates
    // it, prints the error and exits with 1; run two skips that branch, copies the sample and
    // prints its path after the prefix. The shell variables aren't set here, so the script works
    // only inside FakeTool.
    return QStringLiteral(R"SH(
if [ ! -e "$here/failed-once" ]; then touch "$here/failed-once"; echo "ERROR: boom" >&2; exit 1; fi
cp "$sample" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3"
)SH");
}

} // namespace

// Follows two tracks through one panel: one is already in the cache, the other fails, is retried,
// gets clicked and is finally dropped on another application.
TEST_F(TrayRows, RetryDragAndClickWorkOnTheEventsAudio)
{
    FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    tool.setScenario(failsOnceThenDownloads());
    const QString fresh = QStringLiteral("Fr3sh_x-9Qa");
    const QString cached = QStringLiteral("Ca4ed_x-9Qb");
    // The MP3 has to be in its video's cache folder before the panel is shown, because the row
    // looks for it when it appears.
    ASSERT_TRUE(makeTone(*AudioCache::videoFolder(cached) + QLatin1Char('/') + cached + QStringLiteral(".mp3"), 2.0));
    const QString freshKey = QStringLiteral("https://youtu.be/") + fresh;
    const QString cachedKey = QStringLiteral("https://youtu.be/") + cached;
    const QString token = addEvent(QStringLiteral("Gala"), {freshKey, cachedKey});

    std::unique_ptr<LiveRequestsHub> hub = makeHub();
    hub->setAccount(account);
    YouTubeAudioEngine consoleEngine(tool.folder());
    int refreshes = 0;
    // Counts the calls and finishes without suspending, so a changed count means the hub has asked
    // the console to fetch.
    auto refresh = [&refreshes]() -> QCoro::Task<> {
        ++refreshes;
        co_return;
    };
    hub->consoleOpened(PairedSession{service.baseUrl(), token, QStringLiteral("Gala"), {}, {}}, &consoleEngine,
                       ConsolePayload::decode(service.consolePayloadOf(token)).value(), refresh);
    QStringList shown;
    MenuBarRequestsView panel(hub.get(), {});
    // Records the path instead of opening a file manager.
    panel.setShowInFolder([&](const QString &path) { shown.append(path); });
    CWColor::setWindowAppearance(&panel, Appearance::light);
    panel.show();
    ASSERT_EQ(panel.rows().size(), 2);
    // Searches the panel's current rows on each call and returns null when none has the key. The
    // callers use the result directly, so they ask only for keys the panel should be showing.
    auto rowOf = [&](const QString &key) -> MenuBarRequestRow * {
        for (MenuBarRequestRow *row : panel.rows()) {
            if (row->card().trackKey == key)
                return row;
        }
        return nullptr;
    };
    using Kind = MenuBarRequestRow::Status::Kind;

    // A track prepared earlier is found in the cache as soon as its row shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(cachedKey)->status().kind == Kind::drag; }, kWaitMs));
    EXPECT_FALSE(tool.runs().contains(cached)) << "found in the cache, not downloaded";
    // The row shows the spinner until the copy is saved, so the first drag status already names
    // the Downloads copy and not the cache file.
    EXPECT_TRUE(rowOf(cachedKey)->status().dragPath.contains(QStringLiteral("/Downloads/")));

    // A failed preparation offers a retry with the engine's message; the retry prepares it.
    const AudioResult<QString> failed = await(consoleEngine.prepare(rowOf(freshKey)->card(), false));
    ASSERT_FALSE(failed.ok());
    MenuBarRequestRow *freshRow = rowOf(freshKey);
    ASSERT_EQ(freshRow->status().kind, Kind::retry);
    EXPECT_TRUE(freshRow->retryButton()->isVisible());
    EXPECT_EQ(freshRow->status().help, failed.error().errorDescription());
    saveScreenshot(&panel, QStringLiteral("retry-light.png"));
    freshRow->retryButton()->click();
    // The same row object is read before and after the retry, so a status change must update the
    // row and not replace it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return freshRow->status().kind == Kind::drag; }, kWaitMs));
    const QString copy = freshRow->status().dragPath;
    EXPECT_TRUE(QFileInfo::exists(copy));
    saveScreenshot(&panel, QStringLiteral("ready-light.png"));

    // A click shows the saved Downloads copy in its folder.
    QTest::mouseClick(freshRow->dragSource(), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, kWaitMs));
    EXPECT_EQ(shown, QStringList{copy});

    // A drop the other application accepts hides the row at once and posts it played once.
    QString offered;
    // Stands in for the real drag, which would block until the user lets go. It notes the offered
    // file and reports an accepted copy. With no URL in the data, value(0) gives an empty one, so
    // the comparison below fails instead of crashing.
    freshRow->dragSource()->setDragRunner([&](MixerFileDragSource *, QMimeData *data) {
        offered = data->urls().value(0).toLocalFile();
        return MixerFileDragSource::DragOutcome{Qt::CopyAction, false};
    });
    // The drop removes the row, so freshRow must not be used after the move below; this pointer
    // turns null when the row is deleted.
    const QPointer<MenuBarRequestRow> dragged(freshRow);
    // Moving from (40, 20) to (60, 24) goes 20 pixels across, past Qt's default drag distance of
    // 10, so the move starts the drag. The runner returns at once, and the whole drop is handled
    // inside the mouseMove call.
    QTest::mousePress(freshRow->dragSource(), Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseMove(freshRow->dragSource(), QPoint(60, 24));
    EXPECT_EQ(offered, copy);
    EXPECT_EQ(panel.rows().size(), 1) << "hidden in the same turn";
    EXPECT_EQ(hub->requestCount(), 1);
    const QByteArray queuePath = "/api/dj/" + token.toUtf8() + "/queue";
    // The refresh follows the post, so once it has run the service's records can be read without
    // another wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 1; }, kWaitMs)) << "the console fetches after the post";
    EXPECT_EQ(service.requestsTo(queuePath).size(), 1);
    EXPECT_EQ(service.playedOf(token), QStringList{freshKey});
    EXPECT_TRUE(dragged.isNull()) << "the dragged row is gone";
    // The engine was declared after the hub and is destroyed before it, so the console is closed
    // while the engine still exists.
    hub->consoleClosed(token, &consoleEngine);
}

// The drag runs its own event loop, in which the panel goes on: a state that
// arrives meanwhile without the request takes its row out of the list and
// deletes it before the drop. The drop the other application took still
// reaches the service as played, and nothing reads the row that went.
TEST_F(TrayRows, ADropFromARowDeletedDuringItsDragIsStillPlayed)
{
    const QString id = QStringLiteral("Go5ne_x-9Qd");
    ASSERT_TRUE(makeTone(*AudioCache::videoFolder(id) + QLatin1Char('/') + id + QStringLiteral(".mp3"), 2.0));
    const QString key = QStringLiteral("https://youtu.be/") + id;
    const QString token = addEvent(QStringLiteral("Gala"), {key});
    std::unique_ptr<LiveRequestsHub> hub = makeHub();
    hub->setAccount(account);
    // No tool is needed, as the track's MP3 is already in the cache.
    YouTubeAudioEngine consoleEngine(QStringLiteral("/nonexistent/share/cratewise"));
    int refreshes = 0;
    auto refresh = [&refreshes]() -> QCoro::Task<> {
        ++refreshes;
        co_return;
    };
    hub->consoleOpened(PairedSession{service.baseUrl(), token, QStringLiteral("Gala"), {}, {}}, &consoleEngine,
                       ConsolePayload::decode(service.consolePayloadOf(token)).value(), refresh);
    MenuBarRequestsView panel(hub.get(), {});
    panel.show();
    ASSERT_EQ(panel.rows().size(), 1);
    // Guarded because the row is deleted in the middle of the drag; the wait in the runner depends
    // on this pointer turning null.
    const QPointer<MenuBarRequestRow> row(panel.rows().first());
    using Kind = MenuBarRequestRow::Status::Kind;
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->status().kind == Kind::drag; }, kWaitMs));

    bool deletedDuringDrag = false;
    row->dragSource()->setDragRunner([&](MixerFileDragSource *, QMimeData *) {
        // The DJ skipped the request in another window while dragging it here.
        EXPECT_TRUE(service.setTrackState(token, key, QStringLiteral("skipped")));
        // The service must change first: the payload is read from it afterwards, and only then
        // lacks the request.
        hub->consoleUpdated(token, ConsolePayload::decode(service.consolePayloadOf(token)).value());
        // Plays the part of the drag's own event loop. Besides handling events, qWaitFor delivers
        // deferred deletions, so the row really goes before the runner reports the drop.
        deletedDuringDrag = QTest::qWaitFor([&] { return row.isNull(); }, kWaitMs);
        return MixerFileDragSource::DragOutcome{Qt::CopyAction, false};
    });
    QTest::mousePress(row->dragSource(), Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseMove(row->dragSource(), QPoint(60, 24));
    EXPECT_TRUE(deletedDuringDrag);
    EXPECT_TRUE(panel.rows().isEmpty());
    // The flag has to be cleared even though the row that started the drag no longer exists.
    EXPECT_FALSE(panel.isDragActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.playedOf(token).isEmpty(); }, kWaitMs))
        << "the accepted drop was not posted";
    // The track was skipped on the service during the drag, yet the accepted drop still has to
    // record it as played, and once only.
    EXPECT_EQ(service.playedOf(token), QStringList{key});
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 1; }, kWaitMs)) << "the console fetches after the post";
    hub->consoleClosed(token, &consoleEngine);
}

// The panel hidden while its event's feed is replaced by a new one (sign-in
// again, the console reopened): the row it keeps for the request acts on the
// new feed and its engine, not on the one it was built with.
TEST_F(TrayRows, ARowKeptForANewFeedActsOnIt)
{
    FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    tool.setScenario(failsOnceThenDownloads());
    const QString key = QStringLiteral("https://youtu.be/Re6ou_x-9Qc");
    const QString token = addEvent(QStringLiteral("Gala"), {key});
    std::unique_ptr<LiveRequestsHub> hub = makeHub();
    hub->setAccount(account);
    const PairedSession paired{service.baseUrl(), token, QStringLiteral("Gala"), {}, {}};
    // This engine has no tool, so a row still tied to it could never get from Retry to a file.
    // Success further down proves the switch to the second engine.
    YouTubeAudioEngine firstEngine(QStringLiteral("/nonexistent/share/cratewise"));
    hub->consoleOpened(paired, &firstEngine, ConsolePayload::decode(service.consolePayloadOf(token)).value(), {});
    QStringList shown;
    MenuBarRequestsView panel(hub.get(), {});
    panel.setShowInFolder([&](const QString &path) { shown.append(path); });
    panel.show();
    ASSERT_EQ(panel.rows().size(), 1);
    const QPointer<MenuBarRequestRow> row(panel.rows().first());
    panel.hide();

    // Watches the old feed without keeping it alive.
    const QPointer<LiveEventFeed> first(hub->feed(token));
    hub->removeAllEvents();
    YouTubeAudioEngine secondEngine(tool.folder());
    int refreshes = 0;
    auto refresh = [&refreshes]() -> QCoro::Task<> {
        ++refreshes;
        co_return;
    };
    // The same session and token are used again, so the event looks the same to the panel while
    // its feed, engine and refresh callback are all new.
    hub->consoleOpened(paired, &secondEngine, ConsolePayload::decode(service.consolePayloadOf(token)).value(), refresh);
    // The old feed must really be destroyed before the panel is shown again, so that the checks
    // below run with nothing left of it to fall back on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, kWaitMs));
    panel.show();
    ASSERT_EQ(panel.rows().size(), 1);
    ASSERT_EQ(panel.rows().first(), row.data()) << "kept by request id";
    EXPECT_EQ(row->event(), hub->feed(token));

    // The status and Retry follow the new feed's engine.
    using Kind = MenuBarRequestRow::Status::Kind;
    // The tool's first run fails here, which puts the row into retry through the second engine;
    // the click then causes the run that succeeds.
    ASSERT_FALSE(await(secondEngine.prepare(row->card(), false)).ok());
    ASSERT_EQ(row->status().kind, Kind::retry);
    row->retryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->status().kind == Kind::drag; }, kWaitMs));
    const QString copy = row->status().dragPath;

    // A click reveals the new engine's file.
    QTest::mouseClick(row->dragSource(), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, kWaitMs));
    EXPECT_EQ(shown, QStringList{copy});

    // An accepted drop hides the request in the new feed at once, and its console fetches.
    row->dragSource()->setDragRunner([](MixerFileDragSource *, QMimeData *) {
        return MixerFileDragSource::DragOutcome{Qt::CopyAction, false};
    });
    QTest::mousePress(row->dragSource(), Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseMove(row->dragSource(), QPoint(60, 24));
    // The event held a single request, so both the hub's count and the panel's list must be empty
    // as soon as the move returns.
    EXPECT_EQ(hub->requestCount(), 0) << "hidden in the same turn";
    EXPECT_TRUE(panel.rows().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 1; }, kWaitMs));
    EXPECT_EQ(service.playedOf(token), QStringList{key});
    // Both engines were given to the hub under the same token, and both are closed while they
    // still exist.
    hub->consoleClosed(token, &secondEngine);
    hub->consoleClosed(token, &firstEngine);
}

// A guest's title with a NUL and a right-to-left override, decoded as the
// service sends it: the row shows it whole, without them, isolated; a title
// of 100 KB is cut where it entered and elided to the row.
TEST_F(TrayPanel, GuestTextShowsWithoutControlsAndIsolated)
{
    // Builds the card from JSON and not with waiting(), because the text is cleaned and cut during
    // decoding. A card filled in by hand would skip that step.
    const auto decoded = [](const QString &key, const QString &title, const QString &artist) {
        const QJsonObject json{{"trackKey", key},  {"title", title},
                               {"artist", artist}, {"requests", 2},
                               {"score", 0},       {"tables", QJsonArray()},
                               {"untabled", 0},    {"state", "pending"},
                               {"pinned", false},  {"firstRequestedAt", "2026-01-01T20:00:00Z"}};
        return QueueCard::decode(json).value();
    };
    hub->setAccount(AccountSession::make(QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("Nova"), kEmail));
    MenuBarRequestsView panel(hub.get(), {});
    // QStringLiteral takes its length from the literal, so the NUL stays inside the string instead
    // of ending it. Left in place, the override would make "gnp.exe" read as "exe.png". The second
    // card has 100,000 characters in both title and artist.
    const QList<QueueCard> cards = {
        decoded(QStringLiteral("https://youtu.be/Ab3_x-9QrZa"), QStringLiteral("Song\0 Two \u202Egnp.exe"),
                QStringLiteral("DJ \u202E<b>Echo</b>")),
        decoded(QStringLiteral("https://youtu.be/Ab3_x-9QrZb"), QString(100'000, u'x'), QString(100'000, u'y')),
    };
    hub->consoleOpened(PairedSession{QUrl(QStringLiteral("http://127.0.0.1:9")),
                                     QStringLiteral("token-0"),
                                     QStringLiteral("Summer Gala"),
                                     {},
                                     {}},
                       &engine, payloadOf(cards), {});
    panel.show();
    // Eliding depends on the width a row really gets, so the layout has to settle before the shown
    // text is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QList<MenuBarRequestRow *> rows = panel.rows();
    ASSERT_EQ(rows.size(), 2);
    // The two cards have equal counts and times, so the order isn't assumed; the last letter of
    // the key tells them apart.
    const MenuBarRequestRow *nasty = rows[0]->card().trackKey.endsWith(u'a') ? rows[0] : rows[1];
    const MenuBarRequestRow *longOne = nasty == rows[0] ? rows[1] : rows[0];

    // Dropping the NUL and the override leaves "Song Two gnp.exe" with its single spaces. The tags
    // in the artist stay as plain characters and aren't taken as formatting.
    EXPECT_EQ(nasty->shownTitle(), DisplayText::isolated(QStringLiteral("Song Two gnp.exe")));
    EXPECT_EQ(nasty->shownSecondLine(), DisplayText::isolated(QStringLiteral("DJ <b>Echo</b>")));
    // Shortening happens twice: decoding cuts the stored title to kMaxTitle, then the row elides
    // what it shows to fit its width.
    EXPECT_EQ(longOne->card().title.size(), GuestText::kMaxTitle);
    // The ellipsis must come before the closing isolate mark. If eliding cut that mark off, the
    // guest's text direction could spill into the text around it.
    EXPECT_TRUE(longOne->shownTitle().endsWith(QStringLiteral("\u2026\u2069")));
    EXPECT_LT(longOne->shownTitle().size(), 100);
    EXPECT_TRUE(longOne->shownSecondLine().endsWith(QStringLiteral("\u2026\u2069")));
    saveScreenshot(&panel, QStringLiteral("guest-text.png"));
}

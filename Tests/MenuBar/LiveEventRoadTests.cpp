/*
 * Passes one live event back and forth between a console's road and the hub's feed while a gated
 * download is running. The first owner announces a new request and starts its download, and each
 * later owner must take over the wait without starting again. Only then is the gate opened, and
 * the notifications and tool runs are counted. The fake tool replaces the real downloader, so the
 * test decides when the MP3 exists.
 */
#include <gtest/gtest.h>

#include "AudioFixtures.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleViewModel.h"
#include "Console/LiveEventRoad.h"
#include "HubTestSupport.h"

namespace {

// A download that waits at its gate, then yields the sample as the video's MP3.
const QString kGatedScenario = QStringLiteral(R"SH(progress 50; gate
cp "$sample" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3"
)SH");

} // namespace

using RoadHandOver = HubTest;

// A console's road and the hub's feed hand an event to each other, with no
// window, while the download of a request announced by the first owner runs:
// the download goes on and runs once, and whoever owns the event when its MP3
// is ready tells "Audio ready", once.
TEST_F(RoadHandOver, WorkInFlightGoesOnWithTheEventsNextOwner)
{
    enum class Owner { road, hub };
    struct Case {
        const char *what;
        // Has the 11 characters of a YouTube video ID, because it becomes part of a watch URL. It
        // differs per case, since the download coordinator and the tool's list of runs are shared
        // by all of them.
        const char *id;
        QList<Owner> owners; // the first announces the request
    };
    const Case cases[] = {
        {"road to hub", "Road0hub001", {Owner::road, Owner::hub}},
        {"road to hub and back", "Road0back01", {Owner::road, Owner::hub, Owner::road}},
        {"hub to road", "Hub0road001", {Owner::hub, Owner::road}},
    };
    AudioFixtures::FakeTool tool;
    ASSERT_TRUE(tool.isValid());
    tool.setScenario(kGatedScenario);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the record lets the checks below ask for exactly one notification per case.
        notifications.calls.clear();
        const QString id = QString::fromLatin1(c.id);
        const QString key = QStringLiteral("https://www.youtube.com/watch?v=") + id;
        const QString title = QStringLiteral("Song ") + id;
        const QString gala = addEvent(QStringLiteral("Gala ") + id);
        std::unique_ptr<LiveRequestsHub> hub = makeHub(account);
        hub->start();
        settle();
        LiveEventFeed *feed = hub->feed(gala);
        ASSERT_NE(feed, nullptr);
        const PairedSession paired{service.baseUrl(), gala, QStringLiteral("Gala"), {}, {}};
        std::unique_ptr<LiveEventRoad> road;
        const auto summaries = [&](const QString &summary) {
            QStringList bodies;
            for (const RecordingNotificationServer::Call &call : std::as_const(notifications.calls)) {
                if (call.summary == summary)
                    bodies.append(call.body);
            }
            return bodies;
        };
        // While a console is attached the feed has no observer of its own, so the road must be
        // asked first whenever there is one.
        const auto owner = [&]() -> ConsoleRequestObserver * {
            return road ? road->requestObserver() : feed->requestObserver();
        };

        // When the hub is the first owner, neither branch below runs at step 0: the feed already
        // owns the event from the hub's start.
        for (qsizetype step = 0; step < c.owners.size(); ++step) {
            if (c.owners[step] == Owner::road) {
                road = std::make_unique<LiveEventRoad>(paired, tool.folder(), hub.get());
                road->open();
                ASSERT_TRUE(feed->isConsoleAttached());
                ASSERT_EQ(feed->audioEngine(), road->audioEngine());
                ASSERT_TRUE(QTest::qWaitFor([&] { return road->viewModel()->lastSuccessAt().has_value(); }, kWaitMs));
            } else if (road) {
                road.reset(); // as the console's window closes
                ASSERT_FALSE(feed->isConsoleAttached());
                // The feed takes the event up again with the next poll, so the loop is moved on to
                // give its observer a state to work from.
                nextCycle();
            }
            if (step == 0) {
                // The request may be added only once the owner has a baseline. Otherwise it could
                // count as already there and would not be announced.
                ASSERT_TRUE(QTest::qWaitFor([&] { return owner()->hasBaseline(); }, kWaitMs));
                ASSERT_TRUE(service.addRequest(gala, key, title, QStringLiteral("Band")));
                if (road)
                    QCoro::waitFor(road->viewModel()->fetchOnce());
                else
                    nextCycle();
                ASSERT_TRUE(QTest::qWaitFor([&] { return summaries(QStringLiteral("New song request")).size() == 1; },
                                            kWaitMs));
                ASSERT_TRUE(QTest::qWaitFor([&] { return tool.started(id); }, kWaitMs)) << "no download started";
            }
            // Checked after every hand-over. The gate is still closed, so an owner that is not
            // waiting now has lost the download.
            ASSERT_TRUE(QTest::qWaitFor([&] { return owner()->isPreparing(key); }, kWaitMs))
                << "the owner at step " << step << " does not wait for the download";
            EXPECT_TRUE(AudioDownloadCoordinator::shared().isInFlight(id)) << "the download stopped";
        }
        EXPECT_TRUE(summaries(QStringLiteral("Audio ready")).isEmpty()) << "told before the MP3 was ready";

        tool.openGate(id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !summaries(QStringLiteral("Audio ready")).isEmpty(); }, 3 * kWaitMs))
            << "the ready MP3 was not told";
        QTest::qWait(500); // nothing more is on its way
        // Comparing the whole list checks the wording and also that no second owner told the same
        // MP3.
        EXPECT_EQ(summaries(QStringLiteral("Audio ready")),
                  QStringList{QStringLiteral("\u201C\u2068%1\u2069\u201D is in your Downloads folder.").arg(title)});
        EXPECT_EQ(summaries(QStringLiteral("New song request")).size(), 1) << "a later owner announced it again";
        EXPECT_EQ(tool.runs().count(id), 1) << "the download ran again";
        // The road holds a plain pointer to the hub, so it has to go first.
        road.reset();
        hub.reset();
    }
}

#include <functional>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "Audio/AudioCache.h"
#include "Audio/AudioDownloadCoordinator.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"
#include "Console/AudioReadyLedger.h"
#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleSettingsWriter.h"
#include "Console/ConsoleSettingsKey.h"
#include "Console/QueueAudioControl.h"
#include "Console/RequestNotificationService.h"
#include "RecordingNotificationServer.h"
#include "Support/PrivateBus.h"

using namespace AudioFixtures;

namespace {

constexpr int kWaitMs = 30'000;
const QString kToken = QStringLiteral("t1");

// A valid video ID per letter.
QString idOf(char letter)
{
    return QStringLiteral("track") + QLatin1Char(letter) + QStringLiteral("00000");
}

QueueCard request(char letter, qint64 count)
{
    QueueCard card;
    card.trackKey = idOf(letter);
    card.title = QStringLiteral("Song %1").arg(QLatin1Char(letter));
    card.artist = QStringLiteral("Artist %1").arg(QLatin1Char(letter));
    card.requests = count;
    return card;
}

ConsolePayload state(QList<QueueCard> pending, QList<QueueCard> queue = {})
{
    ConsolePayload payload;
    payload.pending = std::move(pending);
    payload.queue = std::move(queue);
    return payload;
}

// A guest's text as a notification shows it: in a first-strong isolate.
QString iso(const QString &text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

QString newRequest(char letter, qint64 count)
{
    const QString quoted = QStringLiteral("\u201C%1\u201D \u2014 %2")
                               .arg(iso(QStringLiteral("Song ") + QLatin1Char(letter)),
                                    iso(QStringLiteral("Artist ") + QLatin1Char(letter)));
    return QStringLiteral("New song request: ")
           + (count < 2 ? quoted : QStringLiteral("%1 guests requested %2.").arg(count).arg(quoted));
}

QString audioReady(char letter)
{
    return QStringLiteral("Audio ready: \u201C%1\u201D is in your Downloads folder.")
        .arg(iso(QStringLiteral("Song ") + QLatin1Char(letter)));
}

bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kWaitMs);
}

// The shared notification service on a private session bus with a recording
// server, notifications allowed, and an engine whose download tool waits at a
// gate per video.
class Observing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        ASSERT_TRUE(server.registerOn(bus.connect(QStringLiteral("server"))));
        QSettings().setValue(QString::fromLatin1(NotificationCenter::kAuthorizationKey), QStringLiteral("authorized"));
        ASSERT_TRUE(tool.isValid());
        tool.setScenario(QStringLiteral(R"SH(progress 50; gate
cp "$sample" "$folder/$id.mp3"; echo "CRATEWISE_OUTPUT:$folder/$id.mp3"
)SH"));
    }

    // What the server was shown since the last call, as "title: body", sorted.
    QStringList newCalls()
    {
        QStringList shown;
        for (qsizetype i = m_seen; i < server.calls.size(); ++i)
            shown.append(server.calls.at(i).summary + QStringLiteral(": ") + server.calls.at(i).body);
        m_seen = server.calls.size();
        shown.sort();
        return shown;
    }

    QStringList settle(qsizetype expected)
    {
        EXPECT_TRUE(waitUntil([&] { return server.calls.size() >= m_seen + expected; }));
        QTest::qWait(150); // nothing more is on its way
        return newCalls();
    }

    bool ready(const ConsoleRequestObserver &observer, const QString &letters) const
    {
        for (const QChar letter : letters) {
            if (!observer.readyAudioURLs().contains(idOf(letter.toLatin1())))
                return false;
        }
        return true;
    }

    PrivateBus bus;
    RecordingNotificationServer server;
    FakeTool tool;

private:
    qsizetype m_seen = 0;
};

TEST_F(Observing, AnnouncesGrownRequestsOnceAndPreparesTheirAudio)
{
    YouTubeAudioEngine engine(tool.folder());
    // Two downloads of something else hold both slots, so the event's wait in line.
    const QueueCard blockers[] = {request('Y', 1), request('Z', 1)};
    for (const QueueCard &blocker : blockers)
        engine.prepare(blocker, false);
    ASSERT_TRUE(waitUntil([&] { return tool.runs().size() == 2; }));
    const AudioDownloadCoordinator &coordinator = AudioDownloadCoordinator::shared();

    auto first = std::make_unique<ConsoleRequestObserver>(kToken, RequestNotificationService::shared());
    ConsoleRequestObserver *observer = first.get();
    QList<QueueCard> pending{request('A', 1), request('B', 5)};
    QList<QueueCard> queue{request('C', 1), request('D', 1)};
    auto current = [&] { return state(pending, queue); };

    struct Step {
        const char *what;
        std::function<void()> act;
        QStringList shown;
        std::function<bool()> settled;
    };
    const Step steps[] = {
        {"the first state is the baseline: silent, everything prepared in the background",
         [&] { observer->establishBaseline(current(), &engine); },
         {},
         [&] { return coordinator.waitingVideoIDs().size() == 4; }},
        {"the same state again changes nothing",
         [&] { observer->observe(current(), &engine); },
         {},
         [] { return true; }},
        {"1 to 2 is announced; its waiting download is served first",
         [&] {
             queue[1].requests = 2;
             observer->observe(current(), &engine);
             tool.openGate(blockers[0].trackKey);
         },
         {newRequest('D', 2)},
         [&] { return tool.runs().size() == 3 && tool.runs().last() == idOf('D'); }},
        {"audio prepared in the background is ready without a word",
         [&] {
             for (const QString &id : {idOf('A'), idOf('B'), idOf('C'), blockers[1].trackKey})
                 tool.openGate(id);
         },
         {},
         [&] { return ready(*observer, "ABC"); }},
        {"5 to 4 is silent",
         [&] {
             pending[1].requests = 4;
             observer->observe(current(), &engine);
         },
         {},
         [] { return true; }},
        {"back to 5 is silent",
         [&] {
             pending[1].requests = 5;
             observer->observe(current(), &engine);
         },
         {},
         [] { return true; }},
        {"6 is announced; its audio was ready before, so only the request is",
         [&] {
             pending[1].requests = 6;
             observer->observe(current(), &engine);
         },
         {newRequest('B', 6)},
         [&] { return !observer->isPreparing(idOf('B')); }},
        {"a track with no requests yet is not announced",
         [&] {
             pending.append(request('E', 0));
             observer->observe(current(), &engine);
         },
         {},
         [] { return true; }},
        {"its first request is",
         [&] {
             pending[2].requests = 1;
             observer->observe(current(), &engine);
         },
         {newRequest('E', 1)},
         [] { return true; }},
        {"audio ready for each announced track that was waiting for it",
         [&] {
             tool.openGate(idOf('D'));
             tool.openGate(idOf('E'));
         },
         {audioReady('D'), audioReady('E')},
         [&] { return ready(*observer, "ABCDE"); }},
        {"asked for again: announced, but its audio only once",
         [&] {
             queue[1].requests = 3;
             observer->observe(current(), &engine);
         },
         {newRequest('D', 3)},
         [&] { return !observer->isPreparing(idOf('D')); }},
        {"a relaunch announces only what is new since",
         [&] {
             observer->stop();
             first.reset();
             observer = new ConsoleRequestObserver(kToken, RequestNotificationService::shared(), &engine);
             observer->establishBaseline(current(), &engine);
             queue.append(request('F', 1));
             observer->observe(current(), &engine);
             tool.openGate(idOf('F'));
         },
         {newRequest('F', 1), audioReady('F')},
         [&] { return ready(*observer, "ABCDEF"); }},
    };

    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(waitUntil(step.settled));
        QStringList shown = step.shown;
        shown.sort();
        EXPECT_EQ(settle(step.shown.size()), shown);
    }
    EXPECT_EQ(tool.runs().size(), 8) << "one download per track";
    ASSERT_TRUE(
        waitUntil([&] { return engine.preparationStatus(blockers[1]).kind == AudioPreparationStatus::Kind::Ready; }));
    observer->stop();
}

TEST_F(Observing, AnnouncementsReachTheServerAsTheDjReadsThem)
{
    YouTubeAudioEngine engine(tool.folder());
    ConsoleRequestObserver console(kToken, RequestNotificationService::shared());
    QueueCard odd = request('X', 1);
    odd.title = QStringLiteral("Rock & <b>Roll</b>");
    console.establishBaseline(state({odd}), &engine);
    // The tray's observer of the same event, taking over from the same records.
    ConsoleRequestObserver tray(kToken, RequestNotificationService::shared());
    console.stop();

    odd.requests = 2;
    console.observe(state({odd}), &engine);
    tray.observe(state({odd}), &engine);
    ASSERT_EQ(settle(2).size(), 2);
    const RecordingNotificationServer::Call first = server.calls.at(0);
    const RecordingNotificationServer::Call second = server.calls.at(1);
    EXPECT_EQ(first.summary, QStringLiteral("New song request"));
    EXPECT_EQ(first.body, "2 guests requested \u201C" + iso("Rock &amp; &lt;b&gt;Roll&lt;/b&gt;") + "\u201D \u2014 "
                              + iso("Artist X") + ".");
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(second.replacesId, first.id) << "the same announcement replaces the one on screen";
    EXPECT_EQ(first.hints.value(QStringLiteral("sound-name")), QStringLiteral("message-new-instant"));

    // Without permission nothing is shown, and nothing is owed later.
    QSettings().remove(QString::fromLatin1(NotificationCenter::kAuthorizationKey));
    odd.requests = 3;
    tray.observe(state({odd}), &engine);
    EXPECT_EQ(settle(0), QStringList());
    tool.openGate(idOf('X'));
    ASSERT_TRUE(waitUntil([&] { return ready(tray, "X"); }));
    EXPECT_EQ(settle(0), QStringList());
    tray.stop();
}

// A console reopens on its stored state, which lacks a request that came while
// it was closed; the tray recorded that request's count, so it has not grown.
// The fresh state that follows still prepares it on the console's engine, whose
// row then shows the real outcome.
TEST_F(Observing, AReopenedConsolePreparesTheRequestsOfItsFreshState)
{
    using K = QueueAudioControl::Kind;
    struct Case {
        const char *what;
        char letter;
        QString scenario;
        K shown;
    };
    const Case cases[] = {
        {"a failing download offers Retry", 'P',
         QStringLiteral(R"SH(echo "ERROR: [youtube] $id: Video unavailable" >&2; exit 1)SH"), K::retry},
        {"a download under way shows its progress", 'Q', QStringLiteral("progress 50; gate\nexit 1\n"), K::progress},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString token = QStringLiteral("reopened-") + QLatin1Char(c.letter);
        QSettings().remove(ConsoleSettingsKey::make(ConsoleRequestObserver::kCountsKeyPrefix, token));
        tool.setScenario(c.scenario);
        const QueueCard arrived = request(c.letter, 1);
        {
            ConsoleRequestObserver tray(token, RequestNotificationService::shared());
            tray.establishBaseline(state({arrived}), nullptr);
        }

        YouTubeAudioEngine engine(tool.folder());
        ConsoleRequestObserver console(token, RequestNotificationService::shared());
        const ConsolePayload stored = state({});
        const ConsolePayload fresh = state({arrived});
        // As the console hands its states over: the stored one on opening, then each fetched one.
        console.establishBaseline(stored, &engine);
        for (int fetch = 0; fetch < 2; ++fetch) {
            console.establishBaseline(fresh, &engine);
            console.observe(fresh, &engine);
        }
        auto control = [&] {
            return QueueAudioControl::decide(engine.preparationStatus(arrived), engine.downloadsCopyStatus(arrived),
                                             std::nullopt, false);
        };
        // Progress: once the tool told some.
        ASSERT_TRUE(waitUntil([&] {
            return control().kind == c.shown && (c.shown != K::progress || control().progress > 0);
        })) << "the row shows control "
            << int(control().kind);
        if (c.shown == K::retry) {
            EXPECT_TRUE(control().message.contains(QStringLiteral("Video unavailable")))
                << control().message.toStdString();
        }
        // Later states neither start it again nor announce it.
        console.establishBaseline(fresh, &engine);
        console.observe(fresh, &engine);
        EXPECT_EQ(settle(0), QStringList());
        EXPECT_EQ(tool.runs().count(idOf(c.letter)), 1);

        tool.openGate(idOf(c.letter));
        ASSERT_TRUE(waitUntil([&] { return !console.isPreparing(idOf(c.letter)); }));
        console.stop();
    }
}

// A flood of requests in one state, as anyone at the event can send through the
// guest page: a handful of notifications and one sound, not one each.
TEST_F(Observing, ABurstOfRequestsIsToldInAHandfulWithOneSound)
{
    ConsoleRequestObserver observer(QStringLiteral("burst"), RequestNotificationService::shared());
    observer.establishBaseline(state({}), nullptr);
    QList<QueueCard> flood;
    for (int i = 0; i < 300; ++i) {
        QueueCard card = request('A', 1);
        card.trackKey = QStringLiteral("flood%1").arg(i);
        flood.append(card);
    }
    observer.observe(state(flood), nullptr);
    const QStringList shown = settle(4);
    ASSERT_EQ(shown.size(), RequestNotificationService::kMaxSingleAnnouncements + 1);
    EXPECT_EQ(shown.filter(QStringLiteral("New song request: ")).size(),
              RequestNotificationService::kMaxSingleAnnouncements);
    EXPECT_EQ(shown.filter(QStringLiteral("297 new requests: ")).size(), 1);
    qsizetype sounds = 0;
    for (const RecordingNotificationServer::Call &call : std::as_const(server.calls))
        sounds += call.hints.contains(QStringLiteral("sound-name")) ? 1 : 0;
    EXPECT_EQ(sounds, 1) << "one sound for the burst";

    // The next state with a few more is told one by one again, with its own sound.
    flood.append(request('B', 1));
    flood.append(request('C', 1));
    observer.observe(state(flood), nullptr);
    EXPECT_EQ(settle(2), (QStringList{newRequest('B', 1), newRequest('C', 1)}));
    EXPECT_EQ(server.calls.last().hints.contains(QStringLiteral("sound-name"))
                  + server.calls.at(server.calls.size() - 2).hints.contains(QStringLiteral("sound-name")),
              1);
}

// What the event is owed of "Audio ready" is the event's: an observer that goes
// mid-download leaves it to the next one, and two observers alive at once (two
// consoles of the event) tell it once between them.
TEST_F(Observing, AudioReadyIsOwedByTheEventAndToldOnce)
{
    YouTubeAudioEngine engine(tool.folder());
    const QString token = QStringLiteral("owed");
    const QueueCard x = request('X', 1);
    const QueueCard y = request('Y', 1);
    {
        ConsoleRequestObserver first(token, RequestNotificationService::shared());
        first.establishBaseline(state({}), &engine);
        first.observe(state({x, y}), &engine);
        EXPECT_EQ(settle(2), (QStringList{newRequest('X', 1), newRequest('Y', 1)}));
        ASSERT_TRUE(waitUntil([&] { return tool.started(idOf('X')) && tool.started(idOf('Y')); }));
        first.stop();
    }
    // The next owner reads what is owed from the records, as after a relaunch.
    ConsoleSettingsWriter::waitForWrites();
    {
        ConsoleRequestObserver console(token, RequestNotificationService::shared());
        ConsoleRequestObserver second(token, RequestNotificationService::shared());
        console.establishBaseline(state({x, y}), &engine);
        second.establishBaseline(state({x, y}), &engine);
        tool.openGate(idOf('X'));
        tool.openGate(idOf('Y'));
        ASSERT_TRUE(waitUntil([&] { return ready(console, "XY") && ready(second, "XY"); }));
        const QString readyY = QStringLiteral("Audio ready: \u201C%1\u201D is in your Downloads folder.")
                                   .arg(iso(QStringLiteral("Song Y")));
        EXPECT_EQ(settle(2), (QStringList{audioReady('X'), readyY}));
        console.stop();
        second.stop();
    }
    // Told is told: a later observer of the event does not tell it again.
    ConsoleRequestObserver later(token, RequestNotificationService::shared());
    later.establishBaseline(state({x, y}), &engine);
    ASSERT_TRUE(waitUntil([&] { return ready(later, "XY"); }));
    EXPECT_EQ(settle(0), QStringList());
    later.stop();
}

// The console closes, or the DJ signs out, while the observer still looks in
// the cache for a new request's MP3: what the look finds afterwards is neither
// recorded (the sign-out removed the event's records) nor told.
TEST_F(Observing, ALookThatEndsAfterStopRecordsAndTellsNothing)
{
    const QString token = QStringLiteral("stopped");
    const QueueCard x = request('X', 1);
    const std::optional<QString> cached = AudioCache::videoFolder(idOf('X'));
    ASSERT_TRUE(cached);
    ASSERT_TRUE(makeTone(*cached + u'/' + idOf('X') + QStringLiteral(".mp3")));
    YouTubeAudioEngine engine(tool.folder());
    ConsoleRequestObserver observer(token, RequestNotificationService::shared());
    observer.establishBaseline(state({}), &engine);
    observer.observe(state({x}), &engine);
    ASSERT_TRUE(observer.isPreparing(idOf('X'))) << "the cache is still being looked at";
    observer.stop();
    ConsoleSettingsWriter::removeAllEvents();

    // The look found the file; the engine made its copy in Downloads.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<DownloadsCopyStatus> copy = engine.downloadsCopyStatus(x);
        return copy && copy->kind == DownloadsCopyStatus::Kind::Saved;
    }));
    QTest::qWait(500); // what the look would tell is on its way by now
    EXPECT_EQ(settle(1), QStringList{newRequest('X', 1)});
    EXPECT_TRUE(observer.readyAudioURLs().isEmpty());
    ConsoleSettingsWriter::waitForWrites();
    for (const QString &key : ConsoleSettingsKey::eventKeys(token))
        EXPECT_FALSE(QSettings().contains(key)) << key.toStdString();
}

TEST(RequestObserverRecords, WhatIsOwedIsBounded)
{
    const QString token = QStringLiteral("owed-flood");
    QSettings().remove(ConsoleSettingsKey::make(ConsoleSettingsKey::kOwedPrefix, token));
    const qsizetype flood = AudioReadyLedger::kMaxOwedTracks + 50;
    {
        const std::shared_ptr<AudioReadyLedger> ledger = AudioReadyLedger::of(token);
        for (qsizetype i = 0; i < flood; ++i)
            ledger->owe(QStringLiteral("key%1").arg(i));
        EXPECT_EQ(ledger->owedTrackKeys().size(), AudioReadyLedger::kMaxOwedTracks);
        EXPECT_FALSE(ledger->isOwed(QStringLiteral("key0"))) << "the oldest debts go first";
    }
    const std::shared_ptr<AudioReadyLedger> reread = AudioReadyLedger::of(token);
    EXPECT_EQ(reread->owedTrackKeys().size(), AudioReadyLedger::kMaxOwedTracks);
    EXPECT_TRUE(reread->isOwed(QStringLiteral("key%1").arg(flood - 1)));
    EXPECT_TRUE(reread->settle(QStringLiteral("key%1").arg(flood - 1)));
    EXPECT_FALSE(reread->settle(QStringLiteral("key%1").arg(flood - 1)));
}

TEST(RequestObserverRecords, ALaterObserverReadsTheLastCountsGiven)
{
    const QString token = QStringLiteral("records");
    const QString countsKey = ConsoleSettingsKey::make(ConsoleRequestObserver::kCountsKeyPrefix, token);
    const QString readyKey = ConsoleSettingsKey::make(ConsoleRequestObserver::kReadyKeyPrefix, token);
    QSettings().remove(countsKey);
    QSettings().setValue(readyKey, QStringList{idOf('R')});

    QueueCard a = request('A', 1);
    const QueueCard b = request('B', 2);
    {
        ConsoleRequestObserver observer(token, RequestNotificationService::shared());
        observer.establishBaseline(state({a, b}), nullptr);
        // Many changes in a row, none waited for: only the last may stay.
        for (int count = 2; count <= 300; ++count) {
            a.requests = count;
            observer.observe(state({a, b}), nullptr);
        }
    }
    const ConsoleRequestObserver later(token, RequestNotificationService::shared());
    EXPECT_TRUE(later.hasBaseline());
    EXPECT_EQ(later.requestCounts(), (QHash<QString, qint64>{{idOf('A'), 300}, {idOf('B'), 2}}));
    // The stored form: compact JSON of the counts, and the list of ready tracks.
    const QJsonObject stored = QJsonDocument::fromJson(QSettings().value(countsKey).toByteArray()).object();
    EXPECT_EQ(stored, (QJsonObject{{idOf('A'), 300}, {idOf('B'), 2}}));
    EXPECT_EQ(QSettings().value(readyKey).toStringList(), QStringList{idOf('R')});
}

// The process quits right after the observer took its first state: what it was
// given is in the settings file all the same. The test runs itself again as
// that process.
TEST(RequestObserverRecords, QuittingRightAfterAChangeKeepsIt)
{
    const QString token = QStringLiteral("quitting");
    const QueueCard a = request('A', 4);
    if (qEnvironmentVariableIsSet("CRATEWISE_TEST_QUIT_AFTER_CHANGE")) {
        ConsoleRequestObserver observer(token, RequestNotificationService::shared());
        observer.establishBaseline(state({a}), nullptr);
        return;
    }
    QSettings().remove(ConsoleSettingsKey::make(ConsoleRequestObserver::kCountsKeyPrefix, token));
    QSettings().sync();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CRATEWISE_TEST_QUIT_AFTER_CHANGE"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RequestObserverRecords.QuittingRightAfterAChangeKeepsIt")});
    ASSERT_TRUE(child.waitForFinished(kWaitMs));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0);

    const ConsoleRequestObserver relaunched(token, RequestNotificationService::shared());
    EXPECT_TRUE(relaunched.hasBaseline());
    EXPECT_EQ(relaunched.requestCounts(), (QHash<QString, qint64>{{idOf('A'), 4}}));
}

TEST(RequestObserverMerge, PendingThenQueueAndTheLaterCardWinsATie)
{
    struct Case {
        const char *what;
        ConsolePayload payload;
        QList<QueueCard> merged;
    };
    QueueCard queued3 = request('X', 3);
    queued3.state = QueueCard::State::approved;
    const Case cases[] = {
        {"equal counts: the queued card",
         state({request('X', 3), request('Y', 1)}, {queued3}),
         {queued3, request('Y', 1)}},
        {"more pending requests: the pending card, where the key first occurred",
         state({request('Y', 1), request('X', 4)}, {queued3}),
         {request('Y', 1), request('X', 4)}},
        {"a negative count is never taken", state({request('X', -1)}, {request('Y', 2)}), {request('Y', 2)}},
        {"a later card at zero replaces a negative one",
         state({request('X', -1)}, {request('X', 0)}),
         {request('X', 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConsoleRequestObserver::mergedCards(c.payload), c.merged);
    }
}

TEST(RequestObserverRecords, TheStoredCountsRecordIsTheBaseline)
{
    struct Case {
        const char *what;
        std::optional<QVariant> stored;
        bool hasBaseline;
        QHash<QString, qint64> counts;
    };
    const Case cases[] = {
        {"none", std::nullopt, false, {}},
        {"an empty record: the event had no requests yet", QVariant(QByteArray("{}")), true, {}},
        {"counts", QVariant(QByteArray(R"({"a":2,"b":7})")), true, {{"a", 2}, {"b", 7}}},
        {"not JSON", QVariant(QByteArray("{")), false, {}},
        {"not an object", QVariant(QByteArray("[1]")), false, {}},
        {"a count that is not whole", QVariant(QByteArray(R"({"a":2,"b":1.5})")), false, {}},
        {"a count that is text", QVariant(QByteArray(R"({"a":"2"})")), false, {}},
    };
    const QString key = ConsoleSettingsKey::make(ConsoleRequestObserver::kCountsKeyPrefix, QStringLiteral("a/b"));
    EXPECT_EQ(key, QStringLiteral("Cratewise.observedRequestCounts.a%2Fb"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QSettings().remove(key);
        if (c.stored)
            QSettings().setValue(key, *c.stored);
        const ConsoleRequestObserver observer(QStringLiteral("a/b"), nullptr);
        EXPECT_EQ(observer.hasBaseline(), c.hasBaseline);
        EXPECT_EQ(observer.requestCounts(), c.counts);
    }
}

} // namespace

/*
 * Shows a ConsoleView against a fake service and checks what the DJ sees, what is posted and what
 * stays behind when the console goes. The two pure rules and the queue model come first, without a
 * window. The tests on the ConsoleWindow fixture share one order: seed requests into the service,
 * call open(), which waits for a first successful fetch, act on the widgets, then call refresh()
 * to bring in what has since changed on the service. Failures and delays are armed on the service
 * before the action they are meant to hit. Results that come through the network, timers or
 * animation are awaited up to a limit.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <limits>

#include <QAbstractButton>
#include <QLineEdit>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QWheelEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>

#include "Platform/ReducedMotionMonitor.h"
#include "Audio/AudioCache.h"
#include "Audio/AudioEngineError.h"
#include "Audio/AudioPlayerInspector.h"
#include "Audio/DownloadsCopy.h"
#include "Audio/AudioPreview.h"
#include "Audio/YouTubeAudioEngine.h"
#include "AudioFixtures.h"
#include "LongGuestTextConsole.h"
#include "Console/ConsoleQueueModel.h"
#include "Console/ConsoleView.h"
#include "Console/ConsoleViewModel.h"
#include "Console/EndEventView.h"
#include "Console/GuestCountDraft.h"
#include "Console/GuestCountView.h"
#include "Console/MixerFileDragSource.h"
#include "Console/ModeToggleView.h"
#include "Console/QueueAudioControl.h"
#include "Console/QueueView.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Motion.h"
#include "DesignSystem/PlainText.h"
#include "DesignSystem/Components/AudioReactiveParticleField.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "DesignSystem/Components/CWField.h"
#include "Console/LiveEventFeed.h"
#include "Console/LiveRequestsHub.h"
#include "Models/DisplayText.h"
#include "Platform/ReduceMotionSetting.h"
#include "Support/FakeCratewiseService.h"
#include "Support/ReducedMotionDesktop.h"
#include "Support/PrivateBus.h"
#include "Support/Screenshots.h"

namespace {

// Upper limit of a wait, in milliseconds. qWaitFor returns as soon as its condition holds, so the
// size costs time only when a test is about to fail.
constexpr int kWaitMs = 10'000;
// Owner of the events. SetUp registers the account once, and the tests that run several cases add
// further events to the same account.
const QString kEmail = QStringLiteral("dj@example.com");

// A failed save is reported as a test failure but does not stop the test, so the checks after a
// screenshot still run.
void saveScreenshot(QWidget *widget, const QString &name)
{
    EXPECT_TRUE(Screenshots::save(widget, QStringLiteral("console"), name));
}

// Title and key are tied together, so two cards made from the same key and count compare equal.
// card("a") and card("a", 5) differ in their request count alone, which is what the model test
// needs to provoke a pure count change.
QueueCard card(const QString &key, qint64 requests = 1)
{
    QueueCard c;
    c.trackKey = key;
    c.title = QStringLiteral("Title ") + key;
    c.requests = requests;
    return c;
}

// An open console on one event of the fake service.
class ConsoleWindow : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a service that
    // did not start. The event name carries markup on purpose: EmptyQueueAndErrorBanner expects to
    // read it back with its tags as plain characters.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.setConsoleNeedsSignIn(false);
        service.addAccount(kEmail);
        token = service.addEvent(kEmail, QStringLiteral("Rooftop <b>Gala</b>"));
    }

    // Opens a console on whatever event the token names at this moment, so a test that wants
    // another event sets the token first. It may be called again after the previous console was
    // closed and reset. Requests seeded before the call are there for the first fetch. It returns
    // void because gtest's ASSERT macros need that, and a fatal failure ends this helper, not the
    // test that called it.
    void open(std::optional<QString> name = QStringLiteral("Rooftop <b>Gala</b>"), std::optional<QString> code = {})
    {
        PairedSession session{service.baseUrl(), token, name, code, {}};
        // The callback counts instead of closing anything, so a test can tell "not left" (0) from
        // "left once" (1). Both the way back and a successful end of the event arrive here.
        console = std::make_unique<ConsoleView>(session, [this] { ++done; });
        CWColor::setWindowAppearance(console.get(), Appearance::dark);
        console->resize(1100, 700);
        console->show();
        // The window is shown before its data is there. Without this wait the checks that follow
        // would read a console that has not heard from the service yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return console->viewModel()->lastSuccessAt().has_value(); }, kWaitMs));
    }

    // Runs one fetch now instead of waiting for the next poll, and returns when the view model
    // reports a fetch as completed. Failed fetches count as completed too:
    // EmptyQueueAndErrorBanner uses this to bring in an HTTP 500.
    void refresh()
    {
        // The spy is connected before the fetch starts, so that the completion signal cannot slip
        // past it.
        QSignalSpy spy(console->viewModel(), &ConsoleViewModel::fetchCompleted);
        // The model is passed as a parameter and not captured: a coroutine keeps its parameters in
        // its own frame, while captures live in the lambda object, which is gone at the end of
        // this statement. The returned task is dropped, and the coroutine goes on without it.
        [](ConsoleViewModel *m) -> QCoro::Task<> { co_await m->fetchOnce(); }(console->viewModel());
        ASSERT_TRUE(spy.wait(kWaitMs));
    }

    // The requests the service recorded for one action of the current event: with token T,
    // posts("queue") looks up "/api/dj/T/queue". Once the token is replaced, the earlier event's
    // requests no longer show up here.
    QList<FakeCratewiseService::RecordedRequest> posts(const char *what) const
    {
        return service.requestsTo(QByteArrayLiteral("/api/dj/") + token.toUtf8() + '/' + what);
    }

    // Runs after failed tests as well. The console is told to disappear before it is destroyed,
    // the same order the tests use when they close one by hand. The pointer is null when a test
    // never opened a console or has already reset it.
    void TearDown() override
    {
        if (console)
            console->disappear();
        console.reset();
    }

    // Declared before the console, so that it would outlive the console even if members were
    // destroyed without TearDown.
    FakeCratewiseService service;
    // Names the event in the session, in the request paths and in the hub's feeds. Tests that loop
    // over cases replace it with a fresh event for each case, so that no requests or posts carry
    // over.
    QString token;
    std::unique_ptr<ConsoleView> console;
    // Number of times the console called its done callback. gtest builds a new fixture for each
    // test, so it starts at 0.
    int done = 0;
};

} // namespace

// Pins the precedence of the four inputs: a running mark beats the rest, then a finished or found
// file is judged by its copy in Downloads, and only without a file does the preparation's own
// state show.
TEST(QueueAudioControlTest, PreparationDownloadsAndMarkingDecideTheControl)
{
    using K = QueueAudioControl::Kind;
    using P = AudioPreparationStatus;
    using D = DownloadsCopyStatus;
    const QString mp3 = QStringLiteral("/cache/a.mp3");
    const QString copy = QStringLiteral("/home/Downloads/a.mp3");
    // One combination of inputs with the control it must give. An absent downloads status means
    // that no copy has been started, and an absent local path means that no file was found.
    struct Row {
        const char *what;
        P preparation;
        std::optional<D> downloads;
        std::optional<QString> local;
        bool marking;
        // The fields are the kind, the progress, the message and the path to drag. Fields that a
        // kind does not use are expected at zero or empty, because the comparison covers the whole
        // value.
        QueueAudioControl shown;
    };
    // Two outcomes are easy to miss. A failed copy keeps the row usable: with mp3 ready and the
    // copy "Denied", the control offers saveToDownloads with that message and drags the cached
    // file. A file found locally outranks preparation: preparing(0.2) with a saved copy shows
    // inDownloads with the path of the copy, not a progress of 0.2.
    const Row rows[] = {
        {"idle", P::idle(), std::nullopt, std::nullopt, false, {K::nothing, 0, {}, {}}},
        {"preparing", P::preparing(0.4), std::nullopt, std::nullopt, false, {K::progress, 0.4, {}, {}}},
        {"failed", P::failed("No tools"), std::nullopt, std::nullopt, false, {K::retry, 0, "No tools", {}}},
        {"ready, copy not started", P::ready(mp3), std::nullopt, std::nullopt, false, {K::savingSpinner, 0, {}, {}}},
        {"ready, copy saving", P::ready(mp3), D::saving(), std::nullopt, false, {K::savingSpinner, 0, {}, {}}},
        {"ready, copy saved", P::ready(mp3), D::saved(copy), std::nullopt, false, {K::inDownloads, 0, {}, copy}},
        {"ready, copy failed",
         P::ready(mp3),
         D::failed("Denied"),
         std::nullopt,
         false,
         {K::saveToDownloads, 0, "Denied", mp3}},
        {"found file wins over preparing",
         P::preparing(0.2),
         D::saved(copy),
         mp3,
         false,
         {K::inDownloads, 0, {}, copy}},
        {"found file, copy failed drags it",
         P::idle(),
         D::failed("Full"),
         mp3,
         false,
         {K::saveToDownloads, 0, "Full", mp3}},
        {"marking wins over everything", P::ready(mp3), D::saved(copy), mp3, true, {K::markingSpinner, 0, {}, {}}},
        {"marking while failed", P::failed("x"), std::nullopt, std::nullopt, true, {K::markingSpinner, 0, {}, {}}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(QueueAudioControl::decide(row.preparation, row.downloads, row.local, row.marking), row.shown)
            << row.what;
}

// Parsing has three results: a count, blank text (none) and text that is no count (invalid). The
// last two must stay apart, since the popover posts an empty count for blank text but sends
// nothing for invalid text.
TEST(GuestCountDraftTest, ParsesTheFieldText)
{
    using K = GuestCountDraft::Kind;
    struct Row {
        QString text;
        GuestCountDraft parsed;
    };
    // The parser works in 64 bits. The largest and smallest values are accepted, and one step past
    // either end is invalid, so an overflow does not wrap round to a count of the other sign.
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    // Spaces and tabs around the number are dropped, but a line feed is not, so "\n5" is invalid.
    // Digits must be ASCII: the Arabic-Indic digits for 12 are refused. A sign is allowed, a lone
    // "+" is not, and leading zeros do no harm: "007" gives 7. Negative counts parse, so the sign
    // is not judged at this stage.
    const Row rows[] = {
        {"  150 ", {K::count, 150}},
        {"\t42\t", {K::count, 42}},
        {"007", {K::count, 7}},
        {"-5", {K::count, -5}},
        {"+12", {K::count, 12}},
        {"0", {K::count, 0}},
        {"abc", {K::invalid, 0}},
        {"12a", {K::invalid, 0}},
        {"+", {K::invalid, 0}},
        {"1 2", {K::invalid, 0}},
        {"\n5", {K::invalid, 0}},
        {QString::fromUtf8("\u0661\u0662"), {K::invalid, 0}},
        {"9223372036854775807", {K::count, max}},
        {"9223372036854775808", {K::invalid, 0}},
        {"-9223372036854775808", {K::count, min}},
        {"-9223372036854775809", {K::invalid, 0}},
        {"", {K::none, 0}},
        {"   ", {K::none, 0}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(GuestCountDraft::parse(row.text), row.parsed) << row.text.toStdString();
}

// Qt item views drop their selection and current item on a model reset, so the model has to tell
// its changes row by row. The spies are connected before the first apply() and count over the
// whole sequence.
TEST(ConsoleQueueModelTest, UpdatesByMovesAndChangesNeverByReset)
{
    ConsoleQueueModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // In turn: fill from empty; bring c from row 2 to row 0, which must be told as a move; raise a
    // from 1 to 5 requests in place, the one dataChanged; drop c and b while d comes in front of
    // an unchanged a; empty the model; fill it again.
    const QList<QList<QueueCard>> steps{
        {card("a"), card("b"), card("c")},
        {card("c"), card("a"), card("b")},
        {card("c"), card("a", 5), card("b")},
        {card("d"), card("a", 5)},
        {},
        {card("x"), card("y")},
    };
    for (const auto &step : steps) {
        model.apply(step);
        // Fatal, because the next step is a difference against this state, and its result would
        // mean nothing if this one were wrong.
        ASSERT_EQ(model.cards(), step);
        // The lookup from key to row has to follow the moves and removals, not just the list of
        // cards.
        for (int i = 0; i < step.size(); ++i)
            EXPECT_EQ(model.rowOf(step[i].trackKey), i);
    }
    EXPECT_EQ(resets.count(), 0);
    // A lower bound, since a correct model may tell the rotation in one move or in several. The
    // count change below is exact: a moved or untouched row must not be announced as changed.
    EXPECT_GE(moves.count(), 1);
    EXPECT_EQ(changes.count(), 1) << "only the count change";
}

// A change too large to tell row by row (a long queue turned upside down, new
// requests between the old ones) reaches the rows in view all the same, and
// the selection stays on its track.
TEST_F(ConsoleWindow, RowsInViewFollowALongQueueReorderedAtOnce)
{
    open();
    ConsoleViewModel *model = console->viewModel();
    // The event on the service is empty, so a fetch would replace the queues applied by hand
    // below. Polling is therefore stopped first.
    model->setDesiredRunning(false);
    model->stopPolling();
    QueueView *queue = console->queueView();
    // With 1200 and no reversal only even indexes are kept: 600 cards with 1200, 1198, ... 2
    // requests. Reversed gives 1200 cards, where card i has i + 1 requests. Cards are appended by
    // index both times, so the order checked later comes from ranking by request count and not
    // from the payload.
    const auto stateOf = [](int count, bool reversed) {
        ConsolePayload payload;
        for (int i = 0; i < count; ++i) {
            // Every other request is new to the reordered queue.
            if (reversed || i % 2 == 0)
                payload.queue.append(card(QStringLiteral("not-a-video-%1").arg(i), reversed ? i + 1 : count - i));
        }
        return payload;
    };
    // Holds only while the list is scrolled to its top, since the visible keys are compared with
    // the model's first rows. An empty view does not count as a match, or the wait could end
    // before any row is laid out.
    const auto rowsShowTheModel = [&] {
        const QStringList shown = queue->visibleKeys();
        return !shown.isEmpty() && shown == queue->model()->keys().mid(0, shown.size());
    };
    model->applyState(stateOf(1200, false));
    ASSERT_TRUE(QTest::qWaitFor(rowsShowTheModel, kWaitMs));
    // Row 2 of the first queue is index 4, with 1196 requests. After the reversal the same track
    // has 5 requests and lands at row 1195, far out of view, so the selection has to be held by
    // track and not by row.
    const QueueCard chosen = queue->model()->card(2);
    queue->setSelectedTrack(chosen);

    model->applyState(stateOf(1200, true));
    EXPECT_EQ(queue->model()->rowCount(), 1200);
    // Index 1199 now has the most requests, 1200, and was not in the first queue at all: the top
    // row is a new one.
    EXPECT_EQ(queue->model()->card(0).trackKey, QStringLiteral("not-a-video-1199"));
    EXPECT_TRUE(QTest::qWaitFor(rowsShowTheModel, kWaitMs)) << queue->visibleKeys().join(u' ').toStdString();
    ASSERT_TRUE(queue->selectedTrack());
    EXPECT_EQ(queue->selectedTrack()->trackKey, chosen.trackKey);
}

// Follows one event from the service through the console to the hub's feed and back out when the
// console disappears. Two requests for one song and one for another make two rows, with the song
// requested twice on top and selected without a click.
TEST_F(ConsoleWindow, ShowsTheEventQueueAndHandsItToTheHub)
{
    service.addRequest(token, QStringLiteral("not-a-video-one"), QStringLiteral("Song <i>One</i>"),
                       QStringLiteral("Artist"), QStringLiteral("1"));
    service.addRequest(token, QStringLiteral("not-a-video-one"), QStringLiteral("Song <i>One</i>"),
                       QStringLiteral("Artist"), QStringLiteral("12"));
    service.addRequest(token, QStringLiteral("not-a-video-two"), QStringLiteral("Song Two"), QStringLiteral("B"));
    // No event name, so the header has to fall back to "Live event", and a code, which the other
    // tests leave out.
    open(std::nullopt, QStringLiteral("KX42"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->queueView()->model()->rowCount() == 2; }, kWaitMs));

    EXPECT_EQ(console->eventNameText(), QStringLiteral("Live event"));
    EXPECT_EQ(console->codeText(), QStringLiteral("Code KX42"));
    // Only the start is compared, because the rest of the text depends on when the fetch came in.
    EXPECT_TRUE(console->syncText().startsWith(QStringLiteral("Synced ")));
    EXPECT_FALSE(console->showsErrorBanner());
    ASSERT_TRUE(console->queueView()->selectedTrack());
    EXPECT_EQ(console->queueView()->selectedTrack()->trackKey, QStringLiteral("not-a-video-one"));
    EXPECT_EQ(console->inspector()->selectedTrack(), console->queueView()->selectedTrack());
    // Invalid IDs fail at once: the row offers Retry with the engine's message.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return console->queueView()->audioControl(*console->queueView()->selectedTrack()).kind
                   == QueueAudioControl::Kind::retry;
        },
        kWaitMs));

    // Feeds are looked up by the event's token. While the console is open the feed shares its
    // audio engine and its payload, so both sides see the same queue.
    LiveEventFeed *feed = LiveRequestsHub::shared()->feed(token);
    ASSERT_NE(feed, nullptr);
    EXPECT_TRUE(feed->isAttached());
    EXPECT_EQ(feed->audioEngine(), console->audioEngine());
    ASSERT_TRUE(feed->payload());
    EXPECT_EQ(feed->payload(), console->viewModel()->payload());

    // A count change reaches the selected card (the inspector never shows stale counts).
    service.addRequest(token, QStringLiteral("not-a-video-one"), QStringLiteral("Song <i>One</i>"),
                       QStringLiteral("Artist"));
    // This is the third request for the selected song. The selection holds a card, not a live
    // reference, so the card in the queue view and the one in the inspector must both be replaced
    // for the count to go from 2 to 3.
    refresh();
    EXPECT_EQ(console->queueView()->selectedTrack()->requests, 3);
    EXPECT_EQ(console->inspector()->selectedTrack()->requests, 3);
    EXPECT_EQ(feed->payload(), console->viewModel()->payload());
    saveScreenshot(console.get(), QStringLiteral("queue.png"));

    // Disappearing detaches the feed and stops the console's own polling, but the feed keeps its
    // audio engine and its request observer, so the event can still be served without a window.
    console->disappear();
    EXPECT_FALSE(feed->isAttached());
    EXPECT_NE(feed->audioEngine(), nullptr);
    EXPECT_NE(feed->requestObserver(), nullptr);
    EXPECT_FALSE(console->viewModel()->isPolling());
}

// A row's selection fades in over the short highlight time, then stays.
TEST_F(ConsoleWindow, RowSelectionFadesIn)
{
    // Two requests put "one" in row 0, where it takes the initial selection. That leaves "two"
    // unselected, so its background can be watched as the highlight comes in.
    service.addRequest(token, QStringLiteral("not-a-video-one"), QStringLiteral("One"), QStringLiteral("A"),
                       QStringLiteral("1"));
    service.addRequest(token, QStringLiteral("not-a-video-one"), QStringLiteral("One"), QStringLiteral("A"));
    service.addRequest(token, QStringLiteral("not-a-video-two"), QStringLiteral("Two"), QStringLiteral("B"));
    open();
    QueueView *queue = console->queueView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 2; }, kWaitMs));
    QWidget *row = queue->rowWidget(QStringLiteral("not-a-video-two"));
    ASSERT_NE(row, nullptr);
    // A point of the background, left of the artwork.
    const auto background = [row] { return row->grab().toImage().pixelColor(4, row->height() / 2); };
    const QColor before = background();

    queue->setSelectedTrack(queue->model()->card(1));
    // Grabbed straight after the selection, with no event loop in between: the fade has to start
    // from the unselected colour and not from a later one.
    EXPECT_EQ(background(), before) << "the highlight jumped";
    // The fade runs on wall-clock time, so on a busy machine its steps come late:
    // wait for a colour that differs from the start and then holds for a while.
    QColor settled = before;
    QElapsedTimer heldFor;
    heldFor.start();
    // A new colour restarts the timer, so this ends once the colour differs from the start and has
    // held for the highlight time plus 100 ms, longer than a whole fade. If the colour never
    // changes, the wait runs out with settled still equal to before, which lets the two checks
    // below tell "did not move" from "did not settle".
    const bool settles = QTest::qWaitFor(
        [&] {
            const QColor now = background();
            if (now != settled) {
                settled = now;
                heldFor.restart();
            }
            return settled != before && heldFor.elapsed() >= CWMotion::kRowHighlightMs + 100;
        },
        kWaitMs);
    EXPECT_NE(settled, before) << "the highlight did not move";
    EXPECT_TRUE(settles) << "the highlight did not settle";
    saveScreenshot(console.get(), QStringLiteral("queue-selection-moved.png"));
}

// An error from fetching lasts as long as fetching fails: one failed fetch raises the banner and
// the next successful one clears it. A refused action behaves differently, see
// ARefusedActionIsToldUntilTheNextActionSucceeds.
TEST_F(ConsoleWindow, EmptyQueueAndErrorBanner)
{
    open();
    EXPECT_TRUE(console->queueView()->showsEmptyState());
    EXPECT_FALSE(console->queueView()->selectedTrack());
    EXPECT_EQ(console->eventNameText(), QStringLiteral("Rooftop <b>Gala</b>"));
    EXPECT_TRUE(console->codeText().isEmpty());
    saveScreenshot(console.get(), QStringLiteral("empty.png"));

    // Arms one failure on the state path, so the first refresh() below meets it and the second
    // gets a normal answer.
    service.failNext(QByteArrayLiteral("/api/dj/") + token.toUtf8() + "/state", 500);
    refresh();
    EXPECT_TRUE(console->showsErrorBanner());
    EXPECT_EQ(console->errorBannerText(), QStringLiteral("The console server returned an error (HTTP 500)."));
    saveScreenshot(console.get(), QStringLiteral("banner.png"));
    refresh();
    EXPECT_FALSE(console->showsErrorBanner());
}

// Marking the same card again while its post is under way must not send a second one. The service
// would otherwise be told twice that one request was played.
TEST_F(ConsoleWindow, MarkPlayedSendsOnePostEvenWhenRepeated)
{
    service.addRequest(token, QStringLiteral("not-a-video-one"), QStringLiteral("One"), QStringLiteral("A"));
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->queueView()->model()->rowCount() == 1; }, kWaitMs));
    const QueueCard c = console->queueView()->model()->card(0);
    // Holds the answer for 300 ms, so that the repeated calls and the spinner check happen while
    // the first post is still open.
    service.delayNext(QByteArrayLiteral("/api/dj/") + token.toUtf8() + "/queue", 300);
    console->queueView()->markPlayed(c);
    console->queueView()->markPlayed(c);
    // Read without running the event loop: the spinner follows from the call itself and not from
    // the service's answer.
    EXPECT_EQ(console->queueView()->audioControl(c).kind, QueueAudioControl::Kind::markingSpinner);
    saveScreenshot(console.get(), QStringLiteral("marking.png"));
    console->queueView()->markPlayed(c); // a drop accepted meanwhile
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->queueView()->model()->rowCount() == 0; }, kWaitMs));
    EXPECT_EQ(posts("queue").size(), 1);
    EXPECT_EQ(posts("queue").first().formField(QStringLiteral("trackKey")), QStringLiteral("not-a-video-one"));
    EXPECT_TRUE(console->queueView()->showsEmptyState());
}

// Space on a room-mode segment changes the live room, so only the keyboard gives
// one the focus, and the focused one is marked.
TEST_F(ConsoleWindow, TheRoomModeSegmentsMarkTheKeyboardFocus)
{
    open();
    console->show();
    // Qt gives a widget the focus only in the active window, so hasFocus() below would stay false
    // without this step.
    QApplication::setActiveWindow(console.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(console.get(), kWaitMs));
    for (const QString &name : {QStringLiteral("Live"), QStringLiteral("Paused")}) {
        SCOPED_TRACE(name.toStdString());
        QAbstractButton *segment = nullptr;
        // The segments are found by the name they give to assistive tools, so renaming one breaks
        // this lookup.
        for (QAbstractButton *button : console->modeToggle()->findChildren<QAbstractButton *>()) {
            if (button->accessibleName() == name)
                segment = button;
        }
        ASSERT_NE(segment, nullptr);
        // Taken anew for each segment, because the click that ends a round can change the room
        // mode and with it the look of the segments.
        const QImage unfocused = segment->grab().toImage();
        // The Tab reason stands for focus that arrives by keyboard. The click further down is the
        // opposite case and must leave the segment without focus.
        segment->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(segment->hasFocus());
        EXPECT_NE(segment->grab().toImage(), unfocused) << "no focus mark";
        segment->clearFocus();
        EXPECT_EQ(segment->grab().toImage(), unfocused);
        QTest::mouseClick(segment, Qt::LeftButton);
        EXPECT_FALSE(segment->hasFocus()) << "a click gave it the focus";
    }
}

// Posts leave in the order of the taps, even when the first answer is slow, and a repeated value
// is not folded into an earlier one. The guest count follows the same rule, with empty text
// standing for "no count".
TEST_F(ConsoleWindow, ModeAndGuestCountPostsGoInTapOrder)
{
    open();
    ModeToggleView *mode = console->modeToggle();
    EXPECT_EQ(mode->shownMode(), SessionMode::dancing);
    // The first post is held for 300 ms while the other two taps are made. Sent side by side, the
    // answers could arrive out of order and leave the room in the wrong mode.
    service.delayNext(QByteArrayLiteral("/api/dj/") + token.toUtf8() + "/mode", 300);
    mode->tap(SessionMode::paused);
    mode->tap(SessionMode::dancing);
    mode->tap(SessionMode::paused);
    ASSERT_TRUE(QTest::qWaitFor([&] { return posts("mode").size() == 3; }, kWaitMs));
    QStringList sent;
    for (const auto &post : posts("mode"))
        sent.append(post.formField(QStringLiteral("mode")));
    EXPECT_EQ(sent, (QStringList{"paused", "dancing", "paused"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mode->shownMode() == SessionMode::paused; }, kWaitMs));

    // Dinner is set on the service and not tapped here, so the toggle has to learn of it from a
    // fetch and show it as a label.
    service.setModeOf(token, QStringLiteral("dinner"));
    refresh();
    EXPECT_TRUE(mode->showsDinnerLabel());

    GuestCountView *guests = console->guestCount();
    EXPECT_EQ(guests->buttonText(), QStringLiteral("0 joined"));
    struct Step {
        QString text;
        bool clear;
        // An empty string is not the same as none: it means that a post went out with an empty
        // guest count.
        std::optional<QString> sent; // none: nothing sent, popover stays open
    };
    // " 150 " is sent trimmed, "12a" is refused and keeps the popover open, "-5" is sent as it
    // stands, and blank text sends an empty count. The last step presses clear with 80 in the
    // field, so the typed number must be ignored. Four posts in all: "150", "-5", "" and "".
    const QList<Step> steps{
        {QStringLiteral(" 150 "), false, QStringLiteral("150")},
        {QStringLiteral("12a"), false, std::nullopt},
        {QStringLiteral("-5"), false, QStringLiteral("-5")},
        {QStringLiteral("   "), false, QString()},
        {QStringLiteral("80"), true, QString()},
    };
    int expected = 0;
    for (const Step &step : steps) {
        guests->toggle();
        ASSERT_TRUE(guests->isPresented());
        guests->field()->setText(step.text);
        step.clear ? guests->clear() : guests->save();
        // A step that sends closes the popover and leaves the field unmarked. A refused one does
        // the reverse on both counts.
        EXPECT_EQ(guests->isPresented(), !step.sent.has_value()) << step.text.toStdString();
        EXPECT_EQ(guests->isFieldMarked(), !step.sent.has_value());
        if (step.sent) {
            ++expected;
        } else {
            saveScreenshot(guests->popover(), QStringLiteral("guests-invalid.png"));
            // Closes the popover that the refused text left open. Otherwise the toggle at the
            // start of the next step would close it instead of opening it.
            guests->toggle();
        }
    }
    // The steps run on without waiting for answers, so the posts are collected here and compared
    // in order afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posts("guests").size() == expected; }, kWaitMs));
    QStringList counts;
    for (const auto &post : posts("guests"))
        counts.append(post.formField(QStringLiteral("guestCount")));
    EXPECT_EQ(counts, (QStringList{"150", "-5", "", ""}));
}

// The DJ's refused count and mode are told until the DJ acts again: the polls
// that follow keep the message, the toggle shows the service's mode, and the
// popover brings back the refused count to send again.
TEST_F(ConsoleWindow, ARefusedActionIsToldUntilTheNextActionSucceeds)
{
    open();
    const QString refusal = QStringLiteral("The console server returned an error (HTTP 500).");
    const QByteArray base = QByteArrayLiteral("/api/dj/") + token.toUtf8();
    GuestCountView *guests = console->guestCount();
    // Only direct children are searched, so that a button nested deeper, such as one inside the
    // popover, is not taken for the one that opens it.
    auto *guestButton = guests->findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(guestButton, nullptr);
    QAbstractButton *paused = nullptr;
    for (QAbstractButton *button : console->modeToggle()->findChildren<QAbstractButton *>())
        if (button->accessibleName() == QStringLiteral("Paused"))
            paused = button;
    ASSERT_NE(paused, nullptr);
    const auto openGuests = [&] {
        QTest::mouseClick(guestButton, Qt::LeftButton);
        return QTest::qWaitFor([&] { return guests->isPresented(); }, kWaitMs);
    };
    // A fetch's success, as each poll brings.
    const auto pollTwice = [&] {
        // Two successful fetches, since a message that went away with the first or the second poll
        // would pass unseen if the banner were read at once.
        refresh();
        refresh();
    };

    // Refuses just the next guest count post. The same count sent again later in the test gets
    // through.
    service.failNext(base + "/guests", 500);
    ASSERT_TRUE(openGuests());
    QTest::keyClicks(guests->field()->lineEdit(), QStringLiteral("150"));
    QTest::keyClick(guests->field()->lineEdit(), Qt::Key_Return);
    // Waits for the post and the banner together: the service records the request before the
    // console has dealt with the refusal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return posts("guests").size() == 1 && console->showsErrorBanner(); }, kWaitMs));
    pollTwice();
    EXPECT_TRUE(console->showsErrorBanner());
    EXPECT_EQ(console->errorBannerText(), refusal);
    // The service holds no count, so the 150 found in the field below can only come from what the
    // console remembered.
    EXPECT_EQ(service.guestCountOf(token), std::nullopt);
    ASSERT_TRUE(openGuests());
    EXPECT_EQ(guests->field()->text(), QStringLiteral("150")) << "the refused count is there to send again";
    QTest::keyClick(guests->field()->lineEdit(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guests->isPresented(); }, kWaitMs));

    service.failNext(base + "/mode", 500);
    QTest::mouseClick(paused, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return posts("mode").size() == 1; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->showsErrorBanner(); }, kWaitMs));
    pollTwice();
    EXPECT_TRUE(console->showsErrorBanner());
    EXPECT_EQ(console->errorBannerText(), refusal);
    // The tapped mode was refused, so the toggle has to go back to the service's mode and not keep
    // showing Paused.
    EXPECT_EQ(console->modeToggle()->shownMode(), SessionMode::dancing);
    saveScreenshot(console.get(), QStringLiteral("refused-mode.png"));

    // The count sent again is taken: the refusal goes, and the mode still shows the service's.
    ASSERT_TRUE(openGuests());
    // The refused count has outlived a closed popover, a refused mode change and four fetches.
    // Return sends it without typing anything.
    EXPECT_EQ(guests->field()->text(), QStringLiteral("150"));
    QTest::keyClick(guests->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.guestCountOf(token) == 150; }, kWaitMs));
    // The banner stood for the refused mode by now, yet a successful guest count clears it: what
    // counts is that the DJ's next action succeeded, not that it was of the same kind.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->showsErrorBanner(); }, kWaitMs));
    pollTwice();
    EXPECT_FALSE(console->showsErrorBanner());
    EXPECT_EQ(console->modeToggle()->shownMode(), SessionMode::dancing);
    ASSERT_TRUE(openGuests());
    EXPECT_EQ(guests->field()->text(), QStringLiteral("150"));
    QTest::keyClick(guests->field()->lineEdit(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !guests->isPresented(); }, kWaitMs));

    QTest::mouseClick(paused, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->modeToggle()->shownMode() == SessionMode::paused; }, kWaitMs));
    EXPECT_FALSE(console->showsErrorBanner());
}

// A failed end keeps the sheet open with its error and can be tried again from there. Only success
// closes the sheet and calls done.
TEST_F(ConsoleWindow, EndEventFailsInTheSheetThenEnds)
{
    open();
    console->showEndEvent();
    EndEventView *sheet = console->endEventSheet();
    ASSERT_NE(sheet, nullptr);
    saveScreenshot(console.get(), QStringLiteral("end-sheet.png"));

    const QByteArray endPath = QByteArrayLiteral("/api/dj/") + token.toUtf8() + "/end";
    // Both are armed for the same path and act on one request: the answer is held back for 200 ms
    // and then comes as a 404, which leaves time to look at the sheet while it is ending.
    service.failNext(endPath, 404);
    service.delayNext(endPath, 200);
    sheet->end();
    EXPECT_TRUE(sheet->isEnding());
    EXPECT_EQ(sheet->confirmText(), QStringLiteral("Ending\u2026"));
    // Delivered straight to the sheet, so the check does not depend on which widget has the focus
    // or on the window being active.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &escape);
    EXPECT_EQ(console->endEventSheet(), sheet) << "Escape does nothing while ending";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isEnding(); }, kWaitMs));
    EXPECT_EQ(sheet->errorMessage(),
              QStringLiteral("No session found for that link. Double-check it's the current console link."));
    saveScreenshot(console.get(), QStringLiteral("end-sheet-failed.png"));
    EXPECT_EQ(done, 0);

    // The failure and the delay were used up by the first try, so this one succeeds and done goes
    // from 0 to 1.
    sheet->end();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 1; }, kWaitMs));
    EXPECT_TRUE(service.isEnded(token));
    EXPECT_EQ(console->endEventSheet(), nullptr);
}

// The DJ presses the way back, or reaches for the controls behind the sheet,
// while it is up and while its request is in flight: nothing happens, and a
// failed end shows its error in the sheet over the console.
TEST_F(ConsoleWindow, TheEndSheetHoldsTheConsoleUntilItCloses)
{
    open();
    console->activateWindow();
    // Shortcuts and QApplication::focusWidget() need an active window, and both are used below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(console.get(), 10000));
    auto *events = console->findChild<QAbstractButton *>(QStringLiteral("events"));
    ASSERT_NE(events, nullptr);
    // Ctrl+[ is the keyboard's way back. It is sent to the console itself, so while the sheet is
    // up the console has to refuse it.
    const auto pressBack = [&] { QTest::keyClick(console.get(), Qt::Key_BracketLeft, Qt::ControlModifier); };

    console->showEndEvent();
    EndEventView *sheet = console->endEventSheet();
    ASSERT_NE(sheet, nullptr);
    pressBack();
    // QTest hands the click to the named button even when another widget lies on top of it. Being
    // covered by the sheet is not enough: the button must not act.
    QTest::mouseClick(events, Qt::LeftButton);
    // Each Tab goes to whatever has the focus at that moment, and the new owner must be the sheet
    // or something inside it. A chain that leads out to the console's controls is caught at the
    // first step that leaves.
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus == sheet || sheet->isAncestorOf(focus))
            << "focus left the sheet for " << focus->metaObject()->className();
    }
    EXPECT_EQ(done, 0);

    const QByteArray endPath = QByteArrayLiteral("/api/dj/") + token.toUtf8() + "/end";
    // An end that fails after 400 ms. The way back is tried during that time, when leaving would
    // hide the error that is about to come.
    service.failNext(endPath, 500);
    service.delayNext(endPath, 400);
    QAbstractButton *confirm = nullptr;
    for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>())
        if (button->text() == QStringLiteral("End event"))
            confirm = button;
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(sheet->isEnding());
    pressBack();
    QTest::mouseClick(events, Qt::LeftButton);
    EXPECT_EQ(done, 0) << "the way back was taken while ending";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isEnding(); }, kWaitMs));
    EXPECT_EQ(sheet->errorMessage(), QStringLiteral("The console server returned an error (HTTP 500)."));
    EXPECT_EQ(console->endEventSheet(), sheet);
    EXPECT_FALSE(service.isEnded(token));
    EXPECT_EQ(done, 0);

    // Closed, the sheet gives the console its way back.
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_EQ(console->endEventSheet(), nullptr);
    pressBack();
    EXPECT_EQ(done, 1);
}

// Escape before anything was confirmed closes the sheet at once, posts nothing and does not leave
// the console.
TEST_F(ConsoleWindow, CancelClosesTheSheetWithoutARequest)
{
    open();
    console->showEndEvent();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(console->endEventSheet(), &escape);
    EXPECT_EQ(console->endEventSheet(), nullptr);
    EXPECT_TRUE(posts("end").isEmpty());
    EXPECT_EQ(done, 0);
}

// The pointer rests over a row while the wheel scrolls the list: the row bound
// to another track under it takes the hover (its preview and mark buttons show).
TEST_F(ConsoleWindow, TheRowUnderARestingPointerIsHoveredAfterAScroll)
{
    // Thirty rows give the list something to scroll. The number is padded to two digits, so index
    // 5 becomes "not-a-video-05" and the keys sort as text in number order.
    for (int i = 0; i < 30; ++i) {
        const QString key = QStringLiteral("not-a-video-%1").arg(i, 2, 10, QLatin1Char('0'));
        service.addRequest(token, key, QStringLiteral("Song %1").arg(i), QStringLiteral("A"));
    }
    open();
    QueueView *queue = console->queueView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 30; }, kWaitMs));
    // The requests have equal counts, so the key is read from the model and not assumed from the
    // order in which they were added.
    const QString first = queue->model()->card(2).trackKey;
    QWidget *row = queue->rowWidget(first);
    ASSERT_NE(row, nullptr);
    const QPoint pointer = row->mapToGlobal(row->rect().center());
    QCursor::setPos(pointer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->hoveredKey() == first; }, kWaitMs));

    // The wheel turns over the row; the list's viewport takes it, as the row passes it on.
    auto *list = queue->findChild<QAbstractScrollArea *>();
    ASSERT_NE(list, nullptr);
    QWidget *viewport = list->viewport();
    // One notch of the wheel downwards, which Qt reports as an angle of -120. The pointer's global
    // position is the one from before the scroll: nothing moves but the list.
    QWheelEvent wheel(viewport->mapFromGlobal(pointer), pointer, QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QCoreApplication::processEvents();
    ASSERT_NE(queue->hoveredKey(), first) << "the list did not scroll under the pointer";
    QWidget *hovered = queue->rowWidget(queue->hoveredKey());
    ASSERT_NE(hovered, nullptr);
    // The row's geometry is in its parent's coordinates, so the pointer is mapped there before the
    // two are compared.
    EXPECT_TRUE(hovered->geometry().contains(hovered->parentWidget()->mapFromGlobal(pointer)))
        << "the hovered track is not the one under the pointer";
    const QString title = queue->model()->card(queue->model()->rowOf(queue->hoveredKey())).title;
    bool markShown = false;
    // The button's name contains the title, for example "Mark Song 7 played". Finding it by the
    // title of the hovered track also proves that the row was bound to that track completely.
    for (QAbstractButton *button : hovered->findChildren<QAbstractButton *>()) {
        if (button->accessibleName() == QStringLiteral("Mark ") + title + QStringLiteral(" played"))
            markShown = button->isVisible();
    }
    EXPECT_TRUE(markShown);
    saveScreenshot(console.get(), QStringLiteral("queue-hover-after-scroll.png"));
}

// Guests' votes re-order the queue while the pointer rests over it: each row in
// view shows its own request in the new order, the row under the pointer takes
// the hover, and the rows stay right after the pointer leaves.
TEST_F(ConsoleWindow, ReorderedRowsUnderARestingPointerShowTheirOwnRequests)
{
    struct Case {
        const char *name;
        int pointerRow; // the row the pointer rests on while the votes come in
    };
    // G starts in row 6 and H in row 7. After the votes the row under the pointer changes from A
    // to G, from C to A, from G to E, or from H to F, so the hovered track has to change in each
    // case even though the pointer does not move.
    const Case cases[] = {{"first row", 0}, {"third row", 2}, {"row that moves up", 6}, {"last row", 7}};
    const QString letters = QStringLiteral("ABCDEFGH");
    const auto key = [](QChar letter) { return QStringLiteral("not-a-video-") + letter; };
    const auto title = [](QChar letter) { return QStringLiteral("Song ") + letter; };
    QStringList before;
    for (const QChar letter : letters)
        before.append(title(letter));
    // G ends with three requests, H with two and the others with one each, and the others keep
    // their order among themselves.
    const QStringList after{title(u'G'), title(u'H'), title(u'A'), title(u'B'),
                            title(u'C'), title(u'D'), title(u'E'), title(u'F')};

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new event for each case, since the votes of the previous case would otherwise decide
        // the starting order.
        token = service.addEvent(kEmail, QStringLiteral("Rooftop"));
        for (const QChar letter : letters)
            service.addRequest(token, key(letter), title(letter), QStringLiteral("Artist"));
        open();
        console->resize(1100, 900); // all eight rows in view
        QueueView *queue = console->queueView();
        auto *list = queue->findChild<QAbstractScrollArea *>();
        ASSERT_NE(list, nullptr);
        // The rows on screen, top to bottom, and the titles they show.
        const auto shownRows = [list] {
            QList<QWidget *> rows;
            for (auto *label : list->viewport()->findChildren<CWElidedLabel *>(QStringLiteral("title"))) {
                QWidget *row = label->parentWidget();
                if (row->isVisible() && row->visibleRegion().boundingRect().height() == row->height())
                    rows.append(row);
            }
            std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
            return rows;
        };
        const auto titleOf = [](QWidget *row) {
            return row->findChild<CWElidedLabel *>(QStringLiteral("title"))->fullText();
        };
        const auto shownTitles = [&] {
            QStringList titles;
            for (QWidget *row : shownRows())
                titles.append(titleOf(row));
            return titles;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownTitles() == before; }, kWaitMs))
            << shownTitles().join(u' ').toStdString();

        // The pointer comes down over the rows from above the list and rests on one.
        const QPoint aboveList = console->mapFromGlobal(list->viewport()->mapToGlobal(QPoint(40, -8)));
        QWidget *rested = shownRows().at(c.pointerRow);
        QTest::mouseMove(console.get(), aboveList);
        // Moves down in steps of 19 pixels, so the rows on the way are entered and left as with a
        // hand-held pointer and any hover they keep by mistake would show.
        for (int y = 0; y < rested->y() + rested->height() / 2; y += 19)
            QTest::mouseMove(rested->parentWidget(), QPoint(rested->width() / 2, y));
        QTest::mouseMove(rested);
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue->hoveredKey() == key(letters[c.pointerRow]); }, kWaitMs));

        // Votes move G above everything, then H after it.
        service.addRequest(token, key(u'G'), title(u'G'), QStringLiteral("Artist"));
        service.addRequest(token, key(u'G'), title(u'G'), QStringLiteral("Artist"));
        service.addRequest(token, key(u'H'), title(u'H'), QStringLiteral("Artist"));
        refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->keys().first() == key(u'G'); }, kWaitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shownTitles() == after; }, kWaitMs))
            << shownTitles().join(u' ').toStdString();
        // The row under the pointer is hovered for the track it shows: its mark button is out.
        const QString under = queue->model()->keys().at(c.pointerRow);
        EXPECT_TRUE(QTest::qWaitFor([&] { return queue->hoveredKey() == under; }, kWaitMs))
            << queue->hoveredKey().toStdString() << " instead of " << under.toStdString();
        // Looked up again after the reorder, because the widget at this position need not be the
        // one that was there before.
        QWidget *hovered = shownRows().at(c.pointerRow);
        bool markShown = false;
        for (QAbstractButton *button : hovered->findChildren<QAbstractButton *>()) {
            if (button->accessibleName() == QStringLiteral("Mark ") + titleOf(hovered) + QStringLiteral(" played"))
                markShown = button->isVisible();
        }
        EXPECT_TRUE(markShown);
        saveScreenshot(console.get(), QStringLiteral("queue-reordered-under-pointer-%1.png").arg(c.pointerRow));

        // The pointer leaves the list the way it came.
        QTest::mouseMove(console.get(), aboveList);
        EXPECT_TRUE(QTest::qWaitFor([&] { return queue->hoveredKey().isEmpty(); }, kWaitMs))
            << queue->hoveredKey().toStdString();
        // Leaving removes the hover, and that must not bring back what the rows showed before the
        // votes.
        EXPECT_EQ(shownTitles(), after);
        // Closed inside the loop so that the next case opens its own console. After the last one
        // TearDown finds a null pointer and has nothing to do.
        console->disappear();
        console.reset();
    }
}

// A track whose MP3 is in the cache is copied to Downloads; its chip is one
// accessible button whose press shows the copy in its folder, as a click does.
TEST_F(ConsoleWindow, TheDownloadsChipOffersItsClickToAccessibility)
{
    const QString id = QStringLiteral("Ab3_x-9QrZk");
    const std::optional<QString> folder = AudioCache::videoFolder(id);
    ASSERT_TRUE(folder);
    // Placed in the cache before the console opens, so the engine finds the MP3 there and the test
    // needs no download of the video.
    ASSERT_TRUE(AudioFixtures::makeTone(*folder + QStringLiteral("/Night Song.mp3")));
    service.addRequest(token, QStringLiteral("https://www.youtube.com/watch?v=") + id, QStringLiteral("Night Song"),
                       QStringLiteral("A"));
    open();
    QueueView *queue = console->queueView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 1; }, kWaitMs));
    const QueueCard card = queue->model()->card(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->audioControl(card).kind == QueueAudioControl::Kind::inDownloads; },
                                kWaitMs));
    const QString copy = queue->audioControl(card).dragPath;
    // The control can already read as saved while the row's widgets are still to be updated, so
    // pending events are handled before the row is searched.
    QCoreApplication::processEvents();

    QAccessibleInterface *chip = nullptr;
    // Goes through the accessible interfaces and not the widget types, so it finds the chip the
    // way a screen reader would, by its name.
    for (QWidget *child : queue->rowWidget(card.trackKey)->findChildren<QWidget *>()) {
        QAccessibleInterface *candidate = QAccessible::queryAccessibleInterface(child);
        if (candidate && candidate->text(QAccessible::Name) == QStringLiteral("Night Song is in Downloads"))
            chip = candidate;
    }
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->role(), QAccessible::Button);
    EXPECT_EQ(chip->text(QAccessible::Description), QStringLiteral("Shows the file in its folder"));
    // No children and a single press action: the chip appears as one button, without a second
    // element for the surface that handles the drag.
    EXPECT_EQ(chip->childCount(), 0) << "the drag surface is not offered";
    ASSERT_NE(chip->actionInterface(), nullptr);
    EXPECT_EQ(chip->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // Its tooltip names the folder as this desktop does.
    const QString help = QStringLiteral(
        "Saved in your Downloads folder. Click to show it in its folder, or drag it into your DJ software.");
    bool told = false;
    // Both sides go through CWText::toolTip, so the wording is compared and not the way the
    // tooltip is formatted.
    for (MixerFileDragSource *surface : queue->rowWidget(card.trackKey)->findChildren<MixerFileDragSource *>())
        told = told || surface->toolTip() == CWText::toolTip(help);
    EXPECT_TRUE(told);

    QSignalSpy revealed(console->audioEngine(), &YouTubeAudioEngine::revealFileRequested);
    chip->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The signal may already have come during doAction(), and QSignalSpy::wait() only reports
    // signals that arrive after it is called. The count is therefore checked first.
    ASSERT_TRUE(revealed.count() > 0 || revealed.wait(kWaitMs));
    EXPECT_EQ(revealed.first().first().toString(), copy);
    saveScreenshot(console.get(), QStringLiteral("queue-in-downloads.png"));
}

namespace {

// Drags the audio of the row of `trackKey` onto a deck that takes it, with the
// pointer as a DJ would, on whichever drag surface the row shows; the file the
// drag offered, empty when none started.
QString dragRowOntoADeck(QueueView *queue, const QString &trackKey)
{
    QWidget *row = queue->rowWidget(trackKey);
    if (!row)
        return {};
    QString offered;
    for (MixerFileDragSource *surface : row->findChildren<MixerFileDragSource *>()) {
        // A row can hold drag surfaces for states it is not in. Visibility is asked relative to
        // the row, so a row scrolled out of the window still counts.
        if (!surface->isVisibleTo(row))
            continue;
        // Stands in for the system's drag and drop, which would block until a real drop. It notes
        // the first file offered and answers with a copy action, as a deck that took the file
        // does. It writes into the local variable above, so it is meant for the drag made just
        // below.
        surface->setDragRunner([&offered](MixerFileDragSource *, QMimeData *data) {
            offered = data->urls().value(0).toLocalFile();
            return MixerFileDragSource::DragOutcome{Qt::CopyAction, false};
        });
        const QPoint start(4, 4);
        const QPointF to = QPointF(start) + QPointF(30, 0);
        QTest::mousePress(surface, Qt::LeftButton, {}, start);
        // From (4, 4) to (34, 4), well past Qt's default drag distance of 10 pixels. The event is
        // built by hand so that it carries the left button as held, without which the move would
        // not be part of a drag.
        QMouseEvent move(QEvent::MouseMove, to, surface->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &move);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, to.toPoint());
        break;
    }
    return offered;
}

} // namespace

// Two videos, one title: the DJ deleted the first one's copy in Downloads, and
// the second one's copy took its name. The first row never offers the second
// song: a drag of it hands over the first video's audio, and "played" is
// posted for the first request, in the console that saw it happen and in one
// opened after a relaunch (a new engine, the copies remembered in the
// settings). The same holds when the DJ put the other song there by hand,
// which no part of the app sees happen.
TEST_F(ConsoleWindow, ARowHandsOverItsOwnVideoWhenAnotherCopyTookItsName)
{
    const QString firstID = QStringLiteral("Ab3_x-9QrZk");
    const QString secondID = QStringLiteral("Zz9_y-8PqYj");
    const QString firstKey = QStringLiteral("https://www.youtube.com/watch?v=") + firstID;
    const QString secondKey = QStringLiteral("https://www.youtube.com/watch?v=") + secondID;
    // Two songs of one length: their MP3s differ in their bytes only.
    const QString firstAudio = *AudioCache::videoFolder(firstID) + QStringLiteral("/Hello.mp3");
    const QString secondAudio = *AudioCache::videoFolder(secondID) + QStringLiteral("/Hello.mp3");
    for (const auto &[path, frequency] : {std::pair{firstAudio, 440}, std::pair{secondAudio, 660}}) {
        // The loop writes one second of tone at 440 Hz and one at 660 Hz under the same file name
        // in two video folders. Name and length cannot tell them apart, so the test relies on the
        // bytes.
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(AudioFixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                           QStringLiteral("sine=frequency=%1:duration=1").arg(frequency), path}));
    }
    const QByteArray firstBytes = AudioFixtures::readFile(firstAudio);
    const QByteArray secondBytes = AudioFixtures::readFile(secondAudio);
    ASSERT_NE(firstBytes, secondBytes);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString hello = downloads + QStringLiteral("/Hello.mp3");

    // How the other song comes to own the name: through the console while it runs, the same
    // followed by a relaunch, or by a plain file copy that the console is not told about.
    enum class Taker { secondRequest, secondRequestThenRelaunch, theDJByHand };
    struct Case {
        const char *name;
        Taker taker;
    };
    const Case cases[] = {
        {"another request's copy, in the same console", Taker::secondRequest},
        {"another request's copy, after a relaunch", Taker::secondRequestThenRelaunch},
        {"another song put there by hand", Taker::theDJByHand},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Downloads and the remembered copies are both cleared. A copy left over from the previous
        // case, or a setting that still names it, would decide which file the first row offers.
        QDir(downloads).removeRecursively();
        QSettings().remove(DownloadsCopy::settingsKey(firstID));
        QSettings().remove(DownloadsCopy::settingsKey(secondID));
        token = service.addEvent(kEmail, QStringLiteral("Gala"));
        ASSERT_TRUE(service.addRequest(token, firstKey, QStringLiteral("Hello"), QStringLiteral("Artist A")));
        open();
        QueueView *queue = console->queueView();
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 1; }, kWaitMs));
        const QueueCard first = queue->model()->card(0);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return queue->audioControl(first).kind == QueueAudioControl::Kind::inDownloads; }, kWaitMs));
        // The first copy gets the plain name. The rest of the test depends on this, since it is
        // the name that the second song takes over.
        ASSERT_EQ(queue->audioControl(first).dragPath, hello);

        // The DJ deletes the copy, and another "Hello" takes its name.
        ASSERT_TRUE(QFile::remove(hello));
        // No request and no refresh in this case: the rows get no hint, so the first row has to
        // find out from the file itself that it is no longer its own.
        if (c.taker == Taker::theDJByHand) {
            ASSERT_TRUE(QFile::copy(secondAudio, hello));
        } else {
            ASSERT_TRUE(service.addRequest(token, secondKey, QStringLiteral("Hello"), QStringLiteral("Artist B")));
            refresh();
            ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowOf(secondKey) >= 0; }, kWaitMs));
            const QueueCard second = queue->model()->card(queue->model()->rowOf(secondKey));
            // The whole control is compared, path included, so the second song must have taken the
            // freed name and not a variation of it.
            const QueueAudioControl secondInDownloads{QueueAudioControl::Kind::inDownloads, 0, {}, hello};
            ASSERT_TRUE(QTest::qWaitFor([&] { return queue->audioControl(second) == secondInDownloads; }, kWaitMs));
            if (c.taker == Taker::secondRequestThenRelaunch) {
                console->disappear();
                console.reset();
                open();
                // The old view went with the old console, so the pointer is fetched again. The two
                // cards are plain values and stay usable for asking the new view.
                queue = console->queueView();
                ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 2; }, kWaitMs));
                ASSERT_TRUE(QTest::qWaitFor([&] { return queue->audioControl(second) == secondInDownloads; }, kWaitMs));
            }
        }
        ASSERT_EQ(AudioFixtures::readFile(hello), secondBytes);
        // Either outcome is right: the first song copied again under another name, or its cached
        // file offered while no copy stands. What matters is checked next, namely that the path is
        // not the one the other song took.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QueueAudioControl::Kind kind = queue->audioControl(first).kind;
                return kind == QueueAudioControl::Kind::inDownloads || kind == QueueAudioControl::Kind::saveToDownloads;
            },
            kWaitMs));
        EXPECT_NE(queue->audioControl(first).dragPath, hello) << "the first row offers the other song's file";
        QCoreApplication::processEvents();

        const QString dragged = dragRowOntoADeck(queue, firstKey);
        ASSERT_FALSE(dragged.isEmpty()) << "no drag started";
        // Compares contents and not paths, because a path can look right and still lead to the
        // other song.
        EXPECT_EQ(AudioFixtures::readFile(dragged), firstBytes) << dragged.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.playedOf(token).isEmpty(); }, kWaitMs));
        // A drop that was accepted marks a request as played. Exactly the first key must be
        // posted, even though both requests have the title "Hello".
        EXPECT_EQ(service.playedOf(token), QStringList{firstKey});
        EXPECT_EQ(AudioFixtures::readFile(hello), secondBytes) << "the other song's file was touched";
        console->disappear();
        console.reset();
    }
}

namespace {

// Accepts a null parent and then returns null, so a row that does not exist yet can be passed in
// unchecked and the caller tests one pointer.
QLabel *labelIn(const QWidget *parent, const char *name)
{
    return parent ? parent->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
}

// A long guest text: words, so that a label can wrap it.
QString longText(const QString &word, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += word + u' ';
    return text.left(length);
}

} // namespace

// The row of the track that plays marks it right after its title's text,
// however wide the row is.
TEST_F(ConsoleWindow, ThePlayingMarkSitsBesideTheTitle)
{
    const QString id = QStringLiteral("Pl4y_n0w-01");
    const std::optional<QString> folder = AudioCache::videoFolder(id);
    ASSERT_TRUE(folder);
    // Twenty seconds of tone, long enough to go on playing while both window widths are laid out
    // and measured.
    ASSERT_TRUE(AudioFixtures::makeTone(*folder + QLatin1Char('/') + id + QStringLiteral(".mp3"), 20.0));
    service.addRequest(token, QStringLiteral("https://www.youtube.com/watch?v=") + id, QStringLiteral("Night Drive"),
                       QStringLiteral("A"));
    open();
    QueueView *queue = console->queueView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 1; }, kWaitMs));
    const QueueCard card = queue->model()->card(0);
    queue->preview(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->audioEngine()->preview()->isPlaying(); }, kWaitMs));

    for (const int width : {1100, 1600}) {
        SCOPED_TRACE(width);
        console->resize(width, 700);
        QTest::qWait(50);
        // Resizing only queues the new layout. Delivering the pending requests makes the positions
        // read below those of the new width.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget *row = nullptr;
        QLabel *title = nullptr;
        QLabel *mark = nullptr;
        // The row and its labels are looked up in every round of the wait, since a pointer kept
        // from before the resize might belong to a row that has been rebound.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                row = queue->rowWidget(card.trackKey);
                title = labelIn(row, "title");
                mark = labelIn(row, "nowPlaying");
                return mark && mark->isVisible();
            },
            kWaitMs));
        // The end of the drawn text, not of the label, which can be much wider. The mark has to
        // begin between 0 and 12 pixels after it at both widths, so a mark pinned to the row's
        // right edge fails at 1600.
        const int textEnd = title->x() + title->fontMetrics().horizontalAdvance(title->text());
        EXPECT_GE(mark->x(), textEnd) << "the mark covers the title";
        EXPECT_LE(mark->x() - textEnd, 12) << "the mark sits " << mark->x() - textEnd << " px from the title";
    }
    saveScreenshot(console.get(), QStringLiteral("queue-playing.png"));
    console->audioEngine()->preview()->stopPlayback(true);
}

// With the desktop's animations off, the ribbon stands still while a preview
// plays, and starts and stops as the setting changes.
TEST_F(ConsoleWindow, TheRibbonFollowsReduceMotionDuringAPreview)
{
    ReducedMotionDesktop desktop;
    ASSERT_TRUE(desktop.isReady());

    const QString id = QStringLiteral("Ribb0n_st1l");
    const std::optional<QString> folder = AudioCache::videoFolder(id);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(AudioFixtures::makeTone(*folder + QLatin1Char('/') + id + QStringLiteral(".mp3"), 20.0));
    service.addRequest(token, QStringLiteral("https://www.youtube.com/watch?v=") + id, QStringLiteral("Still Water"),
                       QStringLiteral("A"));
    // Built by hand because open() has no way to pass in the motion monitor of the test's own
    // desktop. The done callback does nothing, as nobody leaves the console here.
    console = std::make_unique<ConsoleView>(
        PairedSession{service.baseUrl(), token, QStringLiteral("Night"), {}, {}}, [] {}, desktop.monitor());
    console->resize(1100, 700);
    console->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(console.get(), 10000));
    QueueView *queue = console->queueView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 1; }, kWaitMs));
    queue->preview(queue->model()->card(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->audioEngine()->preview()->isPlaying(); }, kWaitMs));

    AudioReactiveParticleField *ribbon = console->backdrop();
    // The ribbon knows that a preview plays. That it stands still below therefore comes from the
    // motion setting and not from missing input.
    EXPECT_TRUE(ribbon->inputs().isPlaying);
    // Gives an animation that ought not to run 100 ms to start. Checked at once, a late start
    // would go unnoticed.
    QTest::qWait(100);
    EXPECT_FALSE(ribbon->isAnimating());

    desktop.setAnimations(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ribbon->isAnimating(); }, kWaitMs)) << "animations back on";
    desktop.setAnimations(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ribbon->isAnimating(); }, kWaitMs)) << "animations off again";
    console->audioEngine()->preview()->stopPlayback(true);
}

// A title with a NUL and a right-to-left override, an artist with markup and
// an event name with an override: each shows whole, without the hidden
// characters, literally, and inside a direction isolate of its own.
TEST_F(ConsoleWindow, GuestTextShowsWithoutControlsAndIsolated)
{
    const QString key = QStringLiteral("not-a-video-one");
    // QStringLiteral takes its length from the literal, so the text after the NUL is kept and
    // reaches the service. The title has to come out as "Song Two gnp.exe", with nothing lost but
    // the hidden characters.
    service.addRequest(token, key, QStringLiteral("Song\0 Two \u202Egnp.exe"), QStringLiteral("DJ \u202E<b>Echo</b>"),
                       QStringLiteral("Table\u202E 4"));
    open(QStringLiteral("Gala \u202Enight"));
    QueueView *queue = console->queueView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 1; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->inspector()->selectedTrack().has_value(); }, kWaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    const QString title = QStringLiteral("Song Two gnp.exe");
    EXPECT_EQ(queue->model()->card(0).title, title) << "cleaned where it entered";
    struct Case {
        const char *where;
        QLabel *label;
        QString expected;
    };
    QWidget *row = queue->rowWidget(key);
    // The table text is expected in two nested isolates, one around the table itself and one
    // around the label's whole text. The other labels hold a single guest text and need one.
    const Case cases[] = {
        {"row title", labelIn(row, "title"), DisplayText::isolated(title)},
        {"row artist", labelIn(row, "artist"), DisplayText::isolated(QStringLiteral("DJ <b>Echo</b>"))},
        {"row tables", labelIn(row, "tables"), DisplayText::isolated(DisplayText::isolated(QStringLiteral("Table 4")))},
        {"inspector title", labelIn(console->inspector(), "title"), DisplayText::isolated(title)},
        {"inspector artist", labelIn(console->inspector(), "artist"),
         DisplayText::isolated(QStringLiteral("DJ <b>Echo</b>"))},
        {"event name", labelIn(console.get(), "eventName"), DisplayText::isolated(QStringLiteral("Gala night"))},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.label, nullptr) << c.where;
        EXPECT_EQ(c.label->text(), c.expected) << c.where;
        // With the plain text format QLabel draws "<b>Echo</b>" as typed. Left to detect the
        // format, it would take the tags for rich text.
        EXPECT_EQ(c.label->textFormat(), Qt::PlainText) << c.where;
    }
    EXPECT_EQ(console->eventNameText(), QStringLiteral("Gala night"));
    saveScreenshot(console.get(), QStringLiteral("guest-text-isolated.png"));
}

// A title of nothing but invisible characters and spaces gives no blank row.
TEST_F(ConsoleWindow, ATitleWithNothingVisibleReadsUntitled)
{
    const QString key = QStringLiteral("not-a-video-blank");
    service.addRequest(token, key, QStringLiteral("\u200B \u3164\u2060\U000E0001\uFE0F"), QStringLiteral("Guest"));
    open();
    QueueView *queue = console->queueView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 1; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->inspector()->selectedTrack().has_value(); }, kWaitMs));
    // The row and the inspector are checked alike. The casts are needed because the braces must
    // hold one type, and the two pointers have different ones.
    for (const QWidget *where :
         {static_cast<const QWidget *>(queue->rowWidget(key)), static_cast<const QWidget *>(console->inspector())}) {
        QLabel *title = labelIn(where, "title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), DisplayText::isolated(QStringLiteral("Untitled")));
    }
}

// A title and an artist of 100 KB arrive cut; the row's labels elide to their
// width, and the inspector's title keeps to three lines with the artist below it.
TEST_F(ConsoleWindow, LongGuestTextIsCutAndElidedToItsBox)
{
    const QString key = QStringLiteral("not-a-video-long");
    service.addRequest(token, key, longText(QStringLiteral("Interminable"), 100'000),
                       longText(QStringLiteral("Orchestra"), 100'000), QStringLiteral("1"));
    open();
    QueueView *queue = console->queueView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == 1; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->inspector()->selectedTrack().has_value(); }, kWaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();

    const QueueCard card = queue->model()->card(0);
    // The limit applies when the card is built, so no label ever has to measure the 100,000
    // characters. Title and artist share the same limit.
    EXPECT_EQ(card.title.size(), GuestText::kMaxTitle);
    EXPECT_EQ(card.artist.size(), GuestText::kMaxTitle);

    QWidget *row = queue->rowWidget(key);
    for (const char *name : {"title", "artist"}) {
        QLabel *label = labelIn(row, name);
        ASSERT_NE(label, nullptr) << name;
        // The ellipsis comes before the closing isolate character. Cutting the finished text from
        // the right would lose that character and let the direction of the guest's text run on.
        EXPECT_TRUE(label->text().endsWith(QStringLiteral("\u2026\u2069"))) << name;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << name;
        EXPECT_LE(label->geometry().right(), row->width()) << name;
    }

    QLabel *title = labelIn(console->inspector(), "title");
    QLabel *artist = labelIn(console->inspector(), "artist");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(artist, nullptr);
    // The inspector breaks the title itself and joins the lines with line feeds, so they can be
    // counted and measured one by one. The last one ends in the ellipsis and the closing isolate.
    const QStringList titleLines = title->text().split(u'\n');
    EXPECT_EQ(titleLines.size(), 3);
    EXPECT_TRUE(titleLines.last().endsWith(QStringLiteral("\u2026\u2069")));
    for (const QString &line : titleLines)
        EXPECT_LE(title->fontMetrics().horizontalAdvance(line), title->width()) << qPrintable(line);
    // Three lines in the text are not enough: the label must also be tall enough to show them.
    EXPECT_GE(title->height(), 3 * title->fontMetrics().lineSpacing());
    EXPECT_LE(artist->text().split(u'\n').size(), 2);
    // Both boxes are mapped into the inspector's coordinates, since geometry() is relative to each
    // label's own parent and might not be comparable.
    const QRect titleBox(title->mapTo(console->inspector(), QPoint()), title->size());
    const QRect artistBox(artist->mapTo(console->inspector(), QPoint()), artist->size());
    EXPECT_LE(titleBox.bottom(), artistBox.top()) << "the artist is drawn over the title";
    EXPECT_FALSE(titleBox.intersects(artistBox));
    saveScreenshot(console.get(), QStringLiteral("guest-text-long.png"));
}

// Five guests' track keys are links of 3 MB. Each request shows with its title
// as one that names no video, and marking one played posts its whole key back,
// so the service knows which request it was.
TEST_F(ConsoleWindow, TrackKeysOfMegabytesShowAsRequestsWithoutAVideo)
{
    QStringList keys;
    for (int i = 0; i < LongGuestTextConsole::kLongKeyCards; ++i) {
        keys.append(LongGuestTextConsole::longTrackKey(i));
        service.addRequest(token, keys.last(), QStringLiteral("Long key %1").arg(i), QStringLiteral("Guest"));
    }
    open();
    QueueView *queue = console->queueView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == keys.size(); }, kWaitMs));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    // The engine's message for an invalid video ID, with no progress and no path. A row stuck in
    // preparation would differ from it in its kind.
    const QueueAudioControl noVideo{
        QueueAudioControl::Kind::retry, 0, AudioEngineError::invalidVideoID().errorDescription(), {}};
    QStringList requested;
    for (int row = 0; row < queue->model()->rowCount(); ++row) {
        const QueueCard card = queue->model()->card(row);
        // A card has two keys: trackKey, kept within a maximum length for use inside the app, and
        // serviceKey(), which gives back the whole key the service knows.
        requested.append(card.serviceKey());
        EXPECT_LE(card.trackKey.size(), QueueCard::kMaxTrackKeyLength) << row;
        EXPECT_TRUE(QTest::qWaitFor([&] { return queue->audioControl(card) == noVideo; }, kWaitMs)) << row;
        QLabel *title = labelIn(queue->rowWidget(card.trackKey), "title");
        ASSERT_NE(title, nullptr) << row;
        EXPECT_TRUE(card.title.startsWith(QStringLiteral("Long key "))) << row;
        EXPECT_EQ(title->text(), DisplayText::isolated(card.title)) << row;
    }
    // The queue's order need not be the order of adding, so the keys are sorted before the
    // comparison. The generated keys are expected to be in ascending order already.
    requested.sort();
    // Compared with EXPECT_TRUE and not EXPECT_EQ here and below, because a failing EXPECT_EQ
    // would print both sides, megabytes of text.
    EXPECT_TRUE(requested == keys) << "every request is known by its own key";

    const QueueCard first = queue->model()->card(0);
    queue->markPlayed(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->model()->rowCount() == keys.size() - 1; }, kWaitMs));
    ASSERT_EQ(posts("queue").size(), 1);
    EXPECT_TRUE(posts("queue").first().formField(QStringLiteral("trackKey")) == first.serviceKey());
    EXPECT_TRUE(service.playedOf(token) == QStringList{first.serviceKey()});
}

// 145 requests with 100 KB of title and artist each: the console opens and
// every row answers the pointer. How long the window stalls meanwhile is the
// benchmark's to hold (cratewise_guest_text_bench): a time asserted here would
// fail on a loaded machine.
TEST(ConsoleLongGuestTexts, TheWindowKeepsAnswering)
{
    LongGuestTextConsole::ThreadedService service;
    // Comes before the measurement, so that work done on first use is not counted in the run that
    // follows.
    service.warmUp();
    const LongGuestTextConsole::Stalls stalls = service.measure();
    // Fatal, because the number of hovered rows says nothing about a console that did not open.
    ASSERT_TRUE(stalls.opened);
    EXPECT_EQ(stalls.hovered, LongGuestTextConsole::kHoveredRows);
}

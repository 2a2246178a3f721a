/*
 * Drives the home window, its sheets and its rows against a fake HTTP service. The Home fixture
 * signs an account in, and makeHome() builds a window whose callbacks record what it asks of its
 * owner. Most tests script replies, wait for startUp() to load the list, show the window and read
 * its widgets by object name. Closed sheets and removed rows go through deferred deletion, so
 * tests deliver those events before they look again. The row tests need no service, and the last
 * test changes the environment of its process.
 */
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusMessage>
#include <QDialog>
#include <QEnterEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "Audio/YouTubeAudioEngine.h"
#include "Auth/AccountStore.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWDismissButton.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "Support/Await.h"
#include "Home/EventListModel.h"
#include "Home/HomeView.h"
#include "Home/NewSessionView.h"
#include "Home/SessionRowView.h"
#include "Console/LiveRequestsHub.h"
#include "Networking/NetworkSession.h"
#include "Profile/ProfileOrbButton.h"
#include "Profile/ProfileView.h"
#include "Platform/CookieStore.h"
#include "Platform/SleepMonitor.h"
#include "ScreenshotSupport.h"
#include "Support/FakeCratewiseService.h"
#include "Support/PrivateBus.h"
#include "Support/SharedAccountLock.h"
#include "Support/VirtualClock.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");
const QByteArray kSessionsPath = QByteArrayLiteral("/api/sessions");
// The expiries in most tests are set relative to this moment and the home gets it as its clock, so
// the real date does not move events between the sections.
const QDateTime kNow = QDateTime(QDate(2025, 6, 14), QTime(21, 30), Qt::UTC);

QJsonObject sessionJSON(const QString &id, const QString &expiresAt)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("eventName"), QStringLiteral("Event ") + id},
                       {QStringLiteral("code"), QStringLiteral("CW-") + id},
                       {QStringLiteral("consoleToken"), QStringLiteral("token-") + id},
                       {QStringLiteral("mode"), QStringLiteral("dancing")},
                       {QStringLiteral("qrMode"), QStringLiteral("per_table")},
                       {QStringLiteral("createdAt"), QStringLiteral("2025-06-14T09:00:00Z")},
                       {QStringLiteral("expiresAt"), expiresAt}};
}

// Gives whole seconds, and a UTC time ends in Z: kNow becomes "2025-06-14T21:30:00Z".
QString iso(const QDateTime &time)
{
    return time.toString(Qt::ISODate);
}

// Lists the rows that exist as widgets, which in a long list are only those near the visible part.
// A section that is absent gives an empty list, just as one without rows does.
QStringList eventNamesIn(const QWidget *section)
{
    QStringList names;
    if (!section)
        return names;
    for (const SessionRowView *row : section->findChildren<SessionRowView *>())
        names.append(row->session().eventName);
    return names;
}

// A signed-in DJ on the fake service, and a home whose clock stands at kNow.
class Home : public ::testing::Test {
public:
    // The cookie is stored under the service's base URL, so the service has to be started first.
    // The account's name on the service is "Nova", while makeHome() uses "DJ Test" by default, so
    // a test can tell which of the two is shown.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("Nova"));
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.signIn(kEmail))},
                                                         service.baseUrl());
    }

    // The callbacks write into the fixture, so the home must not outlive the test. The window is
    // sized but neither loaded nor shown: a test can script replies first and then call startUp()
    // and show().
    std::unique_ptr<HomeView> makeHome(const QString &displayName = QStringLiteral("DJ Test"))
    {
        auto home = std::make_unique<HomeView>(
            AccountSession::make(service.baseUrl(), displayName, kEmail),
            [this](const PairedSession &session) { opened.append(session); },
            [this](const AccountSession &account) { updated.append(account); }, [this] { ++logouts; },
            [] { return kNow; });
        home->resize(1000, 700);
        return home;
    }

    static int shownPage(const HomeView &home) { return home.findChild<QStackedWidget *>()->currentIndex(); }
    // Pages are compared by object name, so a test does not depend on their order in the stack.
    static QString shownPageName(const HomeView &home)
    {
        return home.findChild<QStackedWidget *>()->currentWidget()->objectName();
    }

    FakeCratewiseService service;
    QList<PairedSession> opened;
    QList<AccountSession> updated;
    int logouts = 0;
};

// Spaces and tabs around the name are removed, then "DJ " is put in front unless the name starts
// with these two letters in either case: "Nova" becomes "DJ Nova", "dj nova" stays. The check
// wants no space after them, so "Djnova" stays too. A name with nothing left becomes "DJ account".
TEST(HomeText, HeaderTitleAndDisplayName)
{
    struct Case {
        const char *name;
        const char *title;
    };
    const Case cases[] = {
        {"Nova", "DJ Nova"}, {"dj nova", "dj nova"}, {"DJ Nova", "DJ Nova"},  {"Djnova", "Djnova"},
        {"", "DJ account"},  {" \t ", "DJ account"}, {"  Nova\t", "DJ Nova"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HomeView::headerTitleFor(HomeView::displayNameFor(QString::fromUtf8(c.name))),
                  QString::fromUtf8(c.title))
            << c.name;
    // Line breaks are not blank.
    EXPECT_EQ(HomeView::displayNameFor(QStringLiteral("\n")), QStringLiteral("\n"));
}

TEST(HomeText, RowDatesUseTheLocaleAbbreviatedForm)
{
    struct Case {
        QLocale locale;
        const char *expected;
    };
    // The short form is the one of the locale: English cuts the month to "Jun" while German keeps
    // "Juni".
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Jun 14, 2025"},
        {QLocale(QLocale::German, QLocale::Germany), "14. Juni 2025"},
    };
    SessionSummary session;
    // Midday UTC: the same calendar day in every local time zone of the harness.
    session.createdAt = QStringLiteral("2025-06-14T12:00:00.250Z");
    for (const Case &c : cases) {
        const QString label = SessionRowView::dateLabel(session, c.locale);
        EXPECT_EQ(label, QString::fromUtf8(c.expected)) << c.locale.name().toStdString();
        EXPECT_EQ(label, SessionRowView::abbreviatedDate(QDate(2025, 6, 14), c.locale));
    }
    // A creation time that cannot be read gives an empty label and not the raw text.
    session.createdAt = QStringLiteral("yesterday");
    EXPECT_TRUE(SessionRowView::dateLabel(session).isEmpty());
}

TEST_F(Home, ListsLiveAndRecentEventsSplitByExpiry)
{
    // One event ended a minute ago, one ends in a minute, one ends exactly now and one has no
    // readable expiry. Only the second is live. The other three have to appear under recent events
    // in the order of the reply.
    QJsonArray list{sessionJSON(QStringLiteral("past"), iso(kNow.addSecs(-60))),
                    sessionJSON(QStringLiteral("live"), iso(kNow.addSecs(60))),
                    sessionJSON(QStringLiteral("now"), iso(kNow)),
                    sessionJSON(QStringLiteral("garbled"), QStringLiteral("soon"))};
    service.replyNext(kSessionsPath, 200, QJsonDocument(list).toJson(QJsonDocument::Compact));
    const auto home = makeHome();
    QCoro::waitFor(home->startUp());
    home->show();

    EXPECT_EQ(shownPageName(*home), QStringLiteral("eventList"));
    EXPECT_EQ(eventNamesIn(home->findChild<QWidget *>(QStringLiteral("liveSection"))),
              QStringList{QStringLiteral("Event live")});
    EXPECT_EQ(
        eventNamesIn(home->findChild<QWidget *>(QStringLiteral("recentSection"))),
        (QStringList{QStringLiteral("Event past"), QStringLiteral("Event now"), QStringLiteral("Event garbled")}));
    QApplication::processEvents();
    EXPECT_TRUE(HomeScreenshots::save(home.get(), QStringLiteral("home-list.png")));

    // A live row's main action opens its console with every field set.
    for (SessionRowView *row : home->findChildren<SessionRowView *>()) {
        // Only the row of the live event is activated. The main action of a finished row leads to
        // its summary and would leave opened empty.
        if (row->session().id == QStringLiteral("live"))
            row->runPrimaryAction();
    }
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(),
              (PairedSession{service.baseUrl(), QStringLiteral("token-live"), QStringLiteral("Event live"),
                             QStringLiteral("CW-live"), QrMode::perTable}));
}

// An event code of 600,000 characters behind an override arrives cleaned and
// cut: the row shows it in order, and "Open console" stays in the row even at
// the home's narrowest.
TEST_F(Home, AHugeEventCodeKeepsTheRowsButtonsInTheRow)
{
    // The code starts with a right-to-left override, which would reverse the drawing of the text
    // after it.
    QJsonObject event = sessionJSON(QStringLiteral("live"), iso(kNow.addSecs(60)));
    event.insert(QStringLiteral("code"), QStringLiteral("\u202E") + QString(600'000, u'W'));
    service.replyNext(kSessionsPath, 200, QJsonDocument(QJsonArray{event}).toJson(QJsonDocument::Compact));
    const auto home = makeHome();
    home->resize(home->minimumSize());
    QCoro::waitFor(home->startUp());
    home->show();
    QApplication::processEvents();

    SessionRowView *row = home->findChild<SessionRowView *>();
    ASSERT_NE(row, nullptr);
    // The override is gone and the rest is cut to kMaxCode characters, the last of which is the
    // ellipsis. That leaves kMaxCode - 1 letters.
    const QString code = QString(GuestText::kMaxCode - 1, u'W') + QChar(0x2026);
    EXPECT_EQ(row->session().code, code);
    EXPECT_EQ(row->findChild<CWElidedLabel *>(QStringLiteral("code"))->fullText(), code);
    ASSERT_TRUE(row->showsLive());
    QAbstractButton *openConsole = nullptr;
    // The row holds more than one button with this name and shows the one that fits its state.
    // Only the visible one has a position worth measuring.
    for (QAbstractButton *button : row->findChildren<QAbstractButton *>(QStringLiteral("primaryAction"))) {
        if (button->isVisible())
            openConsole = button;
    }
    ASSERT_NE(openConsole, nullptr);
    EXPECT_EQ(openConsole->text(), QStringLiteral("Open console"));
    EXPECT_TRUE(row->rect().contains(openConsole->geometry()))
        << "button at " << openConsole->geometry().x() << " in a row " << row->width() << " wide";
    // Lying inside the row is not enough: a button squeezed to a few pixels would pass that check
    // too, so its width is compared with what its text needs.
    EXPECT_GE(openConsole->width(), openConsole->sizeHint().width()) << "the button's text is cut";
    EXPECT_LE(row->width(), home->width());
    EXPECT_TRUE(HomeScreenshots::save(home.get(), QStringLiteral("home-huge-code.png")));
}

// Back from a console a new home loads the list while the tray asks it for the
// list again; the refresh that is overtaken hands the tray nothing, so the tray
// keeps the feed, engine and observer of every event still live.
TEST_F(Home, GoingBackFromAConsoleKeepsTheTraysFeeds)
{
    // Counted from the real time, since the shared hub is not handed the test's clock. It is also
    // later than kNow, so the home takes both events as live.
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addSecs(3600);
    const QString gala = service.addEvent(kEmail, QStringLiteral("Gala"), QStringLiteral("per_table"), expiry);
    const QString brunch = service.addEvent(kEmail, QStringLiteral("Brunch"), QStringLiteral("per_table"), expiry);
    LiveRequestsHub *hub = LiveRequestsHub::shared();
    auto home = makeHome();
    QCoro::waitFor(home->startUp());
    // The feeds appear some time after the home has loaded its list, so the test waits for both
    // before it remembers them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->feed(gala) && hub->feed(brunch); }, 10'000));
    // These pointers turn null if a feed is destroyed. The comparison at the end therefore fails
    // for a feed that was replaced, even if the new one took the old address.
    const QPointer<LiveEventFeed> galaFeed = hub->feed(gala);
    const QPointer<LiveEventFeed> brunchFeed = hub->feed(brunch);
    QObject context;
    // Adds one for each change that leaves the hub without events. Looking only at the end would
    // miss a list that was empty for a moment and then filled again, and by then the feeds would
    // have been lost.
    int emptied = 0;
    QObject::connect(hub, &LiveRequestsHub::eventsChanged, &context, [&] { emptied += hub->events().isEmpty(); });

    YouTubeAudioEngine consoleEngine;
    hub->consoleOpened(PairedSession{service.baseUrl(), gala, QStringLiteral("Gala"), {}, {}}, &consoleEngine,
                       std::nullopt, []() -> QCoro::Task<> { co_return; });
    home.reset();
    // Taken before the console closes, because closing makes the tray fetch the list. The three
    // requests expected below are counted from here.
    const qsizetype lists = service.requestsTo(kSessionsPath).size();
    hub->consoleClosed(gala, &consoleEngine);
    home = makeHome();
    QCoro::waitFor(home->startUp());
    // The tray's own fetch, the new home's and the one the tray asked of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestsTo(kSessionsPath).size() >= lists + 3; }, 10'000));
    // A request is counted when it arrives and not when its answer has been used. This pause gives
    // the last answers time to reach the hub before the checks.
    QTest::qWait(300);

    EXPECT_EQ(emptied, 0) << "the tray was never handed an empty list";
    EXPECT_EQ(hub->feed(gala), galaFeed.data());
    EXPECT_EQ(hub->feed(brunch), brunchFeed.data());
    // The feed survived, but it must have let go of the console that was closed.
    EXPECT_FALSE(galaFeed->isConsoleAttached());
    EXPECT_EQ(shownPageName(*home), QStringLiteral("eventList"));
}

TEST_F(Home, EmptyListShowsTheFirstEventPrompt)
{
    const auto home = makeHome();
    QCoro::waitFor(home->startUp());
    home->show();
    EXPECT_EQ(shownPageName(*home), QStringLiteral("emptyState"));
    EXPECT_TRUE(HomeScreenshots::save(home.get(), QStringLiteral("home-empty.png")));
}

// After a failed first load there is still no list, so the retry has to go through the loading
// page. Showing the empty state in between would tell someone with events that there are none.
TEST_F(Home, FailedLoadShowsTheErrorAndTryAgainRecovers)
{
    service.addEvent(kEmail, QStringLiteral("Spring Gala"), QStringLiteral("per_table"), kNow.addSecs(-3600));
    service.failNext(kSessionsPath, 500);
    const auto home = makeHome();
    QCoro::waitFor(home->startUp());
    home->show();
    ASSERT_EQ(shownPageName(*home), QStringLiteral("errorState"));
    EXPECT_FALSE(home->findChild<QLabel *>(QStringLiteral("errorMessage"))->text().isEmpty());
    EXPECT_TRUE(HomeScreenshots::save(home.get(), QStringLiteral("home-error.png")));

    // Every page the home shows from the click on, while the retry is held.
    QStringList shown;
    // Connected after the error page is up, so the record starts with the click. It also catches a
    // page that is shown only for a moment.
    auto *pages = home->findChild<QStackedWidget *>();
    QObject::connect(pages, &QStackedWidget::currentChanged, pages,
                     [&] { shown.append(pages->currentWidget()->objectName()); });
    // Holds the reply for a second so that the loading page can be seen. The check runs once the
    // second request has arrived, well before its answer.
    service.delayNext(kSessionsPath, 1000);
    QTest::mouseClick(home->findChild<QAbstractButton *>(QStringLiteral("tryAgainButton")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestsTo(kSessionsPath).size() == 2; }, 10000));
    EXPECT_EQ(shownPageName(*home), QStringLiteral("loadingState")) << "no list yet: the retry is loading";
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->model()->hasList(); }, 10000));
    // Exactly two changes are allowed, in this order. A brief visit to the empty state would add a
    // third entry and fail.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("loadingState"), QStringLiteral("eventList")}))
        << "never the first-event prompt to a DJ who has events";
    EXPECT_EQ(eventNamesIn(home->findChild<QWidget *>(QStringLiteral("recentSection"))),
              QStringList{QStringLiteral("Spring Gala")});
}

TEST_F(Home, CreatingAnEventPostsTheFormAndOpensItsConsole)
{
    const auto home = makeHome();
    QCoro::waitFor(home->startUp());
    home->show();
    home->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(home.get(), 10000));
    // The shortcut works only in the active window, which is why the test waits for activation
    // first.
    QTest::keyClick(home.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->newSessionSheet() != nullptr; }, 10000));
    NewSessionView *sheet = home->newSessionSheet();
    sheet->setEventName(QStringLiteral("  Spring Gala  "));
    sheet->setQrMode(QrMode::single);
    sheet->create();
    // Polls for up to 200 * 50 ms, or 10 seconds. The loop ends without an error of its own, and
    // the assertion after it reports the failure.
    for (int i = 0; i < 200 && opened.isEmpty(); ++i)
        QTest::qWait(50);
    ASSERT_EQ(opened.size(), 1);

    const auto posts = service.requestsTo(kSessionsPath);
    ASSERT_FALSE(posts.isEmpty());
    // Loading the list uses the same path with GET. The list was loaded before the form was sent,
    // so the last request should be the POST, and its method is checked to make sure.
    const auto post = posts.last();
    EXPECT_EQ(post.method, QByteArray("POST"));
    // The name was typed with two spaces on each side and is sent without them.
    EXPECT_EQ(post.formField(QStringLiteral("eventName")), QStringLiteral("Spring Gala"));
    EXPECT_EQ(post.formField(QStringLiteral("qrMode")), QStringLiteral("single"));
    const QString token = service.eventTokensOf(kEmail).first();
    // The token and the guest code are taken from the service, so the console has to be opened
    // with what the reply said and not with what the form held.
    EXPECT_EQ(opened.first(), (PairedSession{service.baseUrl(), token, QStringLiteral("Spring Gala"),
                                             service.guestCodeOf(token), QrMode::single}));
    QApplication::processEvents();
    // The sheet may be deleted already or only hidden and waiting for deletion. Both count as
    // closed.
    EXPECT_TRUE(!home->newSessionSheet() || !home->newSessionSheet()->isVisible());
}

TEST_F(Home, AnEventThatExpiredBetweenTwoLoadsMovesToRecentEvents)
{
    // The home reads this variable through a reference, so assigning to it moves the clock. It is
    // declared before the home and outlives it.
    QDateTime now = kNow;
    service.addEvent(kEmail, QStringLiteral("Spring Gala"), QStringLiteral("per_table"), kNow.addSecs(60));
    const auto home = std::make_unique<HomeView>(
        AccountSession::make(service.baseUrl(), QStringLiteral("Nova"), kEmail), [](const PairedSession &) {},
        [](const AccountSession &) {}, [] {}, [&now] { return now; });
    QCoro::waitFor(home->startUp());
    home->show();
    // Gives the number in the section's header, or an empty string if the section does not exist.
    // An absent section is thus told apart from one that shows "0".
    const auto count = [&home](const char *section) {
        auto *frame = home->findChild<QWidget *>(QLatin1String(section));
        return frame ? frame->findChild<QLabel *>(QStringLiteral("sectionCount"))->text() : QString();
    };
    EXPECT_EQ(count("liveSection"), QStringLiteral("1"));
    EXPECT_EQ(count("recentSection"), QString());

    // The same list again, after the expiry.
    now = kNow.addSecs(120);
    // The reply holds the same sessions as before. The model reports no change for an equal list,
    // so the home has to split the events again for another reason than a changed list.
    QCoro::waitFor(home->model()->refresh());
    // A section that was taken away can still be found by name until its deferred deletion is
    // delivered, and the count would then be read from the old widget.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(count("liveSection"), QString());
    EXPECT_EQ(count("recentSection"), QStringLiteral("1"));
    EXPECT_EQ(eventNamesIn(home->findChild<QWidget *>(QStringLiteral("recentSection"))),
              QStringList{QStringLiteral("Spring Gala")});
}

// While the home stays on screen, an event whose expiry passes leaves "Live now"
// with no list fetched again: at its expiry, or, when the clock jumped past it
// meanwhile, as soon as a sheet closes or the machine wakes from suspend.
TEST_F(Home, AnEventThatExpiresWhileShownMovesToRecentEventsWithoutARefresh)
{
    // logind's stand-in on a bus of the test's own.
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection logind = bus.connect(QStringLiteral("logind"));
    // The name has to be taken before the monitor is made, so that the monitor finds its service
    // on this bus. The test can then send the wake signal itself.
    ASSERT_TRUE(logind.registerService(QString::fromLatin1(SleepMonitor::kServiceName)));
    SleepMonitor sleep(bus.connect(QStringLiteral("app")));
    ASSERT_TRUE(sleep.isListening());

    enum class Trigger { expiryPasses, sheetCloses, machineWakes };
    const std::pair<Trigger, const char *> triggers[] = {
        {Trigger::expiryPasses, "expiry passes"},
        {Trigger::sheetCloses, "sheet closes"},
        {Trigger::machineWakes, "machine wakes"},
    };
    for (const auto &[trigger, name] : triggers) {
        SCOPED_TRACE(name);
        // A new clock for each trigger, since the earlier one has been moved. It is shared because
        // the home keeps using it while the test advances it.
        const auto clock = std::make_shared<VirtualClock>();
        const QDateTime start = clock->now();
        // One event ends after a minute, one after an hour and one after 400 days. Only the first
        // expires within the test. The other two stay to show what the home waits for next.
        const QJsonArray list{sessionJSON(QStringLiteral("soon"), iso(start.addSecs(60))),
                              sessionJSON(QStringLiteral("late"), iso(start.addSecs(3600))),
                              sessionJSON(QStringLiteral("far"), iso(start.addDays(400)))};
        service.replyNext(kSessionsPath, 200, QJsonDocument(list).toJson(QJsonDocument::Compact));
        const auto home = std::make_unique<HomeView>(
            AccountSession::make(service.baseUrl(), QStringLiteral("Nova"), kEmail), [](const PairedSession &) {},
            [](const AccountSession &) {}, [] {}, clock, &sleep);
        home->resize(1000, 700);
        QCoro::waitFor(home->startUp());
        home->show();
        const auto count = [&home](const char *section) {
            auto *frame = home->findChild<QWidget *>(QLatin1String(section));
            return frame ? frame->findChild<QLabel *>(QStringLiteral("sectionCount"))->text() : QString();
        };
        ASSERT_EQ(count("liveSection"), QStringLiteral("3"));
        // The number of list requests so far. It must be the same at the end, which proves that
        // the event moved without another fetch.
        const qsizetype lists = service.requestsTo(kSessionsPath).size();

        if (trigger == Trigger::expiryPasses) {
            // Stops one second before the expiry to show that the event is not moved early. The
            // last second brings the clock to exactly 60 seconds, when the event counts as
            // finished.
            clock->advance(59'000);
            QApplication::processEvents();
            EXPECT_EQ(count("liveSection"), QStringLiteral("3")) << "split before the expiry";
            clock->advance(1'000);
        } else if (trigger == Trigger::sheetCloses) {
            // A jump of the wall clock wakes no alarm.
            clock->shiftWallClock(120'000);
            // Any sheet would do, and the summary is at hand. Opening it leaves the event where it
            // is as far as this test checks, and closing it must trigger the new split.
            home->showSummary(home->model()->sessions().constFirst());
            ASSERT_TRUE(home->summarySheet());
            home->summarySheet()->close();
        } else {
            // The alarm's timer does not count the time asleep; the wall clock does.
            clock->shiftWallClock(120'000);
            // The spy is made before the signal is sent, so the wake-up cannot pass unnoticed.
            QSignalSpy resumed(&sleep, &SleepMonitor::resumed);
            QDBusMessage woke = QDBusMessage::createSignal(QString::fromLatin1(SleepMonitor::kObjectPath),
                                                           QString::fromLatin1(SleepMonitor::kInterface),
                                                           QStringLiteral("PrepareForSleep"));
            // logind sends true before the machine sleeps and false after it has woken, so this is
            // the wake-up half.
            woke << false;
            ASSERT_TRUE(logind.send(woke));
            ASSERT_TRUE(resumed.wait(10000));
        }
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(count("liveSection"), QStringLiteral("2"));
        EXPECT_EQ(count("recentSection"), QStringLiteral("1"));
        EXPECT_EQ(eventNamesIn(home->findChild<QWidget *>(QStringLiteral("recentSection"))),
                  QStringList{QStringLiteral("Event soon")});
        EXPECT_EQ(service.requestsTo(kSessionsPath).size(), lists) << "the list was fetched again";
        // The next wait is for the next expiry, and one that is a year away is not
        // asked of a timer in one go.
        ASSERT_TRUE(clock->pendingRemaining());
        // A wait that is not positive would fire again and again. The upper bound is one hour: the
        // second event has at most 3,540,000 ms left here, while the 400 days of the last one are
        // 34,560,000,000 ms, more than a 32-bit timer interval can hold.
        EXPECT_GT(*clock->pendingRemaining(), 0);
        EXPECT_LE(*clock->pendingRemaining(), 3600'000);
    }
}

TEST_F(Home, AnEventCreatedAfterItsSheetWasClosedStillOpensItsConsole)
{
    const auto home = makeHome();
    QCoro::waitFor(home->startUp());
    home->show();
    home->showNewSession();
    // Turns null when the sheet is deleted, which is how the test knows below that the sheet is
    // really gone and not just hidden.
    QPointer<NewSessionView> sheet = home->newSessionSheet();
    ASSERT_NE(sheet, nullptr);
    // Holds back the reply to the create request, so there is time to close and delete the sheet
    // while the request is still out.
    service.delayNext(kSessionsPath, 400);
    sheet->setEventName(QStringLiteral("Late Gala"));
    sheet->create();
    ASSERT_TRUE(sheet->isCreating());
    sheet->close();
    // Deletes the sheet now. Without this it might live until the reply comes, and the test would
    // not show that creation goes on without it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 20000));
    const QString token = service.eventTokensOf(kEmail).first();
    // The test sets no QR mode, so the expected value is the sheet's default, one code per table.
    EXPECT_EQ(opened.first(), (PairedSession{service.baseUrl(), token, QStringLiteral("Late Gala"),
                                             service.guestCodeOf(token), QrMode::perTable}));
}

TEST_F(Home, ReducedMotionReachesTheProfileButtonAndTheNewEventSheet)
{
    const auto home = makeHome();
    auto *orb = home->findChild<ProfileOrbButton *>(QStringLiteral("profileOrb"));
    ASSERT_NE(orb, nullptr);
    // The setting has to take two ways: the button exists already and is changed at once, while
    // the sheet is made afterwards and must get it when it opens. Switching it off again then
    // reaches both while the sheet is open.
    home->setReducedMotion(true);
    EXPECT_TRUE(orb->reducedMotion());
    home->showNewSession();
    ASSERT_NE(home->newSessionSheet(), nullptr);
    EXPECT_TRUE(home->newSessionSheet()->reducedMotion());
    home->setReducedMotion(false);
    EXPECT_FALSE(orb->reducedMotion());
    EXPECT_FALSE(home->newSessionSheet()->reducedMotion());
    home->newSessionSheet()->close();
}

TEST_F(Home, BlankDisplayNameIsFilledFromTheProfileAndSaved)
{
    // Held for the whole test, because the shared account store is written, read and cleared
    // below.
    SharedAccountLock lock;
    ASSERT_TRUE(lock.isLocked());
    const auto home = makeHome(QStringLiteral(" \t"));
    EXPECT_EQ(home->headerTitle(), QStringLiteral("DJ account"));
    QCoro::waitFor(home->startUp());
    home->show();
    // The window shows the name with "DJ " in front, while the store keeps it as the profile gave
    // it. Storing the shown form would mix decoration into the account.
    EXPECT_EQ(home->headerTitle(), QStringLiteral("DJ Nova"));
    EXPECT_EQ(home->findChild<QLabel *>(QStringLiteral("displayName"))->text(), QStringLiteral("DJ Nova"));
    const std::optional<AccountSession> stored = await(AccountStore::shared().load());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->displayName, QStringLiteral("Nova"));
    EXPECT_EQ(stored->baseURL, service.baseUrl());
    EXPECT_TRUE(updated.isEmpty()); // the root keeps its account until the next load
    // Removes the account that this test stored, so that later tests do not load it.
    await(AccountStore::shared().clear(service.baseUrl()));
}

// A home closed before its profile lookup answers neither shows nor stores the name.
TEST_F(Home, AHomeClosedBeforeTheProfileAnswersStoresNoName)
{
    SharedAccountLock lock;
    ASSERT_TRUE(lock.isLocked());
    // The profile reply is held back for half a second, long enough to close the home while its
    // lookup is under way.
    service.delayNext("/api/profile", 500);
    auto home = makeHome(QString());
    QCoro::Task<> startUp = home->startUp();
    // Waits until the lookup has reached the service. Closing the home earlier might only show
    // that a lookup was not started.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !service.requestsTo("/api/profile").isEmpty(); }, 10000));
    // The coroutine is suspended inside the home's start-up here. The test still owns its task and
    // runs it to the end, so a write to the store after the reply would happen before the check.
    home.reset();
    QCoro::waitFor(std::move(startUp));
    const std::optional<AccountSession> stored = await(AccountStore::shared().load());
    // The store may hold another account from before. Only one for this test's service would be
    // wrong.
    EXPECT_FALSE(stored && stored->baseURL == service.baseUrl());
}

// A sheet's one close control on screen, null when it has none or more than one.
CWDismissButton *shownCloseControl(const QWidget *sheet)
{
    CWDismissButton *shown = nullptr;
    for (CWDismissButton *button : sheet->findChildren<CWDismissButton *>()) {
        if (!button->isVisible())
            continue;
        // A second visible control makes the answer null, so one check for null covers both a
        // missing close control and a doubled one.
        if (shown)
            return nullptr;
        shown = button;
    }
    return shown;
}

// The control of this name that is on screen (a row keeps a hidden twin of some).
QAbstractButton *shownButton(const QWidget *parent, const QString &name)
{
    for (QAbstractButton *button : parent->findChildren<QAbstractButton *>(name)) {
        if (button->isVisible())
            return button;
    }
    return nullptr;
}

// Whether the sheet says why it could not load.
bool showsLoadError(const QWidget *sheet)
{
    for (const QLabel *label : sheet->findChildren<QLabel *>()) {
        // The summary and the profile name their error labels differently, so both names are
        // accepted. A label that is visible but empty does not count, since it would explain
        // nothing.
        const bool isError = label->objectName() == QLatin1String("summaryError")
                             || label->objectName() == QLatin1String("errorMessage");
        if (isError && label->isVisible() && !label->text().isEmpty())
            return true;
    }
    return false;
}

// The text may be part of a longer label. Hidden labels are passed over, because a sheet can hold
// texts of states it does not show.
bool showsText(const QWidget *sheet, const QString &text)
{
    const QList<QLabel *> labels = sheet->findChildren<QLabel *>();
    return std::any_of(labels.begin(), labels.end(),
                       [&](const QLabel *label) { return label->isVisible() && label->text().contains(text); });
}

// A sheet that is still loading, or whose load failed, shows its title and a close
// control that the pointer and Escape both use; the window is usable afterwards.
TEST_F(Home, ASheetLoadingOrAfterAFailedLoadShowsItsTitleAndCloses)
{
    // The event ended an hour before the home's clock, so the main button of its row opens the
    // summary. A live one would open a console instead.
    const QString token =
        service.addEvent(kEmail, QStringLiteral("Spring Gala"), QStringLiteral("per_table"), kNow.addSecs(-3600));
    // The path holds the event's token, so delays and failures scripted for it leave the session
    // list alone.
    const QByteArray summaryPath = "/api/dj/" + token.toLatin1() + "/summary";
    const QByteArray profilePath = QByteArrayLiteral("/api/profile");
    enum class State { loading, failed };
    enum class Close { click, escape };
    struct Case {
        const char *what;
        QByteArray path;
        State state;
        Close close;
        QString title;
        QString openedBy; // the home's control that opens it
    };
    const QString summary = QStringLiteral("Event summary");
    const QString profile = QStringLiteral("Profile & settings");
    const QString primary = QStringLiteral("primaryAction");
    const QString orb = QStringLiteral("profileOrb");
    const Case cases[] = {
        {"summary loading, clicked", summaryPath, State::loading, Close::click, summary, primary},
        {"summary loading, Escape", summaryPath, State::loading, Close::escape, summary, primary},
        {"summary failed, clicked", summaryPath, State::failed, Close::click, summary, primary},
        {"summary failed, Escape", summaryPath, State::failed, Close::escape, summary, primary},
        {"profile loading, clicked", profilePath, State::loading, Close::click, profile, orb},
        {"profile failed, Escape", profilePath, State::failed, Close::escape, profile, orb},
    };
    const auto home = makeHome();
    QCoro::waitFor(home->startUp());
    home->show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        home->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(home.get(), 10000));
        // Several cases use the same path and the requests add up. Comparing with the number from
        // before the click shows that this sheet asked for itself.
        const qsizetype asked = service.requestsTo(c.path).size();
        if (c.state == State::loading)
            service.delayNext(c.path, 60'000); // longer than the test
        else
            service.failNext(c.path, 500);
        QAbstractButton *opener = shownButton(home.get(), c.openedBy);
        ASSERT_NE(opener, nullptr);
        QTest::mouseClick(opener, Qt::LeftButton, {}, opener->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 10000));
        const QPointer<QWidget> sheet = QApplication::activeModalWidget();
        // Escape goes to the active window, so the sheet has to be active before the key is sent.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data(), 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestsTo(c.path).size() > asked; }, 10000));
        // Once the request has arrived the failure may still be on its way. The wait makes sure
        // that the sheet is tested in its failed state and not while it is still loading.
        if (c.state == State::failed) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return showsLoadError(sheet); }, 10000));
        }
        QApplication::processEvents();

        EXPECT_TRUE(showsText(sheet, c.title));
        if (c.close == Close::click) {
            // Turns the case name into a file name: "summary loading, clicked" becomes
            // "summary-loading-clicked". Only the clicked cases are saved, as the Escape cases
            // look the same.
            const QString name = QString::fromLatin1(c.what).remove(u',').replace(u' ', u'-');
            EXPECT_TRUE(HomeScreenshots::save(sheet, name + QStringLiteral(".png")));
        }
        CWDismissButton *close = shownCloseControl(sheet);
        ASSERT_NE(close, nullptr);
        if (c.close == Close::click) {
            QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
        } else {
            // A real key press goes to the widget with the focus, so it is sent there and has to
            // find its way to the sheet. If nothing has the focus the sheet gets it directly.
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : sheet.data(), Qt::Key_Escape);
        }
        // The sheet may be deleted on closing or only hidden. Deferred deletions are delivered in
        // each round, and the guarded pointer is checked first so that a deleted sheet is not
        // asked whether it is visible.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return sheet.isNull() || !sheet->isVisible();
            },
            10000));

        // The home answers the pointer again: its "New event" opens that sheet.
        ASSERT_TRUE(QTest::qWaitForWindowActive(home.get(), 10000));
        // A modal sheet left behind would block the window's input. The click on "New event"
        // afterwards proves that the pointer gets through.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        QAbstractButton *newEvent = shownButton(home.get(), QStringLiteral("newEventButton"));
        ASSERT_NE(newEvent, nullptr);
        QTest::mouseClick(newEvent, Qt::LeftButton, {}, newEvent->rect().center());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return home->newSessionSheet() && home->newSessionSheet()->isVisible(); }, 10000));
        const QPointer<NewSessionView> created = home->newSessionSheet();
        created->close();
        // Waits until this sheet is deleted, so that the next case starts with no sheet open.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return created.isNull();
            },
            10000));
    }
}

// The colour that covers most of `image`.
QColor dominantColor(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    QRgb best = 0;
    // Starts below zero so that the first colour counted is taken. If two colours cover the same
    // area, the order of the hash decides between them.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    // The transparency of the pixel is dropped. An image without pixels gives black.
    return QColor::fromRgb(best);
}

// The stock widgets of a dark sheet (the summary's stepper, the summary's and
// the profile's scroll bars) are drawn in the sheet's colours, not the desktop's.
TEST_F(Home, StockWidgetsInTheSheetsDrawInTheirDarkColours)
{
    const QString token =
        service.addEvent(kEmail, QStringLiteral("Spring Gala"), QStringLiteral("per_table"), kNow.addSecs(-3600));
    service.setTableCount(token, 12);
    // Forty notes make the summary taller than its sheet, so that it needs a scroll bar.
    for (int i = 0; i < 40; ++i)
        service.addFeedback(token, QStringLiteral("Note %1: loved the second set").arg(i));
    const auto home = makeHome();
    QCoro::waitFor(home->startUp());
    home->show();
    home->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(home.get(), 10000));
    ASSERT_EQ(CWColor::appearanceOf(home.get()), Appearance::dark);
    // The darkest and lightest the sheet paints with.
    const qreal darkest = CWColor::resolve(CWColor::Name::base, Appearance::dark).lightnessF();
    const qreal lightest = CWColor::resolve(CWColor::Name::lifted, Appearance::dark).lightnessF();

    struct Case {
        const char *what;
        QString openedBy;
        // Finds the widget to examine in an open sheet and gives null while it is not there, so
        // the caller can ask again until the sheet has loaded.
        std::function<QWidget *(QWidget *sheet)> widget;
        QString screenshot;
    };
    // Takes the first scroll area that is on screen and has a visible vertical bar. Before the
    // content is long enough there is none, and the result is null.
    const auto scrollBar = [](QWidget *sheet) -> QWidget * {
        for (auto *scroll : sheet->findChildren<QScrollArea *>()) {
            if (scroll->isVisible() && scroll->verticalScrollBar()->isVisible())
                return scroll->verticalScrollBar();
        }
        return nullptr;
    };
    const Case cases[] = {
        {"summary stepper", QStringLiteral("primaryAction"),
         [](QWidget *sheet) -> QWidget * { return sheet->findChild<QSpinBox *>(QStringLiteral("tableStepper")); },
         QStringLiteral("summary-sheet-dark.png")},
        {"summary scroll bar", QStringLiteral("primaryAction"), scrollBar, QString()},
        {"profile scroll bar", QStringLiteral("profileOrb"), scrollBar, QStringLiteral("profile-sheet-dark.png")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QAbstractButton *opener = shownButton(home.get(), c.openedBy);
        ASSERT_NE(opener, nullptr);
        QTest::mouseClick(opener, Qt::LeftButton, {}, opener->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 10000));
        const QPointer<QWidget> sheet = QApplication::activeModalWidget();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.data(), 10000));
        // Loaded: the widget is on screen.
        QWidget *widget = nullptr;
        // The lookup is repeated in each round because a sheet may build its content only after
        // the reply. The last round leaves the found widget in the variable for the checks below.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                widget = c.widget(sheet);
                return widget && widget->isVisible();
            },
            10000));
        // The layout is brought up to date first, so the picture shows the widget at its final
        // size.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        if (!c.screenshot.isEmpty()) {
            EXPECT_TRUE(HomeScreenshots::save(sheet, c.screenshot));
        }

        const QColor color = dominantColor(widget->grab().toImage());
        // The allowance of 0.02 on both sides leaves room for rounding and slight blending, yet is
        // far too small for a light style to pass.
        EXPECT_GE(color.lightnessF(), darkest - 0.02) << color.name().toStdString();
        EXPECT_LE(color.lightnessF(), lightest + 0.02) << color.name().toStdString();
        sheet->close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The loop waits for the deletion and not just for the sheet to hide, so that the
                // next case finds its own sheet as the active one.
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return sheet.isNull();
            },
            10000));
    }
}

// A line break is not blank in the sense of the display name, so the account counts as named and
// the profile is not asked.
TEST_F(Home, NamedAccountSendsNoProfileRequest)
{
    const auto home = makeHome(QStringLiteral("\n"));
    QCoro::waitFor(home->startUp());
    home->show();
    EXPECT_TRUE(service.requestsTo("/api/profile").isEmpty());
}

} // namespace

namespace {

TEST(SessionRow, MainActionFollowsTheClockAndHoverShowsTheIconButtons)
{
    // The row asks this clock again at each action, so moving it changes what the same button
    // does.
    QDateTime now = kNow;
    SessionSummary session;
    session.id = QStringLiteral("a");
    // Markup in the name shows at the end of the test that the labels treat it as plain text.
    session.eventName = QStringLiteral("<b>Gala</b>");
    session.code = QStringLiteral("CW-1");
    session.createdAt = QStringLiteral("2025-06-14T09:00:00Z");
    session.expiresAt = iso(kNow.addSecs(60));
    QStringList calls;
    SessionRowView row(
        session, [&now] { return now; }, [&calls] { calls.append(QStringLiteral("console")); },
        [&calls] { calls.append(QStringLiteral("summary")); }, [&calls] { calls.append(QStringLiteral("cards")); });
    row.resize(700, 72);
    row.show();
    EXPECT_TRUE(row.showsLive());
    EXPECT_GE(row.height(), 72);
    row.runPrimaryAction();
    // Past the expiry the same row opens the summary, even before it is drawn again.
    now = kNow.addSecs(61);
    row.runPrimaryAction();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("console"), QStringLiteral("summary")}));

    auto *cards = row.findChild<QAbstractButton *>(QStringLiteral("tableCardsButton"));
    ASSERT_NE(cards, nullptr);
    EXPECT_FALSE(cards->isVisible());
    // The pointer is not moved. The enter event is sent straight to the row, so the result does
    // not depend on where the mouse really is.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.isHovering());
    EXPECT_TRUE(cards->isVisible());
    cards->click();
    row.findChild<QAbstractButton *>(QStringLiteral("summaryButton"))->click();
    // The first two entries came from the main action above, so only the calls of the icon buttons
    // are compared.
    EXPECT_EQ(calls.mid(2), (QStringList{QStringLiteral("cards"), QStringLiteral("summary")}));
    // The highlight comes in over 0.14 s, whatever the reduced-motion setting.
    EXPECT_TRUE(row.isAnimatingHover());
    // The icon buttons appear at once while the highlight is still on its way, so its progress is
    // below 1 here and exactly 1 when the animation ends.
    EXPECT_LT(row.hoverProgress(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&row] { return !row.isAnimatingHover(); }, 10000));
    EXPECT_EQ(row.hoverProgress(), 1.0);
    // Activating the window may have put the focus in the row, which keeps the buttons.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_FALSE(cards->isVisible());
    EXPECT_TRUE(row.isAnimatingHover());
    ASSERT_TRUE(QTest::qWaitFor([&row] { return !row.isAnimatingHover(); }, 10000));
    EXPECT_EQ(row.hoverProgress(), 0.0);
    for (const char *name : {"eventName", "code", "date", "status"})
        EXPECT_EQ(row.findChild<QLabel *>(QString::fromLatin1(name))->textFormat(), Qt::PlainText) << name;
}

// The keyboard reaches the table cards and the summary: the row holding the focus
// offers them as the hovered one does, and Tab and Shift+Tab walk every control of
// the row, each way, in the order they are drawn.
TEST(SessionRow, TheFocusedRowOffersItsIconButtons)
{
    SessionSummary session;
    session.id = QStringLiteral("a");
    session.eventName = QStringLiteral("Gala");
    // A finished row and a live one, as each shows a different main button, and both have to take
    // their place in the tab order.
    for (const QDateTime &expiry : {kNow.addSecs(-60), kNow.addSecs(3600)}) {
        session.expiresAt = iso(expiry);
        QWidget window;
        // The fields before and after the row give the focus a place to come from and to go to, so
        // both ends of the row are tested.
        auto *before = new QLineEdit(&window);
        auto *row = new SessionRowView(
            session, [] { return kNow; }, {}, {}, {}, &window);
        auto *after = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(row);
        layout->addWidget(after);
        window.resize(700, 180);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
        auto *cards = row->findChild<QAbstractButton *>(QStringLiteral("tableCardsButton"));
        auto *summary = row->findChild<QAbstractButton *>(QStringLiteral("summaryButton"));
        QAbstractButton *primary = nullptr;
        for (QAbstractButton *button : row->findChildren<QAbstractButton *>(QStringLiteral("primaryAction"))) {
            if (button->isVisible())
                primary = button;
        }
        ASSERT_TRUE(cards && summary && primary);

        // Sends the key to whatever has the focus and returns what has it afterwards. Backtab is
        // sent with Shift held, as a keyboard does it.
        const auto focusAfter = [&window](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, key,
                            key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            return QApplication::focusWidget();
        };
        before->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }, 10000));
        EXPECT_FALSE(cards->isVisible());
        // The table cards button is hidden until the focus enters the row, and still it has to be
        // the first stop. The row must therefore show its buttons in time for Tab to reach them.
        // When the focus has moved on to the field after the row, both are hidden again.
        const QList<QWidget *> forward{cards, summary, primary, after};
        for (QWidget *expected : forward)
            EXPECT_EQ(focusAfter(Qt::Key_Tab), expected) << expected->objectName().toStdString();
        EXPECT_FALSE(cards->isVisible());
        EXPECT_FALSE(summary->isVisible());
        // Backwards the focus enters at the main button, and the two icon buttons have to be shown
        // before the next step looks for them. The order is the exact reverse of the way forward.
        const QList<QWidget *> backward{primary, summary, cards, before};
        for (QWidget *expected : backward)
            EXPECT_EQ(focusAfter(Qt::Key_Backtab), expected) << expected->objectName().toStdString();
        EXPECT_FALSE(cards->isVisible());
        EXPECT_FALSE(summary->isVisible());
    }
}

// Space on the profile button opens the profile, so only the keyboard gives it
// the focus, and then it is marked.
TEST_F(Home, TheProfileButtonMarksTheKeyboardFocus)
{
    const auto home = makeHome(QStringLiteral("Nova"));
    QCoro::waitFor(home->startUp());
    home->show();
    QApplication::setActiveWindow(home.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(home.get(), 10000));
    auto *orb = home->findChild<QAbstractButton *>(QStringLiteral("profileOrb"));
    ASSERT_NE(orb, nullptr);
    // The picture without the focus is the measure for both later ones: it has to differ while the
    // button has the focus and be the same once the focus is gone.
    const QImage unfocused = orb->grab().toImage();
    orb->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(orb->hasFocus());
    EXPECT_NE(orb->grab().toImage(), unfocused) << "no focus mark";
    orb->clearFocus();
    EXPECT_EQ(orb->grab().toImage(), unfocused);
    // Qt gives the focus on the press for widgets that accept it by click, so the check stands
    // between press and release.
    QTest::mousePress(orb, Qt::LeftButton);
    EXPECT_FALSE(orb->hasFocus()) << "a click gave it the focus";
    QTest::mouseRelease(orb, Qt::LeftButton);
}

TEST_F(Home, ARenamedAccountFromTheRootShowsAtOnce)
{
    const auto home = makeHome(QStringLiteral("Nova"));
    QCoro::waitFor(home->startUp());
    // The new name comes through setAccount() alone, with no reload and no request. It is shown
    // with "DJ " in front, as at the start.
    home->setAccount(AccountSession::make(service.baseUrl(), QStringLiteral("Nova Live"), kEmail));
    EXPECT_EQ(home->findChild<QLabel *>(QStringLiteral("displayName"))->text(), QStringLiteral("DJ Nova Live"));
}

TEST_F(Home, ThousandsOfEventsMakeRowsOnlyForWhatIsOnScreen)
{
    QJsonArray list;
    // The first ten events are live and the other 19,990 are finished. The ids run from 0, so
    // recent events start with "Event 10" and end with "Event 19999".
    for (int i = 0; i < 20000; ++i)
        list.append(sessionJSON(QString::number(i), iso(kNow.addSecs(i < 10 ? 3600 : -3600))));
    service.replyNext(kSessionsPath, 200, QJsonDocument(list).toJson(QJsonDocument::Compact));
    const auto home = makeHome();
    QCoro::waitFor(home->startUp());
    home->show();
    QApplication::processEvents();

    ASSERT_EQ(shownPageName(*home), QStringLiteral("eventList"));
    EXPECT_EQ(home->findChild<QWidget *>(QStringLiteral("recentSection"))
                  ->findChild<QLabel *>(QStringLiteral("sectionCount"))
                  ->text(),
              QStringLiteral("19990"));
    // The header counts all events while only some have a row. This limit is for both sections
    // together and is far below 20,000, so a home that built a row for each event would fail
    // clearly.
    EXPECT_LT(home->findChildren<SessionRowView *>().size(), 40);

    // Scrolled to the end, the last rows are there and the first ones are gone.
    auto *scroll = home->findChild<QScrollArea *>(QStringLiteral("eventList"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    // Rows that were scrolled away are deleted later. Until then they would still be found and
    // counted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList names = eventNamesIn(home->findChild<QWidget *>(QStringLiteral("recentSection")));
    // The last event has a row and the first recent one no longer has: rows follow the scroll
    // position and are not just added as the list is scrolled.
    EXPECT_TRUE(names.contains(QStringLiteral("Event 19999"))) << names.join(u',').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Event 10")));
    EXPECT_LT(names.size(), 40);
    EXPECT_TRUE(HomeScreenshots::save(home.get(), QStringLiteral("home-long-list-end.png")));
}

// The bus has no Secret Service; this test case runs in a process of its own.
TEST(HomeWithoutKeyring, SaysOnceThatTheSignInCannotBeRemembered)
{
    // Kept to the end of the process: the keyring's client library ends the
    // process when its bus goes.
    static PrivateBus *bus = new PrivateBus;
    ASSERT_TRUE(bus->isRunning());
    // Sends the whole process to the private bus, so it has to happen before anything uses the
    // keyring. A connection made earlier would stay on the old bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
    const QUrl base(QStringLiteral("http://127.0.0.1:9/"));
    // These homes are shown but not started up, so no list is asked of the address.
    auto makeHome = [&] {
        auto home = std::make_unique<HomeView>(
            AccountSession::make(base, QStringLiteral("Nova"), kEmail), [](const PairedSession &) {},
            [](const AccountSession &) {}, [] {}, [] { return kNow; });
        home->resize(1000, 700);
        home->show();
        return home;
    };
    const auto home = makeHome();
    auto *notice = home->findChild<QLabel *>(QStringLiteral("keyringNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());

    QNetworkCookie cookie("qv_dj", "session");
    // An expiry date makes this a cookie to be kept beyond the session, which is what needs the
    // keyring.
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    NetworkSession::cookieStore()->setCookiesFromUrl({cookie}, base);
    // Waits for the attempt to save, because the notice can only appear once that attempt has
    // failed.
    await(NetworkSession::cookieStore()->flush());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(HomeScreenshots::save(home.get(), QStringLiteral("home-keyring-notice.png")));

    // Said once: a later home of the same run keeps quiet.
    const auto later = makeHome();
    // The first home is still open and showing its notice, so the second one has to know that it
    // has been said already.
    EXPECT_FALSE(later->findChild<QLabel *>(QStringLiteral("keyringNotice"))->isVisible());
}

} // namespace

/*
 * Runs an EventListModel against a fake HTTP service and checks what it exposes after each
 * refresh: the list, the loading flag, the error and the split into live and finished events. The
 * fixture signs an account in and builds the model on demand. A test scripts the replies for the
 * sessions path, starts one or two refreshes as coroutines and waits for them, and the order of
 * these steps decides which request gets which reply. Later tests overlap refreshes or delete the
 * model while a reply is pending.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include "Home/EventListModel.h"
#include "Networking/CratewiseError.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Support/FakeCratewiseService.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");
const QByteArray kSessionsPath = QByteArrayLiteral("/api/sessions");
// The expiry times written out in the tests are chosen around this moment, so the split does not
// depend on the real date.
const QDateTime kNow = QDateTime(QDate(2025, 6, 14), QTime(21, 30), Qt::UTC);

// Only the id and the expiry vary. The other texts follow from the id: "live" gives "Event live",
// "CW-live" and "token-live".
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

QByteArray listBody(const QList<QJsonObject> &sessions)
{
    QJsonArray array;
    for (const QJsonObject &session : sessions)
        array.append(session);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QStringList idsOf(const QList<SessionSummary> &sessions)
{
    QStringList ids;
    for (const SessionSummary &session : sessions)
        ids.append(session.id);
    return ids;
}

// A signed-in DJ on the fake service and a model whose clock stands at kNow.
class EventList : public ::testing::Test {
public:
    // The service has to be running before its base URL is used for the cookie. The cookie is
    // stored under that URL, so the model's requests count as signed in. A failed assertion here
    // keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("DJ Test"));
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.signIn(kEmail))},
                                                         service.baseUrl());
    }

    // Built at the first call, because the base URL is needed from a service that SetUp has
    // already started. Later calls return the same model, so state carries over from one refresh
    // to the next within a test.
    EventListModel &model()
    {
        if (!m_model)
            m_model = std::make_unique<EventListModel>(service.baseUrl(), [] { return kNow; });
        return *m_model;
    }

    FakeCratewiseService service;

private:
    // Declared after the service, so it is destroyed first and does not outlive the server it
    // talks to.
    std::unique_ptr<EventListModel> m_model;
};

// Building the model sends nothing. It counts as loading from the start, so a view can show
// progress before the first refresh is asked for.
TEST_F(EventList, StartsLoadingWithNoListAndNoError)
{
    EXPECT_TRUE(model().isLoading());
    EXPECT_TRUE(model().sessions().isEmpty());
    EXPECT_FALSE(model().errorMessage().has_value());
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(EventList, LoadsTheServiceListInItsOrder)
{
    const QString older = service.addEvent(kEmail, QStringLiteral("Older"));
    const QString newer = service.addEvent(kEmail, QStringLiteral("Newer"), QStringLiteral("single"));
    // The spies are attached before the refresh, so they see the changes it makes. Loading is true
    // already, so the single change counted below is the one to false.
    QSignalSpy sessionsChanged(&model(), &EventListModel::sessionsChanged);
    QSignalSpy loadingChanged(&model(), &EventListModel::isLoadingChanged);

    QCoro::waitFor(model().refresh());

    ASSERT_EQ(model().sessions().size(), 2);
    // The event added second comes first: the model keeps the order of the reply and does not sort
    // by itself.
    EXPECT_EQ(model().sessions().at(0).consoleToken, newer);
    EXPECT_EQ(model().sessions().at(0).qrMode, QrMode::single);
    EXPECT_EQ(model().sessions().at(1).consoleToken, older);
    EXPECT_FALSE(model().isLoading());
    EXPECT_FALSE(model().errorMessage().has_value());
    EXPECT_EQ(sessionsChanged.count(), 1);
    EXPECT_EQ(loadingChanged.count(), 1);
    ASSERT_EQ(service.requestsTo(kSessionsPath).size(), 1);
    EXPECT_EQ(service.requestsTo(kSessionsPath).at(0).method, "GET");

    // The same list again is no change.
    QCoro::waitFor(model().refresh());
    EXPECT_EQ(sessionsChanged.count(), 1);
    EXPECT_EQ(loadingChanged.count(), 1);
}

TEST_F(EventList, AnEmptyListEndsLoadingWithoutError)
{
    QCoro::waitFor(model().refresh());
    EXPECT_TRUE(model().sessions().isEmpty());
    EXPECT_FALSE(model().isLoading());
    EXPECT_FALSE(model().errorMessage().has_value());
}

// An event is live only if its expiry lies strictly after the clock. At 21:30:00 the one ending at
// 21:31 is live and the one ending at 21:30:00.000 is finished, as is one whose expiry is no date.
// "live2" ends at 09:00:00.5 with an offset of +02:00, which is 07:00:00.5 UTC on the next day, so
// it is live.
TEST_F(EventList, SplitsLiveFromFinishedByExpiryInListOrder)
{
    service.replyNext(kSessionsPath, 200,
                      listBody({sessionJSON(QStringLiteral("past"), QStringLiteral("2025-06-14T21:29:00Z")),
                                sessionJSON(QStringLiteral("live"), QStringLiteral("2025-06-14T21:31:00Z")),
                                sessionJSON(QStringLiteral("now"), QStringLiteral("2025-06-14T21:30:00.000Z")),
                                sessionJSON(QStringLiteral("garbled"), QStringLiteral("tomorrow")),
                                sessionJSON(QStringLiteral("live2"), QStringLiteral("2025-06-15T09:00:00.5+02:00"))}));
    QCoro::waitFor(model().refresh());

    EXPECT_EQ(idsOf(model().sessions()),
              QStringList({QStringLiteral("past"), QStringLiteral("live"), QStringLiteral("now"),
                           QStringLiteral("garbled"), QStringLiteral("live2")}));
    EXPECT_EQ(idsOf(model().liveSessions()), QStringList({QStringLiteral("live"), QStringLiteral("live2")}));
    EXPECT_EQ(idsOf(model().pastSessions()),
              QStringList({QStringLiteral("past"), QStringLiteral("now"), QStringLiteral("garbled")}));
    EXPECT_TRUE(model().hasLiveSession());
}

TEST_F(EventList, HasNoLiveSessionWhenEveryEventHasFinished)
{
    service.replyNext(kSessionsPath, 200,
                      listBody({sessionJSON(QStringLiteral("a"), QStringLiteral("2025-06-14T21:30:00Z")),
                                sessionJSON(QStringLiteral("b"), QStringLiteral(""))}));
    QCoro::waitFor(model().refresh());
    EXPECT_FALSE(model().hasLiveSession());
    EXPECT_TRUE(model().liveSessions().isEmpty());
    EXPECT_EQ(model().pastSessions().size(), 2);
}

TEST_F(EventList, SplitsAtOneReadingOfTheClock)
{
    // Each reading is a minute later: "edge" expires between two readings.
    qint64 readings = 0;
    // The first reading gives 21:30:00, when "edge" has 30 seconds left, and the second gives
    // 21:31:00, when it is over. If sections() read the clock once for each half, "edge" would
    // land in both lists. The result also needs refresh() to leave the clock unread.
    EventListModel stepping(service.baseUrl(), [&readings] { return kNow.addSecs(60 * readings++); });
    service.replyNext(kSessionsPath, 200,
                      listBody({sessionJSON(QStringLiteral("edge"), QStringLiteral("2025-06-14T21:30:30Z")),
                                sessionJSON(QStringLiteral("live"), QStringLiteral("2025-06-15T09:00:00Z"))}));
    QCoro::waitFor(stepping.refresh());

    const EventListModel::Sections sections = stepping.sections();
    EXPECT_EQ(idsOf(sections.live), QStringList({QStringLiteral("edge"), QStringLiteral("live")}));
    EXPECT_TRUE(sections.past.isEmpty());
}

TEST_F(EventList, AFailedFirstLoadShowsTheErrorAndARetryRecovers)
{
    service.addEvent(kEmail, QStringLiteral("Gala"));
    service.failNext(kSessionsPath, 500);

    QCoro::waitFor(model().refresh());
    EXPECT_FALSE(model().isLoading());
    EXPECT_TRUE(model().sessions().isEmpty());
    EXPECT_EQ(model().errorMessage(), CratewiseError::server(500).errorDescription());

    // The retry clears the message as it starts, before any answer.
    QCoro::Task<> retry = model().refresh();
    // The task runs up to its first suspension as soon as it is created, so the effect of starting
    // the retry shows before anything is awaited.
    EXPECT_FALSE(model().errorMessage().has_value());
    // The loading flag stays false in a retry: it covers the time up to the end of the first load,
    // whether that load succeeded or not.
    EXPECT_FALSE(model().isLoading());
    QCoro::waitFor(std::move(retry));

    ASSERT_EQ(model().sessions().size(), 1);
    EXPECT_EQ(model().sessions().at(0).eventName, QStringLiteral("Gala"));
    EXPECT_FALSE(model().errorMessage().has_value());
}

TEST_F(EventList, AFailedRefreshKeepsTheEarlierList)
{
    service.addEvent(kEmail, QStringLiteral("Gala"));
    QCoro::waitFor(model().refresh());
    const QList<SessionSummary> loaded = model().sessions();

    // A valid JSON reply with status 200 whose id is a number and whose other fields are absent.
    // The request itself succeeds, so the error expected below can come only from decoding.
    service.replyNext(kSessionsPath, 200, "[{\"id\":1}]");
    QCoro::waitFor(model().refresh());

    EXPECT_EQ(model().sessions(), loaded);
    EXPECT_EQ(model().errorMessage(), CratewiseError::decoding({}).errorDescription());
}

// Each case sends two refreshes and lets the older one answer last. Whatever the older one brings,
// list or failure, the state must remain that of the newer one. In the third case a good list is
// dropped and the newer error stays.
TEST_F(EventList, OnlyTheRefreshStartedLastIsApplied)
{
    struct Case {
        const char *name;
        bool olderFails;
        bool newerFails;
        QStringList expectedIds;
        bool expectError;
    };
    const Case cases[] = {
        {"older list answers last", false, false, {QStringLiteral("newer")}, false},
        {"older failure answers last", true, false, {QStringLiteral("newer")}, false},
        {"older list answers after a newer failure", false, true, {}, true},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so no list or error of an earlier case can satisfy the
        // checks. The local name hides the fixture's model().
        auto model = std::make_unique<EventListModel>(service.baseUrl(), [] { return kNow; });
        const QByteArray older =
            listBody({sessionJSON(QStringLiteral("older"), QStringLiteral("2025-06-14T23:00:00Z"))});
        const QByteArray newer =
            listBody({sessionJSON(QStringLiteral("newer"), QStringLiteral("2025-06-14T23:00:00Z"))});
        // The first request is held back so that the second overtakes it.
        service.clearRequests();
        service.delayNext(kSessionsPath, 400);
        if (c.olderFails)
            service.failNext(kSessionsPath, 503);
        else
            service.replyNext(kSessionsPath, 200, older);
        if (c.newerFails)
            service.failNext(kSessionsPath, 500);
        else
            service.replyNext(kSessionsPath, 200, newer);

        // Counts the refreshes that report their end. Two are started, and only the newer one may
        // report.
        QSignalSpy finished(model.get(), &EventListModel::refreshFinished);
        // The second is sent once the first has arrived: the scripts go by arrival.
        QCoro::Task<> first = model->refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestsTo(kSessionsPath).size() == 1; }, 10000));
        QCoro::Task<> second = model->refresh();
        // The newer refresh is awaited first. Loading has to end with it, though the older reply
        // is still held back, and awaiting the older one afterwards gives it the chance to do
        // damage.
        QCoro::waitFor(std::move(second));
        EXPECT_FALSE(model->isLoading());
        QCoro::waitFor(std::move(first));
        EXPECT_EQ(finished.count(), 1) << "the superseded refresh does not report finishing";
        // The older list does not count even when it is the only one that arrived: after a newer
        // failure the model still has no list.
        EXPECT_EQ(model->hasList(), !c.newerFails);

        EXPECT_EQ(service.requestsTo(kSessionsPath).size(), 2);
        EXPECT_EQ(idsOf(model->sessions()), c.expectedIds);
        EXPECT_EQ(model->errorMessage().has_value(), c.expectError);
        EXPECT_FALSE(model->isLoading());
    }
}

// The list of a refresh that answers while a newer one is still out is not
// taken: until the newer one answers there is no list to hand on.
TEST_F(EventList, ASupersededRefreshAnsweringFirstLeavesNoList)
{
    auto model = std::make_unique<EventListModel>(service.baseUrl(), [] { return kNow; });
    const QByteArray older = listBody({sessionJSON(QStringLiteral("older"), QStringLiteral("2025-06-14T23:00:00Z"))});
    const QByteArray newer = listBody({sessionJSON(QStringLiteral("newer"), QStringLiteral("2025-06-14T23:00:00Z"))});
    // The first answers once the second has been sent (the scripts go by arrival,
    // so the second is sent once the first has arrived), the second after it.
    service.delayNext(kSessionsPath, 200);
    // The first reply is due after about 200 ms and the second after about 600 ms. That leaves
    // some 400 ms in which the first has been answered and the second has not, the state checked
    // between the two waits.
    service.delayNext(kSessionsPath, 600);
    service.replyNext(kSessionsPath, 200, older);
    service.replyNext(kSessionsPath, 200, newer);
    QSignalSpy finished(model.get(), &EventListModel::refreshFinished);

    QCoro::Task<> first = model->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.requestsTo(kSessionsPath).isEmpty(); }, 10000));
    QCoro::Task<> second = model->refresh();
    QCoro::waitFor(std::move(first));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(model->hasList());
    EXPECT_TRUE(model->sessions().isEmpty());
    EXPECT_TRUE(model->isLoading()) << "an empty home is not shown for a list that never came";

    QCoro::waitFor(std::move(second));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(model->hasList());
    EXPECT_EQ(idsOf(model->sessions()), QStringList{QStringLiteral("newer")});
    EXPECT_FALSE(model->isLoading());
}

// The task belongs to the test and not to the model, so the coroutine goes on after the delete.
// When the reply comes it has to notice that its model is gone before it touches a member.
TEST_F(EventList, ARefreshEndingAfterTheModelIsGoneIsDropped)
{
    service.delayNext(kSessionsPath, 100);
    auto *gone = new EventListModel(service.baseUrl());
    QCoro::Task<> refresh = gone->refresh();
    delete gone;
    // Under the address sanitizer any write to the freed model fails the test.
    QCoro::waitFor(std::move(refresh));
    // The request did reach the service, so the reply really came for a deleted model.
    EXPECT_EQ(service.requestsTo(kSessionsPath).size(), 1);
}

} // namespace

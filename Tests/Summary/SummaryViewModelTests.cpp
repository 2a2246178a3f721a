#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include "Networking/CratewiseError.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Summary/SummaryViewModel.h"
#include "Support/FakeCratewiseService.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");

// A finished event whose service counts 12 tables, with joins at tables 1 and 3.
class Summary : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("DJ Test"));
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.signIn(kEmail))},
                                                         service.baseUrl());
        token = service.addEvent(kEmail, QStringLiteral("Spring Gala"));
        service.addJoin(token, QStringLiteral("1"));
        service.addJoin(token, QStringLiteral("3"));
        service.setTableCount(token, 12);
        path = "/api/dj/" + token.toLatin1() + "/summary";
        model = std::make_unique<SummaryViewModel>(service.baseUrl(), token);
    }

    QList<QByteArray> queries() const
    {
        QList<QByteArray> result;
        for (const auto &request : service.requestsTo(path))
            result.append(request.query);
        return result;
    }

    // The service's summary for `tables`, with its own table count replaced.
    QByteArray summaryBody(std::optional<qint64> tables, qint64 reportedCount) const
    {
        QJsonObject summary = service.summaryOf(token, tables);
        summary.insert(QStringLiteral("tableCount"), reportedCount);
        return QJsonDocument(summary).toJson(QJsonDocument::Compact);
    }

    // Steps the table count and waits for the fetch that follows.
    void step(qint64 count)
    {
        QSignalSpy payloadChanged(model.get(), &SummaryViewModel::payloadChanged);
        model->setTableCount(count);
        ASSERT_TRUE(payloadChanged.wait(10000));
    }

    FakeCratewiseService service;
    QString token;
    QByteArray path;
    std::unique_ptr<SummaryViewModel> model;
};

TEST_F(Summary, StartsLoadingWithNothingFetched)
{
    EXPECT_TRUE(model->isLoading());
    EXPECT_FALSE(model->payload().has_value());
    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_EQ(model->tableCount(), 0);
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(Summary, TheFirstFetchAdoptsTheServiceTableCountWithoutASecondRequest)
{
    QSignalSpy tableCountChanged(model.get(), &SummaryViewModel::tableCountChanged);
    QCoro::waitFor(model->fetch(false));

    ASSERT_TRUE(model->payload().has_value());
    EXPECT_EQ(model->payload()->eventName, QStringLiteral("Spring Gala"));
    EXPECT_EQ(model->payload()->silentTables.size(), 10);
    EXPECT_EQ(model->tableCount(), 12);
    EXPECT_EQ(tableCountChanged.count(), 1);
    EXPECT_FALSE(model->isLoading());
    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_EQ(queries(), QList<QByteArray>{""});
    // The summary opens with the console token alone and carries no client header.
    EXPECT_FALSE(service.requestsTo(path).at(0).hasHeader("x-cratewise-client"));
}

TEST_F(Summary, SteppingFetchesForTheChosenCountAndSendsTablesOnlyFromOne)
{
    QCoro::waitFor(model->fetch(false));

    struct Case {
        qint64 count;
        QByteArray query;
        qsizetype silentTables;
    };
    const Case cases[] = {
        {13, "tables=13", 11},
        {1, "tables=1", 0},
        {0, "", 10}, // the service chooses again; the model keeps 0
        {60, "tables=60", 58},
    };
    qsizetype expectedRequests = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        step(c.count);
        ++expectedRequests;
        ASSERT_EQ(queries().size(), expectedRequests);
        EXPECT_EQ(queries().last(), c.query);
        EXPECT_EQ(model->tableCount(), c.count);
        EXPECT_EQ(model->payload()->silentTables.size(), c.silentTables);
    }
}

TEST_F(Summary, TheReplyOfAStepDoesNotMoveTheChosenCount)
{
    QCoro::waitFor(model->fetch(false));
    service.replyNext(path, 200, summaryBody(13, 40));
    step(13);
    EXPECT_EQ(model->payload()->tableCount, 40);
    EXPECT_EQ(model->tableCount(), 13);
}

TEST_F(Summary, SettingTheSameCountSendsNothing)
{
    QCoro::waitFor(model->fetch(false));
    QSignalSpy tableCountChanged(model.get(), &SummaryViewModel::tableCountChanged);
    model->setTableCount(12);
    EXPECT_EQ(tableCountChanged.count(), 0);
    // A fetch of its own shows what reached the service meanwhile.
    QCoro::waitFor(model->fetch(true));
    EXPECT_EQ(queries(), QList<QByteArray>({"", "tables=12"}));
}

TEST_F(Summary, AFailedFirstFetchShowsTheErrorAndAStepRetries)
{
    service.failNext(path, 404);
    QCoro::waitFor(model->fetch(false));
    EXPECT_FALSE(model->isLoading());
    EXPECT_FALSE(model->payload().has_value());
    EXPECT_EQ(model->errorMessage(), CratewiseError::notFound().errorDescription());
    EXPECT_EQ(model->tableCount(), 0);

    QSignalSpy payloadChanged(model.get(), &SummaryViewModel::payloadChanged);
    model->setTableCount(5);
    // Cleared as the retry starts, before any answer.
    EXPECT_FALSE(model->errorMessage().has_value());
    ASSERT_TRUE(payloadChanged.wait(10000));
    EXPECT_EQ(queries().last(), "tables=5");
    EXPECT_EQ(model->payload()->tableCount, 5);
    EXPECT_FALSE(model->errorMessage().has_value());
}

TEST_F(Summary, AFailedReloadKeepsTheShownSummary)
{
    QCoro::waitFor(model->fetch(false));
    const SummaryPayload shown = *model->payload();

    service.failNext(path, 500);
    QSignalSpy errorChanged(model.get(), &SummaryViewModel::errorMessageChanged);
    model->setTableCount(20);
    ASSERT_TRUE(errorChanged.wait(10000));
    EXPECT_EQ(model->errorMessage(), CratewiseError::server(500).errorDescription());
    EXPECT_EQ(model->payload(), shown);
    EXPECT_EQ(model->tableCount(), 20);
    EXPECT_FALSE(model->isLoading());
}

TEST_F(Summary, OnlyTheFetchStartedLastIsApplied)
{
    struct Case {
        const char *name;
        bool olderFails;
    };
    const Case cases[] = {{"older summary answers last", false}, {"older failure answers last", true}};

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SummaryViewModel model(service.baseUrl(), token);
        service.delayNext(path, 400);
        if (c.olderFails)
            service.failNext(path, 500);
        else
            service.replyNext(path, 200, summaryBody(std::nullopt, 7));

        // The newer is sent once the older has arrived: the scripts go by arrival.
        const qsizetype sent = service.requestsTo(path).size();
        QCoro::Task<> older = model.fetch(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.requestsTo(path).size() > sent; }, 10000));
        QCoro::Task<> newer = model.fetch(false);
        QCoro::waitFor(std::move(newer));
        EXPECT_FALSE(model.isLoading());
        QCoro::waitFor(std::move(older));

        ASSERT_TRUE(model.payload().has_value());
        EXPECT_EQ(model.payload()->tableCount, 12);
        EXPECT_EQ(model.tableCount(), 12);
        EXPECT_FALSE(model.errorMessage().has_value());
    }
}

} // namespace

#include <gtest/gtest.h>

#include <memory>

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "Console/ConsoleQueueModel.h"
#include "Console/ConsoleView.h"
#include "Console/ConsoleViewModel.h"
#include "Console/QueueView.h"
#include "Platform/NotificationCenter.h"
#include "RecordingNotificationServer.h"
#include "Support/FakeCratewiseService.h"
#include "Support/OversizedRequests.h"
#include "Support/PrivateBus.h"

namespace {

constexpr int kWaitMs = 30'000;
const QString kEmail = QStringLiteral("dj@example.com");

// An open console of an event with one request, notifications recorded.
class OversizedState : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        ASSERT_TRUE(notifications.registerOn(bus.connect(QStringLiteral("server"))));
        QSettings().setValue(QString::fromLatin1(NotificationCenter::kAuthorizationKey), QStringLiteral("authorized"));
        ASSERT_TRUE(service.start());
        service.setConsoleNeedsSignIn(false);
        service.addAccount(kEmail);
        token = service.addEvent(kEmail, QStringLiteral("Gala"));
        service.addRequest(token, QStringLiteral("not-a-video-before"), QStringLiteral("Before"),
                           QStringLiteral("Guest"));
    }

    void TearDown() override
    {
        if (console)
            console->disappear();
    }

    QList<QueueCard> shownCards() const
    {
        QList<QueueCard> cards;
        const ConsoleQueueModel *model = console->queueView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            cards.append(model->card(row));
        return cards;
    }

    bool announced(const QString &title) const
    {
        for (const RecordingNotificationServer::Call &call : notifications.calls) {
            if (call.summary == QStringLiteral("New song request") && call.body.contains(title))
                return true;
        }
        return false;
    }

    PrivateBus bus;
    RecordingNotificationServer notifications;
    FakeCratewiseService service;
    QString token;
    std::unique_ptr<ConsoleView> console;
};

} // namespace

// One guest's fields, or a few guests', pass the size any other reply may
// have: the console still shows and announces every other request, cuts the
// long texts as it shows them, and drops only a request it can't keep whole.
TEST_P(OversizedState, TheConsoleShowsAndAnnouncesEveryOtherRequest)
{
    const OversizedRequests::Case c = OversizedRequests::cases().at(GetParam());
    console =
        std::make_unique<ConsoleView>(PairedSession{service.baseUrl(), token, QStringLiteral("Gala"), {}, {}}, [] {});
    console->resize(1100, 700);
    console->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->viewModel()->lastSuccessAt().has_value(); }, kWaitMs));

    // Sent first, it is told on its own however many arrive with it.
    service.addRequest(token, QStringLiteral("not-a-video-after"), QStringLiteral("After"), QStringLiteral("Guest"));
    const QList<OversizedRequests::Request> requests = c.requests();
    OversizedRequests::add(service, token, requests);
    QSignalSpy fetched(console->viewModel(), &ConsoleViewModel::fetchCompleted);
    [](ConsoleViewModel *model) -> QCoro::Task<> { co_await model->fetchOnce(); }(console->viewModel());
    ASSERT_TRUE(fetched.wait(kWaitMs));

    const auto shows = [&](const QString &key) {
        for (const QueueCard &card : shownCards()) {
            if (card.trackKey == key)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(QStringLiteral("not-a-video-after")); }, kWaitMs))
        << console->errorBannerText().toStdString();
    EXPECT_TRUE(shows(QStringLiteral("not-a-video-before")));
    EXPECT_EQ(OversizedRequests::mismatch(shownCards(), requests), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return announced(QStringLiteral("After")); }, kWaitMs));
    EXPECT_FALSE(console->showsErrorBanner()) << console->errorBannerText().toStdString();
    EXPECT_FALSE(console->viewModel()->isStale());
    EXPECT_TRUE(console->syncText().startsWith(QStringLiteral("Synced"))) << console->syncText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Guests, OversizedState, ::testing::Range(0, int(OversizedRequests::cases().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return OversizedRequests::nameOf(info.param);
                         });

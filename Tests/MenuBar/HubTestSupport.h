#pragma once

#include <memory>

#include <QNetworkCookie>
#include <QSettings>
#include <QTest>
#include <QThreadPool>

#include "Audio/AudioDownloadCoordinator.h"
#include "Console/LiveRequestsHub.h"
#include "Networking/AccountClient.h"
#include "Networking/NetworkSession.h"
#include "Platform/ApplicationActivity.h"
#include "Platform/CookieStore.h"
#include "Platform/NotificationCenter.h"
#include "RecordingNotificationServer.h"
#include "Support/Await.h"
#include "Support/FakeCratewiseService.h"
#include "Support/PrivateBus.h"
#include "Support/VirtualClock.h"

inline const QString kEmail = QStringLiteral("dj@example.com");
constexpr int kWaitMs = 10'000;

// A signed-in DJ on the fake service, notifications recorded on a private bus,
// and hubs on a virtual clock.
class HubTest : public ::testing::Test {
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
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.signIn(kEmail))},
                                                         service.baseUrl());
        account = AccountSession::make(service.baseUrl(), QStringLiteral("Nova"), kEmail, QStringLiteral("seed"));
        QObject::connect(NetworkSession::shared(), &NetworkSession::requestStarted, &context, [this] { ++inFlight; });
        QObject::connect(NetworkSession::shared(), &QNetworkAccessManager::finished, &context, [this] { --inFlight; });
    }

    // Fetches and downloads started by hubs and feeds that are gone by now still
    // finish, so no task is left waiting on a reply or a tool when the process ends.
    void TearDown() override
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return inFlight == 0 && AudioDownloadCoordinator::shared().runningDownloads() == 0; }, kWaitMs));
        // A reply may still be read on a pool thread.
        QTest::qWait(1);
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(1);
    }

    std::unique_ptr<LiveRequestsHub> makeHub(std::optional<AccountSession> stored = std::nullopt)
    {
        return std::make_unique<LiveRequestsHub>(LiveRequestsHub::Dependencies{
            clock, &activity, [stored]() -> QCoro::Task<std::optional<AccountSession>> { co_return stored; }});
    }

    QString addEvent(const QString &name, const QStringList &trackKeys = {},
                     QDateTime expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600))
    {
        const QString token = service.addEvent(kEmail, name, QStringLiteral("per_table"), expiresAt);
        for (const QString &key : trackKeys)
            service.addRequest(token, key, QStringLiteral("Song ") + key, QStringLiteral("Artist"));
        return token;
    }

    QList<SessionSummary> serviceList() { return await(AccountClient(service.baseUrl()).fetchSessions()).value(); }

    static QByteArray statePath(const QString &token) { return "/api/dj/" + token.toUtf8() + "/state"; }
    qsizetype listFetches() const { return service.requestsTo("/api/sessions").size(); }
    qsizetype stateFetches(const QString &token) const { return service.requestsTo(statePath(token)).size(); }

    // The loop's cycle has run to its pause; returns the pause's length.
    qint64 settle()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return clock->pendingPause().has_value(); }, kWaitMs));
        return clock->pendingPause().value_or(-1);
    }
    // Lets the pause in progress end and the next cycle run to its pause.
    qint64 nextCycle()
    {
        clock->advance(clock->pendingRemaining().value_or(0));
        return settle();
    }

    QObject context;
    int inFlight = 0;
    PrivateBus bus;
    RecordingNotificationServer notifications;
    FakeCratewiseService service;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ApplicationActivity activity;
    AccountSession account;
};

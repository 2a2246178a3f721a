#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>

#include <QCoroTask>

#include "Console/RequestNotificationService.h"
#include "Support/PrivateBus.h"
#include "RecordingNotificationServer.h"

namespace {

QueueCard card(const QString &title, const QString &artist, const QString &trackKey = QStringLiteral("abc"))
{
    QueueCard card;
    card.trackKey = trackKey;
    card.title = title;
    card.artist = artist;
    return card;
}

TEST(RequestNotificationTexts, NewRequestSingularBelowTwoAndCountedFromTwo)
{
    struct Case {
        qint64 count;
        QString body;
        QString identifier;
    };
    const Case cases[] = {
        {0, QStringLiteral("\u201CSong One\u201D \u2014 Band Two"), QStringLiteral("request.t1.abc.0")},
        {1, QStringLiteral("\u201CSong One\u201D \u2014 Band Two"), QStringLiteral("request.t1.abc.1")},
        {2, QStringLiteral("2 guests requested \u201CSong One\u201D \u2014 Band Two."), QStringLiteral("request.t1.abc.2")},
        {3, QStringLiteral("3 guests requested \u201CSong One\u201D \u2014 Band Two."), QStringLiteral("request.t1.abc.3")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        const NotificationCenter::Notification n = RequestNotificationService::newRequestNotification(
            card(QStringLiteral("Song One"), QStringLiteral("Band Two")), c.count, QStringLiteral("t1"));
        EXPECT_EQ(n.title, QStringLiteral("New song request"));
        EXPECT_EQ(n.body, c.body);
        EXPECT_EQ(n.identifier, c.identifier);
        EXPECT_TRUE(n.playsSound);
    }
}

TEST(RequestNotificationTexts, AudioReadyNamesTheDownloadsFolderWhenACopyIsThere)
{
    const QueueCard song = card(QStringLiteral("Song One"), QStringLiteral("Band Two"));
    const auto inDownloads = RequestNotificationService::audioReadyNotification(song, true, QStringLiteral("t1"));
    const auto cached = RequestNotificationService::audioReadyNotification(song, false, QStringLiteral("t1"));
    EXPECT_EQ(inDownloads.title, QStringLiteral("Audio ready"));
    EXPECT_EQ(inDownloads.body, QStringLiteral("\u201CSong One\u201D is in your Downloads folder."));
    EXPECT_EQ(cached.body, QStringLiteral("\u201CSong One\u201D is downloaded and ready to play."));
    EXPECT_EQ(inDownloads.identifier, QStringLiteral("ready.t1.abc"));
    EXPECT_EQ(cached.identifier, QStringLiteral("ready.t1.abc"));
}

TEST(RequestNotificationTexts, CardTextIsUsedAsItStands)
{
    const QueueCard odd = card(QStringLiteral(" %1 & %2 "), QString(), QStringLiteral("https://youtu.be/x?t=1"));
    EXPECT_EQ(RequestNotificationService::newRequestNotification(odd, 4, QStringLiteral("t.2")).body,
              QStringLiteral("4 guests requested \u201C %1 & %2 \u201D \u2014 ."));
    EXPECT_EQ(RequestNotificationService::newRequestNotification(odd, 4, QStringLiteral("t.2")).identifier,
              QStringLiteral("request.t.2.https://youtu.be/x?t=1.4"));
    EXPECT_EQ(RequestNotificationService::audioReadyNotification(odd, false, QStringLiteral("t")).body,
              QStringLiteral("\u201C %1 & %2 \u201D is downloaded and ready to play."));
}

// The shared service on the session bus, which here is a private one.
TEST(RequestNotificationService, TheSharedServiceAsksOnceThenPostsThroughTheSessionBus)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QSettings().remove(QString::fromLatin1(NotificationCenter::kAuthorizationKey));
    RecordingNotificationServer server;
    ASSERT_TRUE(server.registerOn(bus.connect(QStringLiteral("server"))));

    RequestNotificationService *service = RequestNotificationService::shared();
    ASSERT_EQ(service, RequestNotificationService::shared());

    // Not determined: posts are dropped until someone has asked.
    QSignalSpy answered(service->center(), &NotificationCenter::notificationAnswered);
    service->postNewRequest(card(QStringLiteral("Rock & Roll"), QStringLiteral("<Band>")), 1, QStringLiteral("t1"));
    QCoro::waitFor(service->askPermissionIfNotDetermined());
    EXPECT_EQ(service->center()->authorizationStatus(), NotificationCenter::AuthorizationStatus::authorized);
    EXPECT_EQ(server.serverInformationCalls, 1);
    QCoro::waitFor(service->askPermissionIfNotDetermined());
    EXPECT_EQ(server.serverInformationCalls, 1);
    EXPECT_TRUE(server.calls.isEmpty());
    EXPECT_TRUE(answered.isEmpty());

    service->postNewRequest(card(QStringLiteral("Rock & Roll"), QStringLiteral("<Band>")), 2, QStringLiteral("t1"));
    ASSERT_TRUE(answered.wait());
    ASSERT_EQ(server.calls.size(), 1);
    EXPECT_EQ(server.calls.at(0).summary, QStringLiteral("New song request"));
    EXPECT_EQ(server.calls.at(0).body,
              QStringLiteral("2 guests requested \u201CRock &amp; Roll\u201D \u2014 &lt;Band&gt;."));

    service->postAudioReady(card(QStringLiteral("Rock & Roll"), QStringLiteral("<Band>")), true, QStringLiteral("t1"));
    ASSERT_TRUE(answered.wait());
    ASSERT_EQ(server.calls.size(), 2);
    EXPECT_EQ(server.calls.at(1).summary, QStringLiteral("Audio ready"));
    EXPECT_EQ(server.calls.at(1).replacesId, 0u);
    delete service;
}

} // namespace

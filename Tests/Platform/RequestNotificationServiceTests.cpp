/*
 * Checks how queue cards become desktop notifications, from the wording to what a notification
 * server receives. The first tests call the static builders of RequestNotificationService and
 * compare title, body, identifier and sound without any bus. The later ones start a PrivateBus,
 * register a RecordingNotificationServer on it, send through a NotificationCenter or the shared
 * service, and read the recorded calls. Cleaning and markup escaping show in those recorded
 * bodies, while the builders give the card's text as it stands. The shared service must have its
 * authorization before it posts, or the post is dropped.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <QCoroTask>

#include "Console/RequestNotificationService.h"
#include "Support/Await.h"
#include "Support/PrivateBus.h"
#include "RecordingNotificationServer.h"

namespace {

// A guest's text as the notification shows it: in a first-strong isolate.
QString iso(const QString &text)
{
    // The closing U+2069 ends the isolate, so a title in right-to-left script cannot change the
    // order of the quotes, dash and artist after it.
    return QChar(0x2068) + text + QChar(0x2069);
}

// Leaves the requests field at its default, so a test that needs a count on the card sets it
// itself. The default key is the abc seen in identifiers such as request.t1.abc.2.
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
    // Counts 0 and 1 share the bare title and artist without a full stop; from 2 on the body is a
    // counted sentence. The count also ends the identifier, so going from 2 to 3 requests for one
    // song gives a new identifier.
    const Case cases[] = {
        {0, "\u201C" + iso("Song One") + "\u201D \u2014 " + iso("Band Two"), QStringLiteral("request.t1.abc.0")},
        {1, "\u201C" + iso("Song One") + "\u201D \u2014 " + iso("Band Two"), QStringLiteral("request.t1.abc.1")},
        {2, "2 guests requested \u201C" + iso("Song One") + "\u201D \u2014 " + iso("Band Two") + ".",
         QStringLiteral("request.t1.abc.2")},
        {3, "3 guests requested \u201C" + iso("Song One") + "\u201D \u2014 " + iso("Band Two") + ".",
         QStringLiteral("request.t1.abc.3")},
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
    EXPECT_EQ(inDownloads.body, "\u201C" + iso("Song One") + "\u201D is in your Downloads folder.");
    EXPECT_EQ(cached.body, "\u201C" + iso("Song One") + "\u201D is downloaded and ready to play.");
    // The identifier leaves out where the audio lies, so both wordings for one song in one event
    // share it.
    EXPECT_EQ(inDownloads.identifier, QStringLiteral("ready.t1.abc"));
    EXPECT_EQ(cached.identifier, QStringLiteral("ready.t1.abc"));
}

TEST(RequestNotificationTexts, CardTextIsUsedAsItStands)
{
    // The title holds place markers such as QString::arg() fills in. If the text were put in
    // before the other arguments, a later one would land inside the title. The spaces at both ends
    // have to survive too.
    const QueueCard odd = card(QStringLiteral(" %1 & %2 "), QString(), QStringLiteral("https://youtu.be/x?t=1"));
    EXPECT_EQ(RequestNotificationService::newRequestNotification(odd, 4, QStringLiteral("t.2")).body,
              "4 guests requested \u201C" + iso(" %1 & %2 ") + "\u201D \u2014 .");
    // The key and the event go into the identifier unescaped, dots and slashes included.
    EXPECT_EQ(RequestNotificationService::newRequestNotification(odd, 4, QStringLiteral("t.2")).identifier,
              QStringLiteral("request.t.2.https://youtu.be/x?t=1.4"));
    EXPECT_EQ(RequestNotificationService::audioReadyNotification(odd, false, QStringLiteral("t")).body,
              "\u201C" + iso(" %1 & %2 ") + "\u201D is downloaded and ready to play.");
}

// What a guest typed reaches the server without what could hide, cut or reorder
// the rest of the notification, and at a length a notification can show.
TEST(RequestNotificationTexts, GuestTextIsCleanedCutAndIsolatedOnItsWayToTheServer)
{
    const QString longTitle(100'000, QLatin1Char('x'));
    // The limit counts the ellipsis: a longer text keeps its first kept - 1 characters and then
    // gets U+2026.
    const qsizetype kept = RequestNotificationService::kMaxGuestTextLength;
    struct Case {
        const char *what;
        QString title;
        QString artist;
        QString body; // as the server receives it (it reads markup)
    };
    // Unwanted characters are removed, not replaced by a space, so the NUL and the line break
    // leave BeforeAfterEnd. Hebrew letters stay, since the isolate already contains their
    // direction, and the markup characters beside them arrive as entities.
    const Case cases[] = {
        {"a NUL and a line break", QStringLiteral("Before") + QChar(0) + QStringLiteral("After\nEnd"),
         QStringLiteral("Band"), "\u201C" + iso("BeforeAfterEnd") + "\u201D \u2014 " + iso("Band")},
        {"a right-to-left override cannot turn the artist around", QStringLiteral("\u202EdaB"), QStringLiteral("Band"),
         "\u201C" + iso("daB") + "\u201D \u2014 " + iso("Band")},
        {"right-to-left script stays, inside its isolate", QStringLiteral("\u05E9\u05D9\u05E8 & <i>"),
         QStringLiteral("Band"), "\u201C" + iso("\u05E9\u05D9\u05E8 &amp; &lt;i&gt;") + "\u201D \u2014 " + iso("Band")},
        {"a 100,000-character title", longTitle, QStringLiteral("Band"),
         "\u201C" + iso(longTitle.left(kept - 1) + QChar(0x2026)) + "\u201D \u2014 " + iso("Band")},
        {"a 100,000-character artist", QStringLiteral("Song"), longTitle,
         "\u201C" + iso("Song") + "\u201D \u2014 " + iso(longTitle.left(kept - 1) + QChar(0x2026))},
    };
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // The server has to be on the bus before the center asks for authorization, and that has to
    // succeed before anything is added.
    RecordingNotificationServer server;
    ASSERT_TRUE(server.registerOn(bus.connect(QStringLiteral("server"))));
    NotificationCenter center(bus.connect(QStringLiteral("app")));
    ASSERT_TRUE(await(center.requestAuthorization()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(await(center.add(
            RequestNotificationService::newRequestNotification(card(c.title, c.artist), 1, QStringLiteral("t1")))));
        // The add has been awaited, so the last recorded call belongs to this case. The reference
        // points into the server's list and is not kept past this round.
        const RecordingNotificationServer::Call &call = server.calls.last();
        EXPECT_EQ(call.body, c.body);
        // Two texts at the limit make 2 * kept characters; the third share leaves room for the
        // quotes, dash and isolates around them.
        EXPECT_LT(call.body.size(), 3 * kept) << "the body is bounded";
        EXPECT_FALSE(call.body.contains(QChar(0)));
        EXPECT_FALSE(call.body.contains(QChar(0x202E)));
    }
    // The audio wording goes through the same cut: the NUL and the tail lie far behind the limit,
    // so neither shows in the body.
    ASSERT_TRUE(await(center.add(RequestNotificationService::audioReadyNotification(
        card(longTitle + QChar(0) + QStringLiteral("tail"), {}), true, QStringLiteral("t1")))));
    EXPECT_EQ(server.calls.last().body,
              "\u201C" + iso(longTitle.left(kept - 1) + QChar(0x2026)) + "\u201D is in your Downloads folder.");
}

// A state with many new requests: a few told one by one, the rest in one, and
// one sound for all of them.
TEST(RequestNotificationTexts, ManyRequestsAtOnceAreToldInAFew)
{
    struct Case {
        qsizetype requests;
        QStringList titles;
    };
    // Up to four requests are told singly. From five on, three are told singly and the fourth
    // notification counts the rest: 5 - 3 = 2 and 300 - 3 = 297. A burst thus never shows more
    // than four.
    const Case cases[] = {
        {1, {"New song request"}},
        {4, {"New song request", "New song request", "New song request", "New song request"}},
        {5, {"New song request", "New song request", "New song request", "2 new requests"}},
        {300, {"New song request", "New song request", "New song request", "297 new requests"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.requests);
        QList<QueueCard> cards;
        for (qsizetype i = 0; i < c.requests; ++i) {
            cards.append(card(QStringLiteral("Song %1").arg(i), QStringLiteral("Band"), QString::number(i)));
            cards.last().requests = 1;
        }
        const QList<NotificationCenter::Notification> told =
            RequestNotificationService::newRequestsNotifications(cards, QStringLiteral("t1"));
        QStringList titles;
        QSet<QString> identifiers;
        for (const NotificationCenter::Notification &n : told) {
            titles.append(n.title);
            identifiers.insert(n.identifier);
            // Compares addresses, so it is true for the first element alone. This needs n to be a
            // reference into the list; a copy would never match.
            EXPECT_EQ(n.playsSound, &n == &told.first());
        }
        EXPECT_EQ(titles, c.titles);
        // The set drops duplicates, so equal sizes mean that the identifiers all differ.
        EXPECT_EQ(identifiers.size(), told.size()) << "none replaces another";
        EXPECT_EQ(told.first().body, "\u201C" + iso("Song 0") + "\u201D \u2014 " + iso("Band"));
    }
    // No cards give an empty list, not a summary that counts zero.
    EXPECT_TRUE(RequestNotificationService::newRequestsNotifications({}, QStringLiteral("t1")).isEmpty());
}

// Two polls in a row each bring a burst to one event: the second summary shows
// beside the first instead of replacing it, so every request stays counted.
TEST(RequestNotificationService, ALaterBurstsSummaryStandsBesideTheEarlierOne)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // Set before the service is fetched, so that the session bus it connects to is the private
    // one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // A stored answer stands in for asking; without it the service would drop both bursts.
    QSettings().setValue(QString::fromLatin1(NotificationCenter::kAuthorizationKey), QStringLiteral("authorized"));
    RecordingNotificationServer server;
    ASSERT_TRUE(server.registerOn(bus.connect(QStringLiteral("server"))));
    RequestNotificationService *service = RequestNotificationService::shared();

    // Keys run from first to first + size - 1. The two bursts use 0 to 9 and 10 to 15, so no song
    // comes twice.
    auto burst = [](int first, int size) {
        QList<QueueCard> cards;
        for (int i = first; i < first + size; ++i) {
            cards.append(card(QStringLiteral("Song %1").arg(i), QStringLiteral("Band"), QString::number(i)));
            cards.last().requests = 1;
        }
        return cards;
    };
    // Reads the server's calls afresh each time. Single requests are titled New song request,
    // which the suffix does not match.
    auto summaries = [&] {
        QList<RecordingNotificationServer::Call> found;
        for (const RecordingNotificationServer::Call &call : std::as_const(server.calls)) {
            if (call.summary.endsWith(QStringLiteral(" new requests")))
                found.append(call);
        }
        return found;
    };
    // The next poll comes once the server has answered for the first burst.
    QSignalSpy answered(service->center(), &NotificationCenter::notificationAnswered);
    service->postNewRequests(burst(0, 10), QStringLiteral("t1"));
    // Ten cards make three single notifications and a summary of 7, so four answers. The six cards
    // after them add three and a summary of 3, which brings the total to eight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 4; }, 10000));
    service->postNewRequests(burst(10, 6), QStringLiteral("t1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 8; }, 10000));

    const QList<RecordingNotificationServer::Call> told = summaries();
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told.at(0).summary, QStringLiteral("7 new requests"));
    EXPECT_EQ(told.at(1).summary, QStringLiteral("3 new requests"));
    // In the desktop notification protocol a replaced id of 0 asks for a new notification.
    EXPECT_EQ(told.at(1).replacesId, 0u) << "the later summary replaced the earlier one";
    EXPECT_NE(told.at(1).id, told.at(0).id);
    delete service;
}

// The shared service on the session bus, which here is a private one.
TEST(RequestNotificationService, TheSharedServiceAsksOnceThenPostsThroughTheSessionBus)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // Clears a stored answer, so the service starts out undetermined whatever ran before.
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
    // Asking makes one server information call. The second ask finds the status settled and makes
    // none.
    EXPECT_EQ(server.serverInformationCalls, 1);
    QCoro::waitFor(service->askPermissionIfNotDetermined());
    EXPECT_EQ(server.serverInformationCalls, 1);
    // The early post was dropped, not queued: being authorized later does not bring it back, and
    // it gave no answer signal either.
    EXPECT_TRUE(server.calls.isEmpty());
    EXPECT_TRUE(answered.isEmpty());

    service->postNewRequest(card(QStringLiteral("Rock & Roll"), QStringLiteral("<Band>")), 2, QStringLiteral("t1"));
    ASSERT_TRUE(answered.wait(10000));
    ASSERT_EQ(server.calls.size(), 1);
    EXPECT_EQ(server.calls.at(0).summary, QStringLiteral("New song request"));
    EXPECT_EQ(server.calls.at(0).body,
              "2 guests requested \u201C" + iso("Rock &amp; Roll") + "\u201D \u2014 " + iso("&lt;Band&gt;") + ".");

    service->postAudioReady(card(QStringLiteral("Rock & Roll"), QStringLiteral("<Band>")), true, QStringLiteral("t1"));
    ASSERT_TRUE(answered.wait(10000));
    ASSERT_EQ(server.calls.size(), 2);
    EXPECT_EQ(server.calls.at(1).summary, QStringLiteral("Audio ready"));
    // The audio notification has an identifier of its own, so the request for the same song stays
    // on show.
    EXPECT_EQ(server.calls.at(1).replacesId, 0u);
    // Deleted here, while the bus and the server it talks to still exist.
    delete service;
}

} // namespace

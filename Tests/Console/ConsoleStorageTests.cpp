#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include "Console/ConsoleRequestObserver.h"
#include "Console/ConsoleSettingsKey.h"
#include "Console/ConsoleSettingsWriter.h"
#include "Console/ConsoleViewModel.h"
#include "Console/RequestNotificationService.h"

namespace {

// A state of `cards` requests whose titles are `titleLength` characters long.
ConsolePayload stateOf(int cards, qsizetype titleLength)
{
    ConsolePayload payload;
    for (int i = 0; i < cards; ++i) {
        QueueCard card;
        card.trackKey = QStringLiteral("https://youtu.be/card%1").arg(i, 6, 10, QLatin1Char('0'));
        card.title = QString(titleLength, QLatin1Char('t'));
        card.artist = QStringLiteral("Guest %1").arg(i);
        card.requests = 1;
        payload.pending.append(card);
    }
    return payload;
}

QByteArray encoded(const ConsolePayload &payload)
{
    return QJsonDocument(payload.encode()).toJson(QJsonDocument::Compact);
}

// The settings file as it is on disk once every given write is done.
QByteArray settingsFile()
{
    ConsoleSettingsWriter::waitForWrites();
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList storedEventKeys()
{
    ConsoleSettingsWriter::waitForWrites();
    QStringList keys = QSettings().allKeys();
    keys.removeIf([](const QString &key) { return !ConsoleSettingsKey::isEventKey(key); });
    keys.sort();
    return keys;
}

// Every record an event has: its last state, its counts, its ready tracks and
// the tracks whose readiness it is owed.
void storeEvent(const QString &token, const ConsolePayload &payload = stateOf(2, 10))
{
    ConsoleSettingsWriter::write(ConsoleSettingsKey::make(ConsoleSettingsKey::kOwedPrefix, token),
                                 [] { return QVariant(QStringList{QStringLiteral("b")}); });
    ConsoleViewModel::cachePayload(payload, token);
    ConsoleSettingsWriter::write(ConsoleSettingsKey::make(ConsoleSettingsKey::kCountsPrefix, token),
                                 [] { return QVariant(QByteArray(R"({"a":1})")); });
    ConsoleSettingsWriter::write(ConsoleSettingsKey::make(ConsoleSettingsKey::kReadyPrefix, token),
                                 [] { return QVariant(QStringList{QStringLiteral("a")}); });
}

QStringList keysOf(const QStringList &tokens)
{
    QStringList keys;
    for (const QString &token : tokens)
        keys += ConsoleSettingsKey::eventKeys(token);
    keys.sort();
    return keys;
}

} // namespace

// A flood of requests cannot grow the settings file without bound: a state over
// the cap is not kept (nor is the older one it would replace), and one that got
// into the file anyway is not read.
TEST(ConsoleStorage, AStateOverTheCapIsNeitherKeptNorRead)
{
    ConsoleSettingsWriter::removeAllEvents();
    const QString token = QStringLiteral("flooded");
    const QString key = ConsoleSettingsKey::make(ConsoleViewModel::kCacheKeyPrefix, token);

    // A busy night is far below the cap and comes back whole.
    const ConsolePayload busy = stateOf(1000, 200);
    ASSERT_LT(encoded(busy).size(), ConsoleSettingsWriter::kMaxRecordBytes);
    ConsoleViewModel::cachePayload(busy, token);
    EXPECT_EQ(ConsoleViewModel::loadCachedPayload(token), busy);

    const ConsolePayload flood = stateOf(3000, 500);
    ASSERT_GT(encoded(flood).size(), ConsoleSettingsWriter::kMaxRecordBytes);
    ConsoleViewModel::cachePayload(flood, token);
    EXPECT_EQ(ConsoleViewModel::loadCachedPayload(token), std::nullopt);
    EXPECT_FALSE(QSettings().contains(key)) << "the older state does not stay as if it were the last";
    EXPECT_LT(settingsFile().size(), ConsoleSettingsWriter::kMaxRecordBytes);

    // Records over the cap written by someone else: refused and removed.
    struct Case {
        const char *what;
        QString prefix;
        QVariant stored;
    };
    const QString longKey(ConsoleSettingsWriter::kMaxRecordBytes, QLatin1Char('k'));
    const Case cases[] = {
        {"a state", ConsoleSettingsKey::kPayloadPrefix, encoded(flood)},
        {"request counts", ConsoleSettingsKey::kCountsPrefix,
         QJsonDocument(QJsonObject{{longKey, 1}}).toJson(QJsonDocument::Compact)},
        {"ready tracks", ConsoleSettingsKey::kReadyPrefix, QStringList{longKey, QStringLiteral("b")}},
        {"owed tracks", ConsoleSettingsKey::kOwedPrefix, QStringList{longKey}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString recordKey = ConsoleSettingsKey::make(c.prefix, token);
        QSettings().setValue(recordKey, c.stored);
        EXPECT_EQ(ConsoleSettingsWriter::read(recordKey), QVariant());
        ConsoleSettingsWriter::waitForWrites();
        EXPECT_FALSE(QSettings().contains(recordKey));
    }
    QSettings().setValue(key, encoded(flood));
    EXPECT_EQ(ConsoleViewModel::loadCachedPayload(token), std::nullopt);
    QSettings().setValue(ConsoleSettingsKey::make(ConsoleSettingsKey::kCountsPrefix, token),
                         QJsonDocument(QJsonObject{{longKey, 1}}).toJson(QJsonDocument::Compact));
    EXPECT_FALSE(ConsoleRequestObserver(token, RequestNotificationService::shared()).hasBaseline());
    EXPECT_EQ(storedEventKeys(), QStringList());
}

// What is kept of an event goes with it, in order with the writes given before
// and after, and leaves every other setting alone.
TEST(ConsoleStorage, AnEventsRecordsGoWithIt)
{
    ConsoleSettingsWriter::removeAllEvents();
    const QString other = QStringLiteral("Notifications/authorization");
    QSettings().setValue(other, QStringLiteral("authorized"));
    const QStringList tokens{QStringLiteral("gala"), QStringLiteral("brunch"), QStringLiteral("a/b"),
                             QStringLiteral("a%2Fb")};
    for (const QString &token : tokens)
        storeEvent(token);
    EXPECT_EQ(storedEventKeys(), keysOf(tokens));

    ConsoleSettingsWriter::removeEvent(QStringLiteral("a/b"));
    EXPECT_EQ(storedEventKeys(), keysOf({"gala", "brunch", "a%2Fb"})) << "a look-alike token stays";

    // A removal given after a write wins; a write given after a removal stays.
    const ConsolePayload later = stateOf(1, 5);
    storeEvent(QStringLiteral("gala"), stateOf(3, 5));
    ConsoleSettingsWriter::removeEvent(QStringLiteral("gala"));
    ConsoleViewModel::cachePayload(later, QStringLiteral("gala"));
    EXPECT_EQ(ConsoleViewModel::loadCachedPayload(QStringLiteral("gala")), later);
    ConsoleViewModel::cachePayload(stateOf(4, 5), QStringLiteral("gala"));
    ConsoleSettingsWriter::removeEventsExcept({QStringLiteral("brunch")});
    EXPECT_EQ(storedEventKeys(), keysOf({"brunch"}));
    EXPECT_FALSE(settingsFile().contains("gala"));

    ConsoleSettingsWriter::removeAllEvents();
    const QByteArray file = settingsFile();
    EXPECT_EQ(storedEventKeys(), QStringList());
    EXPECT_FALSE(file.contains("brunch"));
    EXPECT_FALSE(file.contains("lastGoodPayload"));
    EXPECT_EQ(QSettings().value(other), QStringLiteral("authorized"));
}

#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QNetworkCookie>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include "Auth/AccountStore.h"
#include "Support/Await.h"
#include "Support/ResultTesting.h"
#include "AccountSessionPrinter.h"
#include "BuildConfig.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Platform/SecretStore.h"
#include "Support/SharedAccountLock.h"

#include <QCoroTask>

namespace {

// The real Secret Service, with writes counted and, when asked, refused.
class ScriptedSecretStore final : public SecretStore {
public:
    int writes = 0;
    std::optional<QString> refuseWritesWith;

    QFuture<Written> write(const QString &service, const QString &key, const QByteArray &data) override
    {
        ++writes;
        if (refuseWritesWith)
            return QtFuture::makeReadyFuture(Written{false, *refuseWritesWith});
        return SecretStore::write(service, key, data);
    }
};

QUrl apiOrigin()
{
    return QUrl(QStringLiteral("https://") + QString::fromLatin1(BuildConfig::apiHost));
}

QUrl webOrigin()
{
    return QUrl(QStringLiteral("https://") + QString::fromLatin1(BuildConfig::webHost));
}

// The calls made to the Secret Service on the session bus, in the order the bus
// routed them, as a bus monitor prints them.
class SecretServiceCalls {
public:
    SecretServiceCalls()
    {
        m_monitor.start(QStringLiteral("dbus-monitor"),
                        {QStringLiteral("--session"), QStringLiteral("interface='org.freedesktop.Secret.Service'")});
        // Attached once it reports the name the bus gave it.
        m_attached = waitFor(QStringLiteral("NameAcquired"));
    }
    ~SecretServiceCalls()
    {
        m_monitor.kill();
        m_monitor.waitForFinished();
    }
    Q_DISABLE_COPY_MOVE(SecretServiceCalls)

    bool attached() const { return m_attached; }

    // Everything routed so far: a marked search of its own is routed after every
    // call made before it, so once the monitor prints it, they are all in.
    QString upToNow()
    {
        const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QDBusMessage search = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
        search << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("marker"), marker}});
        QDBusConnection::sessionBus().call(search);
        EXPECT_TRUE(waitFor(marker));
        return ownMessages();
    }

private:
    // The monitor sees every process on the bus, and other tests share it: keep
    // only the messages sent from this process's connections.
    QString ownMessages() const
    {
        static const QRegularExpression start(QStringLiteral("^(?:method call|method return|signal|error) "),
                                              QRegularExpression::MultilineOption);
        static const QRegularExpression senderPattern(QStringLiteral(" sender=(\\S+) "));
        QString own;
        QList<qsizetype> starts;
        for (QRegularExpressionMatchIterator it = start.globalMatch(m_output); it.hasNext();)
            starts.append(it.next().capturedStart());
        starts.append(m_output.size());
        for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
            const QString message = m_output.mid(starts[i], starts[i + 1] - starts[i]);
            const QRegularExpressionMatch sender = senderPattern.match(message.section(u'\n', 0, 0) + u' ');
            if (sender.hasMatch() && isOwnConnection(sender.captured(1)))
                own += message;
        }
        return own;
    }

    static bool isOwnConnection(const QString &name)
    {
        const QDBusMessage asked = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"))
            << name);
        return asked.type() == QDBusMessage::ReplyMessage && !asked.arguments().isEmpty()
               && asked.arguments().constFirst().toUInt() == uint(QCoreApplication::applicationPid());
    }

    bool waitFor(const QString &text)
    {
        QElapsedTimer waited;
        waited.start();
        while (!m_output.contains(text) && waited.elapsed() < 10000) {
            m_monitor.waitForReadyRead(100);
            m_output += QString::fromUtf8(m_monitor.readAllStandardOutput());
        }
        return m_output.contains(text);
    }

    QProcess m_monitor;
    QString m_output;
    bool m_attached = false;
};

// Every test uses an item of its own, so tests sharing one keyring can run in parallel.
class AccountStoreKeyring : public ::testing::Test {
protected:
    void TearDown() override { await(secrets.remove(store.service(), store.account())); }

    std::optional<QByteArray> rawItem()
    {
        const SecretStore::Lookup item = await(secrets.lookup(store.service(), store.account()));
        if (item.status != SecretStore::Status::found)
            return std::nullopt;
        return item.data;
    }
    bool writeRaw(const QByteArray &data) { return await(secrets.write(store.service(), store.account(), data)).ok; }

    ScriptedSecretStore secrets;
    AccountStore store{secrets, AccountStore::defaultService(),
                       QStringLiteral("logged-in-dj-") + QUuid::createUuid().toString(QUuid::WithoutBraces)};
};

AccountSession sampleSession(const QUrl &base = apiOrigin())
{
    return AccountSession::make(base, QStringLiteral("DJ Nova"), QStringLiteral("nova@example.com"),
                                QStringLiteral("nova@example.com|character|4|edition|dj"),
                                QStringLiteral("profile-0f8fad5b-d9cb-469f-a165-70867728950e.jpg"));
}

} // namespace

TEST(AccountStoreShared, AddressesTheApplicationAccountItem)
{
    EXPECT_EQ(AccountStore::shared().service(), QStringLiteral("app.cratewise.account"));
    EXPECT_EQ(AccountStore::shared().account(), QStringLiteral("logged-in-dj"));
    // What one caller saves through shared(), the next one reads back.
    const SharedAccountLock lock;
    ASSERT_TRUE(lock.isLocked());
    ASSERT_TRUE(await(AccountStore::shared().save(sampleSession())).ok());
    EXPECT_EQ(await(AccountStore::shared().load()), sampleSession());
    await(AccountStore::shared().clear(QUrl()));
}

TEST_F(AccountStoreKeyring, NothingStoredLoadsNothing)
{
    EXPECT_EQ(await(store.load()), std::nullopt);
}

TEST_F(AccountStoreKeyring, SavedSessionLoadsBackAndSaveReplacesIt)
{
    const AccountSession first = sampleSession();
    ASSERT_TRUE(await(store.save(first)).ok());
    EXPECT_EQ(await(store.load()), first);
    EXPECT_EQ(AccountSession::decode(rawItem().value_or(QByteArray())), first);

    const AccountSession second =
        AccountSession::make(apiOrigin(), QStringLiteral("Other"), QStringLiteral("other@example.com"),
                             QStringLiteral("other@example.com|character|1"));
    ASSERT_TRUE(await(store.save(second)).ok());
    EXPECT_EQ(await(store.load()), second);
}

// No stored account costs no key exchange: the keyring is searched, which needs
// no encrypted session. A stored one is still read through that session.
TEST_F(AccountStoreKeyring, NoStoredAccountIsFoundWithoutOpeningAnEncryptedSession)
{
    SecretServiceCalls calls;
    ASSERT_TRUE(calls.attached());
    EXPECT_EQ(await(store.load()), std::nullopt);
    const QString missing = calls.upToNow();
    EXPECT_TRUE(missing.contains(store.account())) << missing.toStdString();
    EXPECT_FALSE(missing.contains(QStringLiteral("member=OpenSession"))) << missing.toStdString();

    const AccountSession stored = sampleSession();
    ASSERT_TRUE(await(store.save(stored)).ok());
    EXPECT_EQ(await(store.load()), stored);
    EXPECT_TRUE(calls.upToNow().contains(QStringLiteral("member=OpenSession")));
}

// A read started ahead answers the next load, but never hides a save or removal
// made after it started.
TEST_F(AccountStoreKeyring, PrefetchedReadAnswersTheNextLoadUnlessTheItemChanged)
{
    const AccountSession first = sampleSession();
    ASSERT_TRUE(await(store.save(first)).ok());
    store.prefetch();
    EXPECT_EQ(await(store.load()), first);

    store.prefetch();
    const AccountSession second =
        AccountSession::make(apiOrigin(), QStringLiteral("Other"), QStringLiteral("other@example.com"),
                             QStringLiteral("other@example.com|character|1"));
    ASSERT_TRUE(await(store.save(second)).ok());
    EXPECT_EQ(await(store.load()), second);

    store.prefetch();
    await(secrets.remove(store.service(), store.account()));
    EXPECT_EQ(await(store.load()), std::nullopt);
}

TEST_F(AccountStoreKeyring, StoredKeyIsNormalisedOnLoad)
{
    ASSERT_TRUE(writeRaw(R"({"baseURL":")" + apiOrigin().toEncoded()
                         + R"(","displayName":"Nova","accountKey":"  Nova@Example.COM "})"));
    const std::optional<AccountSession> loaded = await(store.load());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->accountKey, QStringLiteral("nova@example.com"));
}

TEST_F(AccountStoreKeyring, OlderOriginsMigrateToTheAPIOriginAndAreRewritten)
{
    struct Case {
        QUrl stored;
        QUrl expected;
    };
    const Case cases[] = {
        {webOrigin(), apiOrigin()},
        {QUrl(QStringLiteral("https://www.") + QString::fromLatin1(BuildConfig::webHost) + "/app"), apiOrigin()},
        {QUrl("http://localhost:3000"), QUrl("http://localhost:8080")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // Stored without a key: the key came from the seed and keeps its case until
        // the migration runs it through the constructor again.
        ASSERT_TRUE(writeRaw(R"({"baseURL":")" + c.stored.toEncoded()
                             + R"(","displayName":"Nova","avatarSeed":"A|character|3"})"));
        const DecodeResult<AccountSession> before = AccountSession::decode(*rawItem());
        ASSERT_TRUE(before);
        ASSERT_EQ(before->accountKey, QStringLiteral("A|character|3"));

        const std::optional<AccountSession> loaded = await(store.load());
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->baseURL, c.expected);
        EXPECT_EQ(loaded->accountKey, QStringLiteral("a|character|3"));
        EXPECT_EQ(loaded->avatarSeed, QStringLiteral("a|character|3"));
        EXPECT_EQ(loaded->displayName, QStringLiteral("Nova"));
        EXPECT_EQ(valueOf(AccountSession::decode(rawItem().value_or(QByteArray()))), loaded);
    }
}

TEST_F(AccountStoreKeyring, CurrentOriginIsNotRewritten)
{
    ASSERT_TRUE(await(store.save(sampleSession())).ok());
    const int writesAfterSave = secrets.writes;
    EXPECT_EQ(await(store.load()), sampleSession());
    EXPECT_EQ(secrets.writes, writesAfterSave);
}

TEST_F(AccountStoreKeyring, UnreadableItemLoadsNothingAndStaysInPlace)
{
    const QByteArray stored[] = {
        "{not json",
        R"({"displayName":"Nova"})",
        QByteArray("\xff\x00\x01 binary", 10),
    };
    for (const QByteArray &data : stored) {
        SCOPED_TRACE(data.toStdString());
        ASSERT_TRUE(writeRaw(data));
        EXPECT_EQ(await(store.load()), std::nullopt);
        EXPECT_EQ(rawItem(), data);
    }
}

TEST_F(AccountStoreKeyring, RefusedWriteKeepsThePreviousItem)
{
    const AccountSession previous = sampleSession();
    ASSERT_TRUE(await(store.save(previous)).ok());

    struct Case {
        QString storeMessage;
        QString description;
    };
    const Case cases[] = {
        {"Disk full", "Couldn't save to the Keychain (Disk full)."},
        {"", "Couldn't save to the Keychain (unknown Keychain error)."},
    };
    for (const Case &c : cases) {
        secrets.refuseWritesWith = c.storeMessage;
        const Result<Done, AccountStoreError> saved =
            await(store.save(AccountSession::make(apiOrigin(), "Replacement", "new@example.com")));
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.error().kind, AccountStoreError::Kind::keychain);
        EXPECT_EQ(saved.error().errorDescription(), c.description);
        EXPECT_EQ(await(store.load()), previous);
    }
}

TEST_F(AccountStoreKeyring, RefusedMigrationStillReturnsTheMigratedSession)
{
    const QByteArray old =
        R"({"baseURL":")" + webOrigin().toEncoded() + R"(","displayName":"Nova","accountKey":"nova@example.com"})";
    ASSERT_TRUE(writeRaw(old));
    secrets.refuseWritesWith = QString();

    const std::optional<AccountSession> loaded = await(store.load());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->baseURL, apiOrigin());
    EXPECT_EQ(rawItem(), old);
}

class AccountStoreSignOut : public AccountStoreKeyring {
protected:
    void seed(const char *name, const QUrl &url)
    {
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie(name, "value-" + url.host().toUtf8())}, url);
    }

    QStringList cookieNames(const QUrl &url)
    {
        QStringList names;
        for (const QNetworkCookie &cookie : NetworkSession::cookieStore()->cookiesForUrl(url))
            names.append(QString::fromUtf8(cookie.name()));
        names.sort();
        return names;
    }

    const QUrl devAPI{QStringLiteral("http://localhost:8080")};
    const QUrl otherHost{QStringLiteral("https://other.example")};
};

TEST_F(AccountStoreSignOut, DeletesSessionCookieOfSignedOutAndStoredOriginsOnly)
{
    ASSERT_TRUE(await(store.save(sampleSession(devAPI))).ok());
    seed("qv_dj", apiOrigin());
    seed("keep", apiOrigin());
    seed("qv_dj", devAPI);
    seed("qv_dj", otherHost);

    await(store.clear(apiOrigin()));
    store.releaseSessionCookie(apiOrigin());

    EXPECT_EQ(cookieNames(apiOrigin()), QStringList{"keep"});
    EXPECT_EQ(cookieNames(devAPI), QStringList{});
    EXPECT_EQ(cookieNames(otherHost), QStringList{"qv_dj"});
    EXPECT_EQ(rawItem(), std::nullopt);
    EXPECT_EQ(await(store.load()), std::nullopt);
}

TEST_F(AccountStoreSignOut, MissingOrUnreadableItemStillDeletesTheSignedOutCookie)
{
    const std::optional<QByteArray> stored[] = {std::nullopt, QByteArray("{not json")};
    for (const std::optional<QByteArray> &data : stored) {
        SCOPED_TRACE(data.value_or("(none)").toStdString());
        if (data) {
            ASSERT_TRUE(writeRaw(*data));
        }
        seed("qv_dj", apiOrigin());
        seed("qv_dj", otherHost);

        await(store.clear(apiOrigin()));
        store.releaseSessionCookie(apiOrigin());

        EXPECT_EQ(cookieNames(apiOrigin()), QStringList{});
        EXPECT_EQ(cookieNames(otherHost), QStringList{"qv_dj"});
        EXPECT_EQ(rawItem(), std::nullopt);
    }
}

// The logout call still needs the session cookie; the stored cookies lose it at
// once, so a quit before that call ends leaves nothing to sign back in with.
TEST_F(AccountStoreSignOut, SignedOutCookieLeavesTheStoredCookiesAtOnceAndMemoryOnRelease)
{
    NetworkSession::setCookieItem(NetworkSession::cookieItemService(),
                                  QStringLiteral("cookies-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    NetworkSession::reset();
    QNetworkCookie session("qv_dj", "secret-session");
    session.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    NetworkSession::cookieStore()->setCookiesFromUrl({session}, apiOrigin());
    ASSERT_TRUE(await(NetworkSession::cookieStore()->flush()));
    ASSERT_TRUE(await(store.save(sampleSession())).ok());

    QCoro::Task<AccountStore::Cleared> clearing = store.clear(apiOrigin(), sampleSession().accountKey);
    EXPECT_EQ(cookieNames(apiOrigin()), QStringList{"qv_dj"}) << "kept for the logout call";
    // What a fresh launch would find, with the sign-out's own work not awaited.
    NetworkSession::reset();
    ASSERT_TRUE(await(NetworkSession::cookieStore()->flush())); // its stored cookies read
    EXPECT_TRUE(cookieNames(apiOrigin()).isEmpty()) << "the stored cookies kept it";
    await(std::move(clearing));
    SecretStore fresh;
    AccountStore freshStore(fresh, store.service(), store.account());
    EXPECT_EQ(await(freshStore.load()), std::nullopt);
    await(fresh.remove(NetworkSession::cookieItemService(), NetworkSession::cookieItemKey()));
}

// Once a sign-out has begun, an update answering late (a profile lookup, a
// migration) writes nothing, and a read under way returns nothing; only a new
// sign-in stores the account again.
TEST_F(AccountStoreSignOut, NoLateUpdateBringsASignedOutAccountBack)
{
    const AccountSession account = sampleSession();
    ASSERT_TRUE(await(store.save(account)).ok());
    QCoro::Task<std::optional<AccountSession>> reading = store.load();

    QCoro::Task<AccountStore::Cleared> clearing = store.clear(apiOrigin(), account.accountKey);
    const AccountSession renamed =
        AccountSession::make(account.baseURL, QStringLiteral("Late name"), account.accountKey, account.avatarSeed);
    const Result<Done, AccountStoreError> refused = await(store.update(renamed));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, AccountStoreError::Kind::signedOut);
    EXPECT_EQ(await(std::move(reading)), std::nullopt);
    await(std::move(clearing));
    store.releaseSessionCookie(apiOrigin());
    EXPECT_EQ(rawItem(), std::nullopt);
    ASSERT_TRUE(store.known().has_value());
    EXPECT_EQ(*store.known(), std::nullopt);

    ASSERT_TRUE(await(store.save(renamed)).ok()) << "a new sign-in";
    EXPECT_EQ(await(store.load()), renamed);
}

// The bus address points at a socket that does not exist. Each test case runs in a
// process of its own, so nothing has connected to the real bus before this.
TEST(AccountStoreWithoutSecretService, LoadsNothingAndSaveFails)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            "unix:path=" + QDir::tempPath().toUtf8() + "/no-such-bus-" + QUuid::createUuid().toByteArray(QUuid::Id128));
    SecretStore secrets;
    AccountStore store(secrets);

    EXPECT_EQ(await(store.load()), std::nullopt);
    const Result<Done, AccountStoreError> saved = await(store.save(sampleSession()));
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().errorDescription().startsWith("Couldn't save to the Keychain ("))
        << saved.error().errorDescription().toStdString();
    EXPECT_EQ(await(store.load()), std::nullopt);
    // No plaintext copy anywhere in this test's own folders.
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        QDirIterator files(qEnvironmentVariable(variable), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains("nova@example.com")) << file.fileName().toStdString();
        }
    }

    NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", "v")}, apiOrigin());
    await(store.clear(apiOrigin()));
    store.releaseSessionCookie(apiOrigin());
    EXPECT_TRUE(NetworkSession::cookieStore()->cookiesForUrl(apiOrigin()).isEmpty());
}

#include <gtest/gtest.h>

#include <csignal>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "AppBinary.h"
#include "Support/FakeStatusNotifierWatcher.h"
#include "Support/PrivateBus.h"

namespace {

// A Secret Service that takes every call and answers none (as one waiting on an
// unlock prompt nobody answers does), or answers only searches, finding a locked
// item whose unlock then never comes.
class StuckSecretService final : public QDBusVirtualObject {
public:
    StuckSecretService(QDBusConnection bus, bool answersSearches)
        : m_bus(std::move(bus))
        , m_answersSearches(answersSearches)
    {}

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (m_answersSearches && message.member() == QLatin1String("SearchItems")) {
            const QList<QDBusObjectPath> unlocked;
            const QList<QDBusObjectPath> locked{
                QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login/1"))};
            m_bus.send(message.createReply({QVariant::fromValue(unlocked), QVariant::fromValue(locked)}));
        }
        return true; // taken, never answered
    }

private:
    QDBusConnection m_bus;
    bool m_answersSearches;
};

} // namespace

// With a keyring that never answers, the first window (and with it the tray item)
// still comes, and quitting still ends the process. The app runs in a home and
// runtime folder of its own, so it shares no instance or settings with other tests.
TEST(SilentKeyring, TheAppStillOpensAWindowAndQuits)
{
    for (const bool answersSearches : {false, true}) {
        SCOPED_TRACE(answersSearches ? "answers searches only" : "answers nothing");
        PrivateBus bus;
        ASSERT_TRUE(bus.isRunning());
        QDBusConnection keyring = bus.connect(QStringLiteral("stuck-keyring"));
        StuckSecretService service(keyring, answersSearches);
        ASSERT_TRUE(keyring.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath));
        ASSERT_TRUE(keyring.registerService(QStringLiteral("org.freedesktop.secrets")));
        FakeStatusNotifierWatcher tray(bus.address());
        ASSERT_TRUE(tray.isRegistered());

        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QList<std::pair<const char *, QString>> ownEnvironment{
            {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
            {"HOME", home.path()},
            {"XDG_RUNTIME_DIR", home.path()},
            {"XDG_CONFIG_HOME", home.filePath(QStringLiteral("config"))},
            {"XDG_DATA_HOME", home.filePath(QStringLiteral("data"))},
            {"XDG_CACHE_HOME", home.filePath(QStringLiteral("cache"))},
        };
        QList<QByteArray> previous;
        for (const auto &[name, value] : ownEnvironment) {
            previous.append(qgetenv(name));
            qputenv(name, value.toUtf8());
        }
        QProcess app;
        AppBinary::start(app, {}, QStringLiteral("xcb"));
        for (qsizetype i = 0; i < ownEnvironment.size(); ++i)
            qputenv(ownEnvironment[i].first, previous[i]);
        ASSERT_TRUE(app.waitForStarted(10000));

        // The tray item comes once the first window has painted; the keyring's
        // calls alone used to hold that window for well over a minute.
        EXPECT_TRUE(tray.waitForItem(40000));

        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(10000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    }
}

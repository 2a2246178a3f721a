#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtEndian>

#include "Platform/SingleInstance.h"

namespace {

// forward() blocks its thread; the listener needs this one's event loop.
SingleInstance::ForwardResult forwardFromAnotherThread(const QString &message, const QString &path)
{
    QFutureWatcher<SingleInstance::ForwardResult> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcher<SingleInstance::ForwardResult>::finished);
    watcher.setFuture(QtConcurrent::run([message, path] { return SingleInstance::forward(message, path); }));
    if (!watcher.isFinished())
        finished.wait(15000);
    return watcher.result();
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("instance")); }
};

} // namespace

TEST_F(SingleInstanceTest, NobodyListeningMeansThisIsTheFirstInstance)
{
    EXPECT_EQ(SingleInstance::forward(QStringLiteral("cratewise://verify"), path()),
              SingleInstance::ForwardResult::noInstance);
    EXPECT_EQ(SingleInstance::forward(QString(), QString()), SingleInstance::ForwardResult::noInstance);
}

TEST_F(SingleInstanceTest, AMessageReachesTheListenerBeforeTheSenderIsAnswered)
{
    SingleInstance listener(path());
    ASSERT_EQ(listener.listen(), SingleInstance::ListenResult::listening);
    QStringList received;
    QObject::connect(&listener, &SingleInstance::messageReceived,
                     [&received](const QString &m) { received.append(m); });

    const QString link = QStringLiteral("cratewise://verify?email=a%40b.c&code=ABC123");
    EXPECT_EQ(forwardFromAnotherThread(link, path()), SingleInstance::ForwardResult::delivered);
    EXPECT_EQ(forwardFromAnotherThread(QString(), path()), SingleInstance::ForwardResult::delivered);
    EXPECT_EQ(received, (QStringList{link, QString()}));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u) << "only the user may connect";
}

TEST_F(SingleInstanceTest, ASecondListenerFindsTheFirst)
{
    SingleInstance first(path());
    ASSERT_EQ(first.listen(), SingleInstance::ListenResult::listening);
    SingleInstance second(path());
    EXPECT_EQ(second.listen(), SingleInstance::ListenResult::otherInstance);

    QStringList received;
    QObject::connect(&first, &SingleInstance::messageReceived, [&received](const QString &m) { received.append(m); });
    EXPECT_EQ(forwardFromAnotherThread(QStringLiteral("still mine"), path()), SingleInstance::ForwardResult::delivered);
    EXPECT_EQ(received, QStringList{"still mine"});
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashIsTakenOver)
{
    // Bound and closed without a listener, as a crashed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path());
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path()));

    SingleInstance listener(path());
    EXPECT_EQ(listener.listen(), SingleInstance::ListenResult::listening);
    EXPECT_EQ(forwardFromAnotherThread(QString(), path()), SingleInstance::ForwardResult::delivered);
}

TEST_F(SingleInstanceTest, AStartingInstanceWaitsForTheLockAndALeftoverLockFileIsNoObstacle)
{
    // Another process deciding at the same moment holds the lock for a while.
    const int held =
        ::open(QFile::encodeName(path() + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ::close(held);
    });
    SingleInstance first(path());
    EXPECT_EQ(first.listen(), SingleInstance::ListenResult::listening);
    release.join();

    // The lock file stays behind, as a crash would leave it; the next start is not held up.
    ASSERT_TRUE(QFile::exists(path() + QStringLiteral(".lock")));
    SingleInstance second(path());
    EXPECT_EQ(second.listen(), SingleInstance::ListenResult::otherInstance);
}

TEST_F(SingleInstanceTest, AnOversizedMessageIsDroppedUnread)
{
    SingleInstance listener(path());
    ASSERT_EQ(listener.listen(), SingleInstance::ListenResult::listening);
    QSignalSpy received(&listener, &SingleInstance::messageReceived);

    QLocalSocket client;
    client.connectToServer(path());
    ASSERT_TRUE(client.waitForConnected(5000));
    QByteArray header(4, '\0');
    qToBigEndian<quint32>(quint32(SingleInstance::kMaxMessageBytes + 1), header.data());
    client.write(header + QByteArray(64, 'x'));
    client.flush();
    QSignalSpy disconnected(&client, &QLocalSocket::disconnected);
    ASSERT_TRUE(disconnected.wait(10000));
    EXPECT_EQ(received.count(), 0);
    EXPECT_EQ(client.bytesAvailable(), 0) << "no answer for a message that was not taken";

    EXPECT_EQ(SingleInstance::forward(QString(SingleInstance::kMaxMessageBytes + 1, u'x'), path()),
              SingleInstance::ForwardResult::failed)
        << "the sender refuses to send it in the first place";
}

TEST(SingleInstancePath, OnePerUserAndSettingsFolderInAPrivateFolder)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    qputenv("XDG_CONFIG_HOME", "/tmp/one");
    const QString one = SingleInstance::defaultServerPath();
    qputenv("XDG_CONFIG_HOME", "/tmp/two");
    const QString two = SingleInstance::defaultServerPath();
    EXPECT_TRUE(one.startsWith(runtime.path() + u'/'));
    EXPECT_NE(one, two);

    // A runtime folder others can enter is not used; a folder of our own is made instead.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                          | QFile::ReadOther | QFile::ExeOther));
    const QString fallback = SingleInstance::defaultServerPath();
    EXPECT_FALSE(fallback.startsWith(runtime.path()));
    const QFileInfo folder(QFileInfo(fallback).path());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
}

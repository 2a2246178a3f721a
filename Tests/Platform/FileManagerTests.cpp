/*
 * Drives FileManager over a private bus, first with no file-manager service on it and then with a
 * recording one, while a shell script takes the place of xdg-open. Each test calls
 * showInFolderTask and compares its result and signals with what the recorder and the script saw.
 * The script and the tests exchange data through files in a temporary directory: the exit status
 * goes in, the opened folders come out. PATH belongs to the whole process, so a FakeOpener has to
 * live as long as the calls that may launch the script.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFile>
#include <QList>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include "Platform/FileManager.h"
#include "Support/Await.h"
#include "Support/PrivateBus.h"

namespace {

// A file manager on the bus that records what it was asked to show.
class RecordingFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per ShowItems call, holding that call's whole URI list, so the size counts calls
    // and not files.
    QList<QStringList> shownItems;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shownItems.append(uris);
    }
    // Exported along with ShowItems, these answer a caller but record nothing, so a call to either
    // would leave shownItems empty.
    void ShowFolders(const QStringList &, const QString &) {}
    void ShowItemProperties(const QStringList &, const QString &) {}
};

// An xdg-open first on PATH (and alone there) that records the folders it is
// given and ends with the status set for it.
class FakeOpener {
public:
    FakeOpener()
        : m_path(qgetenv("PATH"))
    {
        // The script keeps to printf, read, echo and [, which common shells build in, because PATH
        // will hold only this directory and an external tool would not be found.
        const QString script = m_dir.filePath(QStringLiteral("xdg-open"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The argument is logged before the status is read, so a failing run is recorded too: with
        // status 4 the folder is appended, a message goes to stderr and the script exits with 4.
        file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \""
                   + QFile::encodeName(m_dir.filePath(QStringLiteral("opened"))) + "\"\nread status < \""
                   + QFile::encodeName(m_dir.filePath(QStringLiteral("status")))
                   + "\"\n[ \"$status\" = 0 ] || echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                     "exit \"$status\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script reads this file on every run, so it has to exist before the first one.
        setStatus(0);
        qputenv("PATH", QFile::encodeName(m_dir.path()));
    }
    ~FakeOpener() { qputenv("PATH", m_path); }

    void setStatus(int status)
    {
        // Opening for writing truncates, so a new status replaces the old one; the newline
        // completes the line that the script's read expects.
        QFile file(m_dir.filePath(QStringLiteral("status")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(status) + '\n');
    }
    // No xdg-open on PATH at all.
    void remove() { QFile::remove(m_dir.filePath(QStringLiteral("xdg-open"))); }

    QStringList opened() const
    {
        // No file yet means the script has not run. Every entry ends in a newline, so the empty
        // piece after the last one is skipped: "/a\n" gives just "/a".
        QFile file(m_dir.filePath(QStringLiteral("opened")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

} // namespace

TEST(FileManager, ShowsTheFileThroughTheFileManagerElseOpensItsFolder)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeOpener opener;
    // A name that needs percent-encoding in its URI.
    const QString file = QStringLiteral("/home/dj/Downloads/Night & Day #1 ü.mp3");

    // Nothing owns the file manager's name on this bus yet, which forces the fallback to the
    // opener.
    FileManager withoutService(bus.connect(QStringLiteral("app-alone")));
    QSignalSpy opened(&withoutService, &FileManager::folderOpened);
    QSignalSpy failed(&withoutService, &FileManager::showFailed);
    EXPECT_FALSE(await(withoutService.showInFolderTask(file)));
    EXPECT_EQ(opener.opened(), QStringList{QStringLiteral("/home/dj/Downloads")})
        << "with no file manager the folder is opened";
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toUrl(), QUrl::fromLocalFile(QStringLiteral("/home/dj/Downloads")));
    EXPECT_TRUE(failed.isEmpty());

    RecordingFileManager service;
    // The object is registered before the name, so a caller that finds the name also finds the
    // object behind it.
    QDBusConnection server = bus.connect(QStringLiteral("file-manager"));
    ASSERT_TRUE(server.registerObject(QString::fromLatin1(FileManager::kObjectPath), &service,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QString::fromLatin1(FileManager::kServiceName)));
    FileManager manager(bus.connect(QStringLiteral("app")));
    EXPECT_TRUE(await(manager.showInFolderTask(file)));
    ASSERT_EQ(service.shownItems.size(), 1);
    // The space becomes %20, # becomes %23 and ü its two UTF-8 bytes %C3%BC, while & stays as it
    // is.
    EXPECT_EQ(service.shownItems[0],
              QStringList{QStringLiteral("file:///home/dj/Downloads/Night%20&%20Day%20%231%20%C3%BC.mp3")});
    EXPECT_EQ(opener.opened().size(), 1) << "nothing more was opened";
    // Taken down in the reverse order, so the name is not left on the bus without its object.
    server.unregisterService(QString::fromLatin1(FileManager::kServiceName));
    server.unregisterObject(QString::fromLatin1(FileManager::kObjectPath));
}

// With no file manager on the bus and an opener that fails or is missing, the
// failure is reported with the file's path, and nothing claims it was opened.
TEST(FileManager, SaysSoWhenTheFolderCannotBeOpenedEither)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeOpener opener;
    const QString file = QStringLiteral("/home/dj/Downloads/Night Drive.mp3");
    struct Case {
        const char *name;
        int status; // -1: no xdg-open on PATH
    };
    // The order matters: remove() deletes the script for good, so the case without an opener has
    // to come last.
    const Case cases[] = {{"the opener fails", 4}, {"the opener is missing", -1}};
    for (const Case &c : cases) {
        if (c.status < 0)
            opener.remove();
        else
            opener.setStatus(c.status);
        FileManager manager(bus.connect(QString::fromUtf8(c.name)));
        QSignalSpy opened(&manager, &FileManager::folderOpened);
        QSignalSpy failed(&manager, &FileManager::showFailed);
        EXPECT_FALSE(await(manager.showInFolderTask(file))) << c.name;
        ASSERT_EQ(failed.size(), 1) << c.name;
        EXPECT_EQ(failed.first().first().toString(), file) << c.name;
        EXPECT_TRUE(opened.isEmpty()) << c.name;
    }
    // Only the first case reaches the script, which logs the folder before it fails; the second
    // adds no line.
    EXPECT_EQ(opener.opened(), QStringList{QStringLiteral("/home/dj/Downloads")}) << "the opener ran once";
}

#include "FileManagerTests.moc"

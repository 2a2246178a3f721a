#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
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
    QList<QStringList> shownItems;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shownItems.append(uris);
    }
    void ShowFolders(const QStringList &, const QString &) {}
    void ShowItemProperties(const QStringList &, const QString &) {}
};

// Takes the URLs QDesktopServices would hand to the desktop, so no real
// application opens.
class OpenedURLs final : public QObject {
    Q_OBJECT

public:
    OpenedURLs() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedURLs() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

TEST(FileManager, ShowsTheFileThroughTheFileManagerElseOpensItsFolder)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    OpenedURLs opened;
    // A name that needs percent-encoding in its URI.
    const QString file = QStringLiteral("/home/dj/Downloads/Night & Day #1 ü.mp3");

    FileManager withoutService(bus.connect(QStringLiteral("app-alone")));
    EXPECT_FALSE(await(withoutService.showInFolderTask(file)));
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/dj/Downloads"))})
        << "with no file manager the folder is opened";

    RecordingFileManager service;
    QDBusConnection server = bus.connect(QStringLiteral("file-manager"));
    ASSERT_TRUE(server.registerObject(QString::fromLatin1(FileManager::kObjectPath), &service,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QString::fromLatin1(FileManager::kServiceName)));
    FileManager manager(bus.connect(QStringLiteral("app")));
    EXPECT_TRUE(await(manager.showInFolderTask(file)));
    ASSERT_EQ(service.shownItems.size(), 1);
    EXPECT_EQ(service.shownItems[0],
              QStringList{QStringLiteral("file:///home/dj/Downloads/Night%20&%20Day%20%231%20%C3%BC.mp3")});
    EXPECT_EQ(opened.urls.size(), 1) << "nothing more was opened";
    server.unregisterService(QString::fromLatin1(FileManager::kServiceName));
    server.unregisterObject(QString::fromLatin1(FileManager::kObjectPath));
}

#include "FileManagerTests.moc"

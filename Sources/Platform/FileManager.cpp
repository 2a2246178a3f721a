#include "Platform/FileManager.h"

#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>

#include <QCoroDBusPendingReply>

#include "FileManager1Proxy.h"

FileManager::FileManager(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_proxy(new FileManager1Proxy(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
                                    connection, this))
{
}

FileManager::~FileManager() = default;

FileManager &FileManager::shared()
{
    static FileManager *manager = new FileManager();
    return *manager;
}

void FileManager::showInFolder(const QString &filePath)
{
    if (filePath.isEmpty())
        return;
    showInFolderTask(filePath);
}

QCoro::Task<bool> FileManager::showInFolderTask(QString filePath)
{
    if (filePath.isEmpty())
        co_return false;
    const QFileInfo info(filePath);
    const QUrl fileUrl = QUrl::fromLocalFile(info.absoluteFilePath());
    const QUrl folderUrl = QUrl::fromLocalFile(info.absolutePath());

    QPointer<FileManager> self(this);
    // With no file manager on the bus the daemon answers ServiceUnknown at once.
    // Built outside the co_await: g++ 12 rejects a braced list inside one.
    const QStringList items{QString::fromUtf8(fileUrl.toEncoded())};
    const QDBusPendingReply<> reply = co_await m_proxy->ShowItems(items, QString());
    if (!self)
        co_return false;
    if (!reply.isError())
        co_return true;
    QDesktopServices::openUrl(folderUrl);
    Q_EMIT folderOpened(folderUrl);
    co_return false;
}

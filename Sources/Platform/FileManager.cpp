#include "Platform/FileManager.h"

#include <QCoreApplication>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>

#include <QCoroDBusPendingReply>

#include "FileManager1Proxy.h"

namespace {

// ShowItems takes URIs: the file's absolute path, percent-encoded.
QStringList itemURIs(const QString &filePath)
{
    const QUrl file = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath());
    return QStringList(QString::fromUtf8(file.toEncoded()));
}

QUrl folderOf(const QString &filePath) { return QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()); }

} // namespace

FileManager::FileManager(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_proxy(new FileManager1Proxy(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
                                    connection, this))
{
}

FileManager::~FileManager() = default;

FileManager &FileManager::shared()
{
    static QPointer<FileManager> manager;
    if (!manager)
        manager = new FileManager(QDBusConnection::sessionBus(), QCoreApplication::instance());
    return *manager;
}

void FileManager::showInFolder(const QString &filePath)
{
    if (filePath.isEmpty())
        return;
    showInFolderTask(filePath);
}

// The coroutine body keeps to plain calls: g++ 12 miscompiles braced lists in it.
QCoro::Task<bool> FileManager::showInFolderTask(QString filePath)
{
    if (filePath.isEmpty())
        co_return false;
    const QUrl folder = folderOf(filePath);
    QPointer<FileManager> self(this);
    // With no file manager on the bus the daemon answers ServiceUnknown at once.
    QDBusPendingReply<> reply = m_proxy->ShowItems(itemURIs(filePath), QString());
    co_await reply;
    if (!self)
        co_return false;
    if (!reply.isError())
        co_return true;
    QDesktopServices::openUrl(folder);
    Q_EMIT folderOpened(folder);
    co_return false;
}

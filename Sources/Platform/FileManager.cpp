#include "Platform/FileManager.h"

#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <QCoroDBusPendingReply>

#include "Foundation/SharedOutcome.h"
#include "FileManager1Proxy.h"

namespace {

// xdg-open hands the folder over and ends at once, except where it runs the file
// manager itself in the foreground: one still running after this has opened it.
constexpr std::chrono::seconds kOpenerVerdict{10};

// ShowItems takes URIs: the file's absolute path, percent-encoded.
QStringList itemURIs(const QString &filePath)
{
    const QUrl file = QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath());
    return QStringList(QString::fromUtf8(file.toEncoded()));
}

} // namespace

FileManager::FileManager(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , m_proxy(
          new FileManager1Proxy(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath), connection, this))
{}

FileManager::~FileManager()
{
    // Silenced first: no verdict is given from in here.
    for (QProcess *opener : findChildren<QProcess *>(Qt::FindDirectChildrenOnly)) {
        opener->disconnect();
        if (opener->state() == QProcess::NotRunning)
            continue;
        opener->kill();
        opener->waitForFinished();
    }
}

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
    const QString folder = QFileInfo(filePath).absolutePath();
    QPointer<FileManager> self(this);
    // With no file manager on the bus the daemon answers ServiceUnknown at once.
    QDBusPendingReply<> reply = m_proxy->ShowItems(itemURIs(filePath), QString());
    co_await reply;
    if (!self)
        co_return false;
    if (!reply.isError())
        co_return true;
    const bool opened = co_await openFolder(folder);
    if (!self)
        co_return false;
    if (opened)
        Q_EMIT folderOpened(QUrl::fromLocalFile(folder));
    else
        Q_EMIT showFailed(filePath);
    co_return false;
}

// Runs xdg-open itself rather than through QDesktopServices, whose answer only
// says whether the opener started, not whether it opened anything.
QCoro::Task<bool> FileManager::openFolder(QString folder)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty())
        co_return false;
    auto *opener = new QProcess(this);
    opener->setProgram(program);
    opener->setArguments(QStringList(folder)); // absolute: never taken for an option
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto verdict = std::make_shared<SharedOutcome<bool>>();
    connect(opener, &QProcess::finished, opener, [opener, verdict](int exitCode, QProcess::ExitStatus status) {
        if (!verdict->isSet())
            verdict->set(status == QProcess::NormalExit && exitCode == 0);
        opener->deleteLater();
    });
    connect(opener, &QProcess::errorOccurred, opener, [opener, verdict](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (!verdict->isSet())
            verdict->set(false);
        opener->deleteLater();
    });
    // Still running by then: it shows the folder itself.
    QTimer::singleShot(kOpenerVerdict, opener, [verdict] {
        if (!verdict->isSet())
            verdict->set(true);
    });
    opener->start();
    co_return co_await verdict->wait();
}

#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

class FileManager1Proxy;

// Shows a file selected in its folder through the desktop's file manager
// (org.freedesktop.FileManager1.ShowItems). When no file manager owns that name,
// or the call fails, the folder itself is opened by xdg-open (found on PATH);
// when that fails too, showFailed() says so, so the app can tell the DJ.
//
// Owner: whoever creates it; the app keeps one (FileManager::shared()).
// Thread: the GUI thread. A call on the bus cannot be taken back; its answer
// arriving after the manager is gone is ignored. The manager owns the openers
// it starts: one still running when it is destroyed is killed (a file manager
// it started in the foreground lives on), and a showInFolderTask() waiting for
// it never finishes.
class FileManager final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileManager)

public:
    static constexpr char kServiceName[] = "org.freedesktop.FileManager1";
    static constexpr char kObjectPath[] = "/org/freedesktop/FileManager1";

    explicit FileManager(const QDBusConnection &connection = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~FileManager() override;

    // The application's file manager, on the session bus.
    static FileManager &shared();

    // Shows `filePath` selected in its folder. Does nothing for an empty path.
    void showInFolder(const QString &filePath);

    // The same, finishing once the file manager answered or the folder's opener
    // gave its verdict. Returns true when the file manager took the call, false
    // when the folder was opened instead or could not be shown at all.
    QCoro::Task<bool> showInFolderTask(QString filePath);

Q_SIGNALS:
    // The fallback opened this folder (no file manager on the bus took the call).
    void folderOpened(const QUrl &folder);
    // Neither a file manager nor the folder's opener could show `filePath`.
    void showFailed(const QString &filePath);

private:
    QCoro::Task<bool> openFolder(QString folder);

    FileManager1Proxy *m_proxy;
};

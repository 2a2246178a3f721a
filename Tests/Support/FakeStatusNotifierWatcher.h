#pragma once

#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>

class QDBusMessage;

// A desktop's tray host on a bus: org.kde.StatusNotifierWatcher with a host
// registered, recording each item that registers, and talking to those items over
// the bus as a host does (their ToolTip and Title, Activate, the context menu).
//
// The watcher's object lives on a thread of its own: Qt asks the watcher with
// blocking calls, which an object on the asking thread could never answer, so an
// item in this very process works too. The item calls below wait on the calling
// thread's event loop, so they work for an item in this process or in another.
// Thread: create, use and destroy on one thread.
class FakeStatusNotifierWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeStatusNotifierWatcher)

public:
    struct ToolTip {
        QString title;
        QString text;
    };
    struct MenuEntry {
        int id = 0;
        QString label;
        bool visible = true;
        bool enabled = true;
        bool separator = false;
    };

    // What the watcher says of itself when introspected: everything, or its
    // methods and signals only (some answer property calls they do not describe).
    enum class Description { full, withoutProperties };

    static constexpr char kService[] = "org.kde.StatusNotifierWatcher";
    static constexpr char kPath[] = "/StatusNotifierWatcher";

    // Registers the watcher on the bus at `busAddress`; `withHost`: a host (the
    // desktop's panel) has registered with it already.
    explicit FakeStatusNotifierWatcher(const QString &busAddress, bool withHost = true,
                                       Description description = Description::full);
    ~FakeStatusNotifierWatcher() override;

    bool isRegistered() const { return m_registered; }
    // The desktop's panel comes up and registers as the host, and the watcher says so.
    void registerHost();

    // The items registered so far, as "service/path".
    QStringList items() const { return m_items; }
    // Waits until an item has registered; true when one has.
    bool waitForItem(int timeoutMs = 10000);

    // Of the first registered item; none when the call failed.
    std::optional<ToolTip> toolTip();
    std::optional<QString> title();
    // A left click at (x, y), as hosts report it.
    bool activate(int x = 0, int y = 0);
    // The item's context menu, top level, in order.
    std::optional<QList<MenuEntry>> menu();
    // Clicks the visible menu entry labelled `label`.
    bool clickMenuEntry(const QString &label);

Q_SIGNALS:
    void itemRegistered(const QString &item);

private:
    std::optional<QVariant> itemProperty(const QString &name);
    std::optional<QDBusMessage> call(const QDBusMessage &message);
    QString itemService() const;
    QString itemPath() const;

    QString m_address;
    QString m_watcherConnection;
    QString m_hostConnection;
    QThread m_thread;
    QObject *m_watcher = nullptr;
    bool m_registered = false;
    QStringList m_items;
};

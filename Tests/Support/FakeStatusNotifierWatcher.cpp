#include "Support/FakeStatusNotifierWatcher.h"

#include <atomic>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char kDefaultItemPath[] = "/StatusNotifierItem";
constexpr int kCallTimeoutMs = 10000;

std::atomic<int> s_instances{0};

// The watcher's D-Bus face; lives on the fake's thread.
class WatcherObject final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    QStringList registeredItems() const { return m_items; }
    bool isHostRegistered() const { return m_hostRegistered; }
    void registerHost()
    {
        m_hostRegistered = true;
        Q_EMIT StatusNotifierHostRegistered();
    }

    std::atomic<bool> m_hostRegistered{true};
    int protocolVersion() const { return 0; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // Either a bus name (the item at the usual path) or a path on the caller's name.
        const QString item = service.startsWith(QLatin1Char('/')) ? message.service() + service
                                                                  : service + QLatin1String(kDefaultItemPath);
        m_items.append(item);
        Q_EMIT StatusNotifierItemRegistered(item);
        Q_EMIT recorded(item);
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();
    void recorded(const QString &item);

private:
    QStringList m_items;
};

// The same watcher, describing its methods and signals but not its properties
// when introspected; it still answers for them when asked.
class UndescribedWatcherObject final : public QDBusVirtualObject {
public:
    explicit UndescribedWatcherObject(WatcherObject *watcher)
        : QDBusVirtualObject(watcher)
        , m_watcher(watcher)
    {}

    QString introspect(const QString &) const override
    {
        return QStringLiteral(R"(  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
)");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QList<QVariant> arguments = message.arguments();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")
            && message.member() == QLatin1String("Get") && arguments.size() == 2) {
            const QVariant value = m_watcher->property(arguments.at(1).toString().toLatin1().constData());
            return connection.send(value.isValid() ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                                                   : message.createErrorReply(QDBusError::UnknownProperty, QString()));
        }
        if (message.member() == QLatin1String("RegisterStatusNotifierItem") && arguments.size() == 1) {
            m_watcher->RegisterStatusNotifierItem(arguments.first().toString(), message);
            return connection.send(message.createReply());
        }
        if (message.member() == QLatin1String("RegisterStatusNotifierHost"))
            return connection.send(message.createReply());
        // Introspection is answered from introspect() above.
        return false;
    }

private:
    WatcherObject *m_watcher;
};

void readMenuLayout(const QDBusArgument &argument, QList<FakeStatusNotifierWatcher::MenuEntry> &out, int depth)
{
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    QList<QDBusVariant> children;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    if (depth == 1) {
        FakeStatusNotifierWatcher::MenuEntry entry;
        entry.id = id;
        entry.label = properties.value(QStringLiteral("label")).toString();
        entry.visible = properties.value(QStringLiteral("visible"), true).toBool();
        entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
        entry.separator = properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
        out.append(entry);
    }
    if (depth == 0) {
        for (const QDBusVariant &child : std::as_const(children))
            readMenuLayout(child.variant().value<QDBusArgument>(), out, depth + 1);
    }
}

} // namespace

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const QString &busAddress, bool withHost, Description description)
    : m_address(busAddress)
{
    const int instance = ++s_instances;
    m_watcherConnection = QStringLiteral("fake-sni-watcher-%1").arg(instance);
    m_hostConnection = QStringLiteral("fake-sni-host-%1").arg(instance);

    auto *watcher = new WatcherObject;
    watcher->m_hostRegistered = withHost;
    m_watcher = watcher;
    connect(watcher, &WatcherObject::recorded, this, [this](const QString &item) {
        m_items.append(item);
        Q_EMIT itemRegistered(item);
    });
    watcher->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, watcher, &QObject::deleteLater);
    m_thread.start();

    // Registered from its own thread, where QtDBus relays its signals.
    QMetaObject::invokeMethod(
        watcher,
        [this, watcher, description] {
            QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_watcherConnection);
            const QString path = QString::fromLatin1(kPath);
            const bool exported =
                description == Description::full
                    ? bus.registerObject(path, watcher,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                             | QDBusConnection::ExportAllProperties)
                    : bus.registerVirtualObject(path, new UndescribedWatcherObject(watcher));
            m_registered = bus.isConnected() && exported && bus.registerService(QString::fromLatin1(kService));
        },
        Qt::BlockingQueuedConnection);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    QMetaObject::invokeMethod(
        m_watcher,
        [this] {
            QDBusConnection bus(m_watcherConnection);
            bus.unregisterService(QString::fromLatin1(kService));
            bus.unregisterObject(QString::fromLatin1(kPath));
        },
        Qt::BlockingQueuedConnection);
    QDBusConnection::disconnectFromBus(m_watcherConnection);
    QDBusConnection::disconnectFromBus(m_hostConnection);
    m_thread.quit();
    m_thread.wait();
}

void FakeStatusNotifierWatcher::registerHost()
{
    QMetaObject::invokeMethod(
        m_watcher, [watcher = static_cast<WatcherObject *>(m_watcher)] { watcher->registerHost(); },
        Qt::BlockingQueuedConnection);
}

bool FakeStatusNotifierWatcher::waitForItem(int timeoutMs)
{
    if (!m_items.isEmpty())
        return true;
    QEventLoop loop;
    connect(this, &FakeStatusNotifierWatcher::itemRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return !m_items.isEmpty();
}

QString FakeStatusNotifierWatcher::itemService() const
{
    const QString item = m_items.value(0);
    return item.left(item.indexOf(QLatin1Char('/')));
}

QString FakeStatusNotifierWatcher::itemPath() const
{
    const QString item = m_items.value(0);
    return item.mid(item.indexOf(QLatin1Char('/')));
}

std::optional<QDBusMessage> FakeStatusNotifierWatcher::call(const QDBusMessage &message)
{
    if (m_items.isEmpty())
        return std::nullopt;
    QDBusConnection host = QDBusConnection::connectToBus(m_address, m_hostConnection);
    // Answered by an item that may be on this thread: wait in an event loop.
    QDBusPendingCallWatcher pending(host.asyncCall(message, kCallTimeoutMs));
    if (!pending.isFinished()) {
        QEventLoop loop;
        connect(&pending, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kCallTimeoutMs + 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!pending.isFinished() || pending.isError())
        return std::nullopt;
    return pending.reply();
}

std::optional<QVariant> FakeStatusNotifierWatcher::itemProperty(const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        itemService(), itemPath(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kItemInterface) << name;
    const std::optional<QDBusMessage> reply = call(get);
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    return reply->arguments().constFirst().value<QDBusVariant>().variant();
}

std::optional<FakeStatusNotifierWatcher::ToolTip> FakeStatusNotifierWatcher::toolTip()
{
    const std::optional<QVariant> value = itemProperty(QStringLiteral("ToolTip"));
    if (!value || value->metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    // (icon name, icon pixmaps a(iiay), title, text)
    const QDBusArgument argument = value->value<QDBusArgument>();
    ToolTip toolTip;
    QString iconName;
    argument.beginStructure();
    argument >> iconName;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
    }
    argument.endArray();
    argument >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return toolTip;
}

std::optional<QString> FakeStatusNotifierWatcher::title()
{
    const std::optional<QVariant> value = itemProperty(QStringLiteral("Title"));
    if (!value)
        return std::nullopt;
    return value->toString();
}

bool FakeStatusNotifierWatcher::activate(int x, int y)
{
    QDBusMessage activate = QDBusMessage::createMethodCall(
        itemService(), itemPath(), QString::fromLatin1(kItemInterface), QStringLiteral("Activate"));
    activate << x << y;
    return call(activate).has_value();
}

std::optional<QList<FakeStatusNotifierWatcher::MenuEntry>> FakeStatusNotifierWatcher::menu()
{
    const std::optional<QVariant> path = itemProperty(QStringLiteral("Menu"));
    if (!path || path->metaType() != QMetaType::fromType<QDBusObjectPath>())
        return std::nullopt;
    QDBusMessage layout =
        QDBusMessage::createMethodCall(itemService(), path->value<QDBusObjectPath>().path(),
                                       QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    layout << 0 << -1 << QStringList();
    const std::optional<QDBusMessage> reply = call(layout);
    if (!reply || reply->arguments().size() < 2)
        return std::nullopt;
    QList<MenuEntry> entries;
    readMenuLayout(reply->arguments().at(1).value<QDBusArgument>(), entries, 0);
    return entries;
}

bool FakeStatusNotifierWatcher::clickMenuEntry(const QString &label)
{
    const std::optional<QList<MenuEntry>> entries = menu();
    const std::optional<QVariant> path = itemProperty(QStringLiteral("Menu"));
    if (!entries || !path)
        return false;
    for (const MenuEntry &entry : *entries) {
        if (entry.visible && entry.label == label) {
            QDBusMessage event =
                QDBusMessage::createMethodCall(itemService(), path->value<QDBusObjectPath>().path(),
                                               QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"));
            event << entry.id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QVariant(0))) << uint(0);
            return call(event).has_value();
        }
    }
    return false;
}

#include "FakeStatusNotifierWatcher.moc"

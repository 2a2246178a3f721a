#include "Artwork/ArtworkLoader.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QCoroFuture>
#include <QHostInfo>
#include <QPointer>
#include <QtConcurrent>

#include "Artwork/ArtworkExchange.h"
#include "Foundation/SignalWait.h"
#include "Foundation/WorkerPools.h"
#include "Networking/PublicAddress.h"

// One host name being resolved; finished with an empty answer when the loader goes.
class HostLookup final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void deliver(const QHostInfo &info) { Q_EMIT answered(info); }
Q_SIGNALS:
    void answered(const QHostInfo &info);
};

namespace {

// What one fetch may take in all, lookups and redirects included.
constexpr int kFetchDeadlineMs = 20'000;
constexpr int kMaxRedirects = 5;
// Addresses of one host tried when the ones before could not be reached.
constexpr qsizetype kMaxAddresses = 3;
// Decoded images kept for reuse, in kilobytes.
constexpr int kCacheKilobytes = 32 * 1024;
// A failed URL is not asked for again for this long; at most this many are remembered.
constexpr auto kFailureMemory = std::chrono::minutes(2);
constexpr qsizetype kMaxFailures = 2048;

quint16 s_loopbackTestPort = 0;

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::chrono::milliseconds remaining(const QDeadlineTimer &deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()));
}

} // namespace

ArtworkLoader *ArtworkLoader::shared()
{
    static QPointer<ArtworkLoader> loader;
    if (!loader)
        loader = new ArtworkLoader(QCoreApplication::instance());
    return loader;
}

ArtworkLoader::ArtworkLoader(QObject *parent)
    : QObject(parent)
    , m_images(kCacheKilobytes)
{}

ArtworkLoader::~ArtworkLoader()
{
    // Ends every suspended fetch now; each finds the loader closing and stops.
    m_closing = true;
    for (ArtworkExchange *exchange : QSet<ArtworkExchange *>(m_exchanges))
        exchange->abort();
    for (HostLookup *lookup : QSet<HostLookup *>(m_lookups))
        lookup->deliver(QHostInfo());
}

void ArtworkLoader::allowLoopbackPortForTests(quint16 port)
{
    s_loopbackTestPort = port;
}

ArtworkLoader::TestHooks &ArtworkLoader::testHooks()
{
    static TestHooks hooks;
    return hooks;
}

void ArtworkLoader::setHooksForTests(TestHooks hooks)
{
    testHooks() = std::move(hooks);
}

QImage ArtworkLoader::image(const QString &key) const
{
    const QImage *cached = m_images.object(key);
    return cached ? *cached : QImage();
}

bool ArtworkLoader::hasFailed(const QString &key) const
{
    const auto failure = m_failures.constFind(key);
    return failure != m_failures.cend() && !failure->hasExpired();
}

void ArtworkLoader::acquire(const QUrl &url)
{
    const QString key = keyOf(url);
    Entry &entry = m_entries[key];
    ++entry.waiters;
    if (entry.queued || entry.running)
        return;
    entry.url = url;
    entry.host = url.host();
    entry.queued = true;
    m_line.push_back(key);
    pump();
}

void ArtworkLoader::release(const QString &key)
{
    const auto entry = m_entries.find(key);
    if (entry == m_entries.end() || entry->waiters == 0)
        return;
    // A fetch under way still ends and fills the cache; one in line is dropped by pump().
    if (--entry->waiters == 0 && !entry->queued && !entry->running)
        m_entries.erase(entry);
}

void ArtworkLoader::pump()
{
    // A fetch refused at once settles inside run(), which pumps again: the
    // outer loop carries on instead.
    if (std::exchange(m_pumping, true))
        return;
    // In line order, passing over the URLs of hosts that have their share
    // running. By index: a fetch that settles at once may add to the line.
    for (std::size_t at = 0; m_running < kMaxFetches && at < m_line.size();) {
        const QString key = m_line[at];
        const auto entry = m_entries.find(key);
        if (entry != m_entries.end() && entry->waiters > 0
            && m_runningPerHost.value(entry->host) >= kMaxFetchesPerHost) {
            ++at;
            continue;
        }
        m_line.erase(m_line.begin() + qsizetype(at));
        if (entry == m_entries.end())
            continue;
        entry->queued = false;
        if (entry->waiters == 0) {
            m_entries.erase(entry);
            continue;
        }
        entry->running = true;
        ++m_running;
        ++m_runningPerHost[entry->host];
        run(key, entry->url);
    }
    m_pumping = false;
}

void ArtworkLoader::settle(const QString &key, const QImage &image)
{
    const QString host = m_entries.take(key).host;
    --m_running;
    if (--m_runningPerHost[host] <= 0)
        m_runningPerHost.remove(host);
    if (image.isNull()) {
        for (auto failure = m_failures.begin(); m_failures.size() >= kMaxFailures && failure != m_failures.end();)
            failure = failure->hasExpired() ? m_failures.erase(failure) : std::next(failure);
        if (m_failures.size() >= kMaxFailures)
            m_failures.clear();
        m_failures.insert(key, QDeadlineTimer(kFailureMemory));
    } else {
        m_failures.remove(key);
        m_images.insert(key, new QImage(image), int(ArtworkImage::heldBytes(image) / 1024) + 1);
    }
    Q_EMIT finished(key, image);
    pump();
}

bool ArtworkLoader::mayConnect(const QHostAddress &address, int port) const
{
    if (PublicAddress::isPublic(address))
        return true;
    return s_loopbackTestPort != 0 && port == s_loopbackTestPort && address.isLoopback();
}

QCoro::Task<> ArtworkLoader::run(QString key, QUrl url)
{
    QPointer<ArtworkLoader> self(this);
    QImage image;
    // However the fetch ends, its slot is freed while the loader stays: one
    // that throws (a decode out of memory) has failed like any other.
    try {
        image = co_await fetch(std::move(url));
    } catch (...) {
        image = QImage();
    }
    if (self && !m_closing)
        settle(key, image);
}

QCoro::Task<QImage> ArtworkLoader::fetch(QUrl url)
{
    QPointer<ArtworkLoader> self(this);
    const int deadlineMs = testHooks().fetchDeadlineMs > 0 ? testHooks().fetchDeadlineMs : kFetchDeadlineMs;
    const QDeadlineTimer deadline(deadlineMs);
    for (int hop = 0; hop <= kMaxRedirects && isWebUrl(url) && !deadline.hasExpired(); ++hop) {
        const QList<QHostAddress> addresses =
            co_await resolve(url.host(), url.port(ArtworkExchange::defaultPort(url)), deadline);
        if (!self || m_closing)
            co_return QImage();
        // The next address only when one could not be reached at all, as a
        // host with an address family this network lacks.
        Hop reply;
        for (const QHostAddress &address : addresses) {
            reply = co_await get(url, address, deadline);
            if (!self || m_closing)
                co_return QImage();
            if (!reply.unreachable)
                break;
        }
        if (isRedirect(reply.status) && !reply.location.isEmpty()) {
            url = url.resolved(QUrl::fromEncoded(reply.location, QUrl::StrictMode));
            continue;
        }
        if (!reply.ok)
            co_return QImage();
        if (testHooks().decode)
            co_return co_await QtConcurrent::run(WorkerPools::artwork(), testHooks().decode, std::move(reply.body));
        co_return co_await QtConcurrent::run(WorkerPools::artwork(), ArtworkImage::decode, std::move(reply.body));
    }
    co_return QImage();
}

QCoro::Task<QList<QHostAddress>> ArtworkLoader::resolve(QString host, int port, QDeadlineTimer deadline)
{
    QPointer<ArtworkLoader> self(this);
    QList<QHostAddress> addresses;
    if (QHostAddress literal; literal.setAddress(host)) {
        addresses.append(literal);
    } else {
        auto *lookup = new HostLookup(this);
        m_lookups.insert(lookup);
        if (!testHooks().lookup) {
            QHostInfo::lookupHost(host, lookup, &HostLookup::deliver);
        } else if (const std::optional<QHostInfo> answer = testHooks().lookup(host)) {
            QMetaObject::invokeMethod(
                lookup, [lookup, info = *answer] { lookup->deliver(info); }, Qt::QueuedConnection);
        }
        // Whichever of the answer and the deadline comes second finds nothing to resume.
        const std::optional<QHostInfo> info =
            co_await SignalWait::until(lookup, &HostLookup::answered, remaining(deadline));
        if (!self)
            co_return {};
        m_lookups.remove(lookup);
        lookup->deleteLater();
        if (m_closing || !info || info->error() != QHostInfo::NoError)
            co_return {};
        addresses = info->addresses();
    }
    // Only the addresses we may reach; the connection is pinned to one of them.
    addresses.removeIf([this, port](const QHostAddress &address) { return !mayConnect(address, port); });
    addresses.resize(std::min<qsizetype>(addresses.size(), kMaxAddresses));
    co_return addresses;
}

QCoro::Task<ArtworkLoader::Hop> ArtworkLoader::get(QUrl url, QHostAddress address, QDeadlineTimer deadline)
{
    QPointer<ArtworkLoader> self(this);
    auto *exchange = new ArtworkExchange(this);
    m_exchanges.insert(exchange);
    exchange->start(url, address);
    if (!exchange->hasEnded()) {
        // Whichever of the end and the deadline comes second finds nothing to resume.
        const auto ended = co_await SignalWait::until(exchange, &ArtworkExchange::ended, remaining(deadline));
        if (!self)
            co_return Hop{};
        if (!ended)
            exchange->abort();
    }
    // ended() may come from inside abort(): the exchange goes later.
    exchange->deleteLater();
    m_exchanges.remove(exchange);
    co_return exchange->takeOutcome();
}

#include "ArtworkLoader.moc"

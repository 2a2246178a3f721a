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

// The address a connection goes to, one form for each: a mapped IPv4 address is that IPv4 address.
QHostAddress destination(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4) : address;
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
    // In line order, passing over the fetches that wait for an address with
    // its share connected. By index: a fetch that settles or waits again at
    // once may add to the line.
    for (std::size_t at = 0; m_running < kMaxFetches && at < m_line.size();) {
        const QString key = m_line[at];
        const auto entry = m_entries.find(key);
        if (entry != m_entries.end() && entry->waiters > 0 && !entry->waitsFor.isNull()
            && m_connections.value(entry->waitsFor) >= kMaxFetchesPerHost) {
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
        run(key, entry->url, entry->redirects, entry->timeLeftMs);
    }
    m_pumping = false;
}

void ArtworkLoader::settle(const QString &key, const QImage &image)
{
    m_entries.remove(key);
    --m_running;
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

void ArtworkLoader::requeue(const QString &key, const Progress &progress)
{
    --m_running;
    const auto entry = m_entries.find(key);
    if (entry != m_entries.end()) {
        entry->running = false;
        entry->queued = true;
        entry->url = progress.url;
        entry->redirects = progress.redirects;
        entry->timeLeftMs = progress.timeLeftMs;
        entry->waitsFor = progress.waitsFor;
        // First in line again: it had come first.
        m_line.push_front(key);
    }
    pump();
}

bool ArtworkLoader::mayConnect(const QHostAddress &address, int port) const
{
    if (PublicAddress::isPublic(address))
        return true;
    return s_loopbackTestPort != 0 && port == s_loopbackTestPort && address.isLoopback();
}

QCoro::Task<> ArtworkLoader::run(QString key, QUrl url, int redirects, qint64 timeLeftMs)
{
    QPointer<ArtworkLoader> self(this);
    const int deadlineMs = testHooks().fetchDeadlineMs > 0 ? testHooks().fetchDeadlineMs : kFetchDeadlineMs;
    const QDeadlineTimer deadline(timeLeftMs < 0 ? deadlineMs : timeLeftMs);
    Progress progress;
    // However the fetch ends, its slot is freed while the loader stays: one
    // that throws (a decode out of memory) has failed like any other.
    try {
        progress = co_await fetch(std::move(url), redirects, deadline);
    } catch (...) {
        progress = Progress();
    }
    if (!self || m_closing)
        co_return;
    if (progress.waitsFor.isNull())
        settle(key, progress.image);
    else
        requeue(key, progress);
}

QCoro::Task<ArtworkLoader::Progress> ArtworkLoader::fetch(QUrl url, int redirects, QDeadlineTimer deadline)
{
    QPointer<ArtworkLoader> self(this);
    for (int hop = redirects; hop <= kMaxRedirects && isWebUrl(url) && !deadline.hasExpired(); ++hop) {
        const QList<QHostAddress> addresses =
            co_await resolve(url.host(), url.port(ArtworkExchange::defaultPort(url)), deadline);
        if (!self || m_closing)
            co_return Progress();
        // The next address only when one could not be reached at all, as a
        // host with an address family this network lacks.
        Hop reply;
        for (const QHostAddress &address : addresses) {
            // A host's share is counted where its connections go: names
            // that lead to one address share it.
            const QHostAddress connectsTo = destination(address);
            if (m_connections.value(connectsTo) >= kMaxFetchesPerHost)
                co_return Progress{QImage(), connectsTo, url, hop, deadline.remainingTime()};
            ++m_connections[connectsTo];
            reply = co_await get(url, address, deadline);
            if (!self || m_closing)
                co_return Progress();
            if (--m_connections[connectsTo] <= 0)
                m_connections.remove(connectsTo);
            // A fetch waiting for this address may go on.
            pump();
            if (!reply.unreachable)
                break;
        }
        if (isRedirect(reply.status) && !reply.location.isEmpty()) {
            url = url.resolved(QUrl::fromEncoded(reply.location, QUrl::StrictMode));
            continue;
        }
        if (!reply.ok)
            co_return Progress();
        const std::function<QImage(const QList<QByteArray> &)> decode =
            testHooks().decode ? testHooks().decode : ArtworkImage::decode;
        Progress decoded;
        decoded.image = co_await QtConcurrent::run(WorkerPools::artwork(), decode, std::move(reply.body));
        co_return decoded;
    }
    co_return Progress();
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

#pragma once

#include <deque>
#include <functional>
#include <optional>

#include <QCache>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include "Artwork/ArtworkImage.h"

class ArtworkExchange;
class HostLookup;

// Fetches and decodes the remote cover art of every artwork widget in the
// process, once per URL: widgets showing the same URL wait on one fetch, the
// decoded image is kept in a bounded cache, and a failure is remembered for a
// while so a broken URL is not asked for again on every scroll.
//
// What a guest's URL may cost is bounded: a few fetches at once, at most
// kMaxFetchesPerHost of them connected to one address however many names lead
// there (a fetch that finds its address's share taken waits in line again,
// its deadline stopped), each within one deadline and given up
// when its body comes too slowly; a body read as it arrives through a small
// buffer and abandoned at kMaxBodyBytes, or at its first bytes (an SVG at its
// headers) when it is no JPEG, PNG or WebP; decoded as ArtworkImage allows, on
// WorkerPools::artwork(), which service replies and quitting never wait for.
// It connects only to public addresses: the host of the URL and of every
// redirect it follows itself is resolved, checked, and then connected to by
// that checked address, so a second DNS answer cannot point the connection
// elsewhere. No cookies.
//
// Owner: the application object (shared()). Thread: GUI only.
// Cancellation: a URL nobody waits for leaves the line before it starts; a
// fetch already running ends and fills the cache. Destroying the loader aborts
// what runs; nothing is reported after.
class ArtworkLoader final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArtworkLoader)

public:
    static ArtworkLoader *shared();
    ~ArtworkLoader() override;

    // Largest body accepted, and largest decoded image (in pixels) accepted.
    static constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxImagePixels = ArtworkImage::kMaxPixels;
    // Fetches running at once, and connected to one host (one address, however
    // many names it has); the rest wait in line.
    static constexpr int kMaxFetches = 6;
    static constexpr int kMaxFetchesPerHost = 2;

    // The cache key of `url`.
    static QString keyOf(const QUrl &url) { return url.toString(QUrl::FullyEncoded); }

    // The decoded image of `key` when cached; null otherwise.
    QImage image(const QString &key) const;
    // Whether `key` failed lately; it is not fetched again until that is forgotten.
    bool hasFailed(const QString &key) const;

    // One more waiter for `url` (an http or https URL): it is fetched unless it
    // is under way already, and finished() reports it. Each acquire is matched
    // by a release, unless finished() reported the key first.
    void acquire(const QUrl &url);
    void release(const QString &key);

    // Test-only: lets fetches reach loopback addresses on this one port (0: none),
    // so tests can serve artwork from this machine. The app never calls it.
    static void allowLoopbackPortForTests(quint16 port);

    // Test-only: what tests put in place of parts of a fetch; the app sets none.
    struct TestHooks {
        // The deadline of each fetch in milliseconds; 0: the usual one.
        int fetchDeadlineMs = 0;
        // Answers each host name in place of the resolver, from the event loop
        // as the resolver does; nothing: it never answers.
        std::function<std::optional<QHostInfo>(const QString &host)> lookup;
        // Decodes in place of ArtworkImage::decode(), on the same thread.
        std::function<QImage(const QList<QByteArray> &pieces)> decode;
        // Runs as each request goes, on the loader's thread: tests hold the
        // thread there as a busy machine may.
        std::function<void()> requestSent;
    };
    static void setHooksForTests(TestHooks hooks);

Q_SIGNALS:
    // A fetch ended: with its decoded image, or a null image when it failed.
    void finished(const QString &key, const QImage &image);

private:
    friend class ArtworkExchange;
    explicit ArtworkLoader(QObject *parent);
    // What tests put in place, for this loader and its exchanges.
    static TestHooks &testHooks();

    struct Entry {
        QUrl url; // where the fetch goes next: the URL or a redirect's target
        int waiters = 0;
        bool queued = false;
        bool running = false;
        // Where a fetch that found its address's share taken goes on from.
        int redirects = 0;
        qint64 timeLeftMs = -1; // -1: not started
        QHostAddress waitsFor;  // null: nothing
    };
    // Where a fetch got to: its image, or the address whose share it waits for.
    struct Progress {
        QImage image;
        QHostAddress waitsFor;
        QUrl url;
        int redirects = 0;
        qint64 timeLeftMs = 0;
    };
    // One exchange's outcome.
    struct Hop {
        bool ok = false;
        bool unreachable = false; // no connection, nothing received
        int status = 0;
        QByteArray location;
        QList<QByteArray> body;
    };

    void pump();
    void settle(const QString &key, const QImage &image);
    void requeue(const QString &key, const Progress &progress);
    bool mayConnect(const QHostAddress &address, int port) const;
    QCoro::Task<> run(QString key, QUrl url, int redirects, qint64 timeLeftMs);
    QCoro::Task<Progress> fetch(QUrl url, int redirects, QDeadlineTimer deadline);
    QCoro::Task<QList<QHostAddress>> resolve(QString host, int port, QDeadlineTimer deadline);
    QCoro::Task<Hop> get(QUrl url, QHostAddress address, QDeadlineTimer deadline);

    QHash<QString, Entry> m_entries;
    std::deque<QString> m_line;
    int m_running = 0;
    QHash<QHostAddress, int> m_connections; // per address, IPv4 as IPv4 even when mapped
    QCache<QString, QImage> m_images;
    QHash<QString, QDeadlineTimer> m_failures;
    QSet<ArtworkExchange *> m_exchanges;
    QSet<HostLookup *> m_lookups;
    bool m_pumping = false;
    bool m_closing = false;
};

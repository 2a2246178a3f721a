#include "Platform/SecretStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QPromise>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <dlfcn.h>

#include <qt6keychain/keychain.h>

namespace {

// A job's error when the Secret Service did not answer in time (no QKeychain::Error).
constexpr int kNotAnswering = -1;

// Whether the keychain talks to the Secret Service through its client library:
// everywhere but in KDE sessions, where it prefers KWallet (and asking the
// Secret Service there could start a service the session does not use).
bool keychainUsesSecretService()
{
    const QByteArray forced = qgetenv("QTKEYCHAIN_BACKEND");
    if (!forced.isEmpty())
        return forced == "libsecret";
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    const QByteArray session = qgetenv("DESKTOP_SESSION");
    return desktop != "KDE" && session != "kde" && session != "kde4" && qEnvironmentVariableIsEmpty("KDE_FULL_SESSION");
}

// Opens the client library's shared connection to the Secret Service with its
// encrypted session (a key exchange computed here), which the keychain's jobs then
// reuse. Runs on this thread's own main context before its event loop starts;
// anything missing or failing just leaves the first job to do it.
void openSecretServiceSession(void *library)
{
    using Callback = void (*)(void *source, void *result, void *data);
    using Get = void (*)(int flags, void *cancellable, Callback callback, void *data);
    using Finish = void *(*)(void *result, void **error);
    using ThreadContext = void *(*)();
    using Iterate = int (*)(void *context, int mayBlock);
    using FreeError = void (*)(void *error);
    constexpr int kOpenSession = 1 << 1; // SECRET_BACKEND_OPEN_SESSION

    const auto get = reinterpret_cast<Get>(dlsym(library, "secret_backend_get"));
    const auto finish = reinterpret_cast<Finish>(dlsym(library, "secret_backend_get_finish"));
    const auto threadContext = reinterpret_cast<ThreadContext>(dlsym(library, "g_main_context_get_thread_default"));
    const auto iterate = reinterpret_cast<Iterate>(dlsym(library, "g_main_context_iteration"));
    const auto freeError = reinterpret_cast<FreeError>(dlsym(library, "g_error_free"));
    // Only on a context of this thread's own (the event dispatcher's); the
    // process-wide default one belongs to the GUI thread.
    void *context = threadContext ? threadContext() : nullptr;
    if (!get || !finish || !iterate || !freeError || !context)
        return;
    struct Pending {
        Finish finish;
        bool done = false;
        void *error = nullptr;
    } pending{finish};
    get(
        kOpenSession, nullptr,
        [](void *, void *result, void *data) {
            auto *state = static_cast<Pending *>(data);
            // The backend stays with the library, which hands the same one to every caller.
            state->finish(result, &state->error);
            state->done = true;
        },
        &pending);
    while (!pending.done)
        iterate(context, 1);
    if (pending.error)
        freeError(pending.error);
}

// A Secret Service call gets this long to answer, not D-Bus's 25 s: one that is
// stuck (an unlock prompt nobody answers) must not hold every later job.
constexpr int kCallTimeoutMs = 3000;
// A keychain job gets this long to end; after it the job's outcome is "not
// answering" and the next job starts (the stuck one ends unheard).
constexpr int kJobTimeoutMs = 10000;

// Present: an unlocked item is there; presentLocked: only a locked one, whose read
// needs an unlock; noService: no Secret Service on the bus.
enum class Presence { present, presentLocked, absent, unknown, unanswered, noService };

// Whether the Secret Service holds the keychain's item of `service` and `key`,
// asked with a search: it reads attributes only, so unlike a read it needs no
// encrypted session, and a missing item costs no key exchange on either end. The
// keychain library files its items with the key as "user" and the service as
// "server". Unknown whenever the client library might keep the items elsewhere
// (a sandbox's file) or there is no bus; unanswered when a service is there but
// does not answer in time.
Presence itemPresence(const QDBusConnection &bus, const QString &service, const QString &key)
{
    const QByteArray backend = qgetenv("SECRET_BACKEND");
    if ((!backend.isEmpty() && backend != "service") || QFileInfo::exists(QStringLiteral("/.flatpak-info")))
        return Presence::unknown;
    if (!bus.isConnected())
        return Presence::unknown;
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    static const QMetaType attributesType = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(attributesType);
    const QMap<QString, QString> attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), service}};
    search << QVariant::fromValue(attributes);
    const QDBusMessage reply = bus.call(search, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError::ErrorType error = QDBusError(reply).type();
        if (error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut)
            return Presence::unanswered;
        if (error == QDBusError::ServiceUnknown)
            return Presence::noService;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return Presence::unknown;
    // Unlocked and locked items; a locked one is there too, its read unlocks it.
    if (!qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).isEmpty())
        return Presence::present;
    if (!qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).isEmpty())
        return Presence::presentLocked;
    return Presence::absent;
}

// Every keychain job runs on one thread of its own. Opening the Secret Service's
// encrypted session costs a key exchange computed in this process; there it
// overlaps the GUI thread's work instead of adding to it. The keychain library
// keeps unsynchronised state of its own, so it only ever sees that thread.
class KeychainThread final : public QThread {
public:
    struct Item {
        QString service;
        QString key;
    };

    // `first`, the item the start of the app reads first (none when empty), only
    // counts when this call creates the thread.
    static KeychainThread &shared(Item first = {})
    {
        // Kept for the life of the process; stopped with the application object.
        static KeychainThread *instance = new KeychainThread(std::move(first));
        return *instance;
    }

    // The worker's context, or null once the thread has stopped. Only asked for
    // once the application object exists: the thread's event loop needs it.
    QObject *context()
    {
        if (!m_released.exchange(true))
            m_applicationExists.release();
        return isFinished() ? nullptr : &m_context;
    }
    // The worker's context, for timers of this thread. This thread only.
    QObject *timerContext() { return &m_context; }

    // Stops the thread once the jobs already asked for have ended, or a short
    // while has passed: quitting never waits long on a keyring that does not
    // answer. Once only; any later call returns at once. GUI thread.
    void finishAtExit()
    {
        if (m_finishing.exchange(true))
            return;
        context(); // a thread still waiting to start its loop
        {
            // A blocking wait, not an event loop: the jobs run on the keychain's
            // thread, and nothing of this thread is delivered meanwhile.
            const QMutexLocker locker(&m_jobsLock);
            QDeadlineTimer deadline(kJobsAtExitMs);
            while (m_jobsPending > 0 && isRunning())
                if (!m_jobsDone.wait(&m_jobsLock, deadline))
                    break;
        }
        quit();
        // A call still waiting on the service ends within kCallTimeoutMs; the
        // process does not wait for it, and the thread is never destroyed.
        if (wait(QDeadlineTimer(kStopAtExitMs)) && m_bus)
            QDBusConnection::disconnectFromBus(busName());
    }

protected:
    void run() override
    {
        m_usesSecretService = keychainUsesSecretService();
        // The Secret Service's client library (with the libraries under it) and its
        // encrypted session are made ready before there is anything to ask only
        // when the item read first is there to be decrypted; the handle stays open
        // for the process, as the keychain's does.
        const Presence first = m_usesSecretService && !m_first.service.isEmpty()
                                   ? presence(m_first.service, m_first.key)
                                   : Presence::absent;
        if (first == Presence::present || first == Presence::unknown) {
            if (void *library = dlopen("libsecret-1.so.0", RTLD_LAZY)) {
                m_opening = true;
                openSecretServiceSession(library);
                m_opening = false;
                // Jobs that arrived meanwhile reuse the session instead of opening their own.
                for (const std::function<void()> &start : std::exchange(m_deferred, {}))
                    start();
            }
        }
        m_applicationExists.acquire();
        exec();
    }

public:
    // Starts a job on this thread, or once the session is open when it is being opened
    // (its loop also delivers this thread's posted events). This thread only.
    void startOrDefer(std::function<void()> start)
    {
        if (m_opening)
            m_deferred.push_back(std::move(start));
        else
            start();
    }

    // Starts `start` once every job asked for before it has ended: the keychain's
    // jobs are asynchronous, and a read started while a write is still under way
    // would not see it. `start` calls turnEnded() when its job ends. This thread only.
    void startInTurn(std::function<void()> start)
    {
        m_waiting.push_back(std::move(start));
        startNext();
    }
    void turnEnded()
    {
        m_busy = false;
        startNext();
    }

    // Every job asked for counts until its outcome is handed over; the end of the
    // process waits for them, so what the app asked the store to keep or forget is
    // done before it goes. Any thread.
    void jobAsked()
    {
        const QMutexLocker locker(&m_jobsLock);
        ++m_jobsPending;
    }
    void jobEnded()
    {
        const QMutexLocker locker(&m_jobsLock);
        if (--m_jobsPending == 0)
            m_jobsDone.wakeAll();
    }

    void startNext()
    {
        // A job that ends at once calls back into here: the loop below takes the next.
        if (m_startingNext)
            return;
        m_startingNext = true;
        while (!m_busy && !m_waiting.empty()) {
            std::function<void()> start = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_busy = true;
            startOrDefer(std::move(start));
        }
        m_startingNext = false;
    }

    // Whether the item is in the Secret Service, when the keychain asks that
    // service (unknown otherwise). This thread only.
    Presence presence(const QString &service, const QString &key)
    {
        if (!m_usesSecretService)
            return Presence::unknown;
        return itemPresence(bus(), service, key);
    }

    // Whether a Secret Service is on the bus or can be started there (none
    // without a bus); true when that cannot be told (the keychain may use another
    // store). This thread only.
    bool hasSecretService()
    {
        if (!m_usesSecretService)
            return true;
        if (!bus().isConnected())
            return false;
        const auto ask = [this](const QString &method, const QVariantList &arguments) {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                               QStringLiteral("/org/freedesktop/DBus"),
                                                               QStringLiteral("org.freedesktop.DBus"), method);
            call.setArguments(arguments);
            return bus().call(call, QDBus::Block, kCallTimeoutMs);
        };
        const QString name = QStringLiteral("org.freedesktop.secrets");
        const QDBusMessage owned = ask(QStringLiteral("NameHasOwner"), {name});
        if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().value(0).toBool())
            return true;
        const QDBusMessage startable = ask(QStringLiteral("ListActivatableNames"), {});
        return startable.type() != QDBusMessage::ReplyMessage
               || startable.arguments().value(0).toStringList().contains(name);
    }

    // Whether the Secret Service's default collection (where new items go, and
    // the login keyring) is locked; false when that cannot be told. This thread only.
    bool isDefaultCollectionLocked()
    {
        if (!m_usesSecretService || !bus().isConnected())
            return false;
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
        const QDBusMessage reply = bus().call(get, QDBus::Block, kCallTimeoutMs);
        return reply.type() == QDBusMessage::ReplyMessage
               && qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toBool();
    }

    // A connection of this thread's own: it works before the application object
    // exists, when the shared one must not be made yet. Made to the address
    // itself: asking for "the session bus" would fix that address for the process
    // before the application's own session bus is made. This thread only.
    QDBusConnection &bus()
    {
        if (!m_bus) {
            QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
            if (address.isEmpty() && !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
                const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
                if (QFileInfo::exists(runtimeBus))
                    address = QStringLiteral("unix:path=") + runtimeBus;
            }
            m_bus = address.isEmpty() ? QDBusConnection(QString()) : QDBusConnection::connectToBus(address, busName());
        }
        return *m_bus;
    }

private:
    static QString busName() { return QStringLiteral("cratewise-keychain"); }
    static constexpr qint64 kJobsAtExitMs = 1000;
    static constexpr qint64 kStopAtExitMs = 500;

    explicit KeychainThread(Item first)
        : m_first(std::move(first))
    {
        setObjectName(QStringLiteral("Keychain"));
        m_context.moveToThread(this);
        start();
        qAddPostRoutine([] { shared().finishAtExit(); });
    }

    QObject m_context;
    QSemaphore m_applicationExists;
    std::atomic<bool> m_released = false;
    std::atomic<bool> m_finishing = false;
    const Item m_first;
    // This thread's own.
    std::optional<QDBusConnection> m_bus;
    bool m_usesSecretService = false;
    bool m_opening = false;
    std::vector<std::function<void()>> m_deferred;
    std::deque<std::function<void()>> m_waiting;
    bool m_busy = false;
    bool m_startingNext = false;
    QMutex m_jobsLock;
    QWaitCondition m_jobsDone;
    int m_jobsPending = 0; // under m_jobsLock
};

// A job's outcome on its way to the caller. It always ends with an outcome, also
// when the job never ran (the keychain's thread stopped first), so an awaiting
// caller is never left with a cancelled future. A counted one is a job the end
// of the process waits for; the job's late ending, after its time limit, is not.
class PendingOutcome {
public:
    explicit PendingOutcome(bool counted = true)
        : m_counted(counted)
    {
        if (m_counted)
            KeychainThread::shared().jobAsked();
        m_promise.start();
    }
    ~PendingOutcome() { finish({}); }
    Q_DISABLE_COPY_MOVE(PendingOutcome)

    QFuture<SecretStore::Outcome> future() { return m_promise.future(); }
    void finish(SecretStore::Outcome outcome)
    {
        if (std::exchange(m_finished, true))
            return;
        m_promise.addResult(std::move(outcome));
        m_promise.finish();
        if (m_counted)
            KeychainThread::shared().jobEnded();
    }

private:
    QPromise<SecretStore::Outcome> m_promise;
    const bool m_counted;
    bool m_finished = false;
};

// A job's outcome within its time limit (`answer`), and how the job itself ended
// (`settled`), even after that limit.
struct JobOutcomes {
    std::shared_ptr<PendingOutcome> answer = std::make_shared<PendingOutcome>();
    std::shared_ptr<PendingOutcome> settled = std::make_shared<PendingOutcome>(false);

    void finish(const SecretStore::Outcome &outcome) const
    {
        answer->finish(outcome);
        settled->finish(outcome);
    }
};

// What a job's error says of the keyring. `presence` is what a search found
// before a read (unknown for other jobs); `thread` is null once it has stopped.
SecretStore::Trouble troubleOf(const SecretStore::Outcome &outcome, Presence presence, KeychainThread *thread)
{
    using Trouble = SecretStore::Trouble;
    if (!outcome.error)
        return Trouble::failed;
    switch (*outcome.error) {
    case QKeychain::NoError:
        return Trouble::none;
    case QKeychain::EntryNotFound:
        // A locked item whose unlock was dismissed reads as missing.
        return presence == Presence::presentLocked ? Trouble::locked : Trouble::none;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return Trouble::locked;
    case kNotAnswering:
        return Trouble::notAnswering;
    case QKeychain::NoBackendAvailable:
        return Trouble::noKeyring;
    default:
        // The keyring's own errors say little (an unlock prompt that failed reads
        // as any other failure): ask the service what holds.
        if (!thread)
            return Trouble::failed;
        if (!thread->hasSecretService())
            return Trouble::noKeyring;
        return thread->isDefaultCollectionLocked() ? Trouble::locked : Trouble::failed;
    }
}

// Starts `job` (created by `make` on the thread that runs it, owned there) and
// hands its outcome over when it finishes.
template <typename MakeJob>
void startJob(MakeJob make, const QString &key, JobOutcomes pending, std::function<void()> ended = {},
              Presence presence = Presence::unknown, KeychainThread *thread = nullptr,
              std::optional<QString> removedService = std::nullopt)
{
    QKeychain::Job *job = make();
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, key, pending, ended, presence, thread, removedService] {
        SecretStore::Outcome outcome;
        outcome.error = job->error();
        outcome.errorString = job->errorString();
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            outcome.data = read->binaryData();
        outcome.trouble = troubleOf(outcome, presence, thread);
        // The client library reports a removal that found only locked items (which
        // it leaves) as done: the item is gone only when a search finds none.
        if (removedService && thread && outcome.trouble == SecretStore::Trouble::none) {
            const Presence left = thread->presence(*removedService, key);
            if (left == Presence::present || left == Presence::presentLocked) {
                outcome.error = left == Presence::presentLocked ? int(QKeychain::AccessDenied)
                                                                : int(QKeychain::CouldNotDeleteEntry);
                outcome.trouble =
                    left == Presence::presentLocked ? SecretStore::Trouble::locked : SecretStore::Trouble::failed;
            }
        }
        // The answer is already "not answering" when the time limit came first.
        pending.finish(outcome);
        job->deleteLater();
        if (ended)
            ended();
    });
    job->start();
}

// Runs the job on the keychain thread (or here once that thread has stopped).
// A read of an item the Secret Service does not hold ends there at once.
template <typename MakeJob>
JobOutcomes submit(MakeJob make, const QString &key, std::optional<QString> readService = std::nullopt,
                   std::optional<QString> removedService = std::nullopt)
{
    const JobOutcomes outcomes;
    if (QObject *context = KeychainThread::shared().context())
        QMetaObject::invokeMethod(context, [make, key, readService, removedService, outcomes] {
            KeychainThread &thread = KeychainThread::shared();
            thread.startInTurn([&thread, make, key, readService, removedService, outcomes] {
                const Presence presence = readService ? thread.presence(*readService, key) : Presence::unknown;
                if (presence == Presence::absent || presence == Presence::unanswered
                    || presence == Presence::noService) {
                    SecretStore::Outcome outcome;
                    outcome.error = presence == Presence::absent      ? int(QKeychain::EntryNotFound)
                                    : presence == Presence::noService ? int(QKeychain::NoBackendAvailable)
                                                                      : kNotAnswering;
                    outcome.trouble = troubleOf(outcome, presence, nullptr);
                    outcomes.finish(outcome);
                    thread.turnEnded();
                    return;
                }
                // The turn ends once: when the job ends, or when it has taken too long.
                auto ended = std::make_shared<bool>(false);
                auto endTurn = [&thread, ended] {
                    if (!std::exchange(*ended, true))
                        thread.turnEnded();
                };
                QTimer::singleShot(kJobTimeoutMs, thread.timerContext(), [answer = outcomes.answer, endTurn] {
                    SecretStore::Outcome outcome;
                    outcome.error = kNotAnswering;
                    outcome.trouble = SecretStore::Trouble::notAnswering;
                    answer->finish(std::move(outcome));
                    endTurn();
                });
                startJob(make, key, outcomes, endTurn, presence, &thread, removedService);
            });
        });
    else
        startJob(make, key, outcomes);
    return outcomes;
}

// Tells KeyringStatus what a finished job says of the keyring; a job that never
// ran (the process ending) says nothing.
void reportTrouble(const SecretStore::Outcome &outcome)
{
    if (outcome.error && !QCoreApplication::closingDown())
        KeyringStatus::report(outcome.trouble);
}

QFuture<SecretStore::Outcome> startLookup(const QString &service, const QString &key)
{
    return submit([service] { return new QKeychain::ReadPasswordJob(service); }, key, service).answer->future();
}

} // namespace

SecretStore::~SecretStore() = default;

void SecretStore::prepare(const QString &firstService, const QString &firstKey)
{
    KeychainThread::shared(KeychainThread::Item{firstService, firstKey});
}

void SecretStore::finishAtExit()
{
    KeychainThread::shared().finishAtExit();
}

void SecretStore::prefetch(const QString &service, const QString &key)
{
    m_prefetched = Prefetch{service, key, startLookup(service, key)};
}

void SecretStore::forgetPrefetch(const QString &service, const QString &key)
{
    if (m_prefetched && m_prefetched->service == service && m_prefetched->key == key)
        m_prefetched.reset();
}

QFuture<SecretStore::Lookup> SecretStore::lookup(const QString &service, const QString &key)
{
    QFuture<Outcome> pending;
    if (m_prefetched && m_prefetched->service == service && m_prefetched->key == key)
        pending = std::exchange(m_prefetched, std::nullopt)->outcome;
    else
        pending = startLookup(service, key);
    // A plain mapping of values: it runs wherever the outcome arrives.
    return pending.then([](const Outcome &outcome) -> Lookup {
        reportTrouble(outcome);
        if (outcome.trouble != Trouble::none)
            return {Status::unavailable, {}, outcome.trouble};
        if (outcome.error == QKeychain::NoError)
            return {Status::found, outcome.data, Trouble::none};
        return {Status::missing, {}, Trouble::none};
    });
}

QFuture<SecretStore::Written> SecretStore::write(const QString &service, const QString &key, const QByteArray &data)
{
    // A lookup made before this write must not answer a later read.
    forgetPrefetch(service, key);
    // Always binary: the Secret Service keeps text and binary items of the same key
    // apart, so mixing the two would leave a stale item behind.
    return submit(
               [service, data] {
                   auto *job = new QKeychain::WritePasswordJob(service);
                   job->setBinaryData(data);
                   return job;
               },
               key)
        .answer->future()
        .then([](const Outcome &outcome) {
            reportTrouble(outcome);
            const bool ok = outcome.error == QKeychain::NoError;
            return Written{ok, outcome.errorString, ok ? Trouble::none : outcome.trouble};
        });
}

QFuture<SecretStore::Written> SecretStore::remove(const QString &service, const QString &key)
{
    return removeSettled(service, key).answer;
}

SecretStore::Removal SecretStore::removeSettled(const QString &service, const QString &key)
{
    forgetPrefetch(service, key);
    const JobOutcomes outcomes =
        submit([service] { return new QKeychain::DeletePasswordJob(service); }, key, std::nullopt, service);
    // Plain mappings of values: they run wherever the outcome arrives.
    const auto removed = [](const Outcome &outcome) {
        reportTrouble(outcome);
        // Nothing to remove where the item is missing or there is no keyring.
        const bool gone = outcome.trouble == Trouble::none || outcome.trouble == Trouble::noKeyring;
        return Written{gone, outcome.errorString, gone ? Trouble::none : outcome.trouble};
    };
    return {outcomes.answer->future().then(removed), outcomes.settled->future().then(removed)};
}

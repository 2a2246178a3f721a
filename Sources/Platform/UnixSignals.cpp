/*
 * Carries a signal from handler context to the event loop: the handler writes a byte into one end
 * of a socket pair, a notifier watches the other, and drain() empties it and emits
 * quitRequested(). g_write links the two sides and also marks that an object is installed.
 */
#include "Platform/UnixSignals.h"

#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

constexpr int kHandled[] = {SIGTERM, SIGINT};

// Written by the handler, so a plain global; -1 when no object is installed.
volatile sig_atomic_t g_write = -1;

void onSignal(int)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    // Non-blocking: a full socket already holds a request to quit.
    [[maybe_unused]] const ssize_t written = ::write(g_write, &byte, 1);
    errno = savedErrno;
}

void setAction(void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    for (const int signal : kHandled)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

UnixSignals::UnixSignals(QObject *parent)
    : QObject(parent)
{
    int ends[2];
    if (g_write >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        qWarning("Cratewise: SIGTERM and SIGINT will end the application without a clean quit");
        return;
    }
    m_read = ends[0];
    g_write = ends[1];
    m_notifier = new QSocketNotifier(qintptr(m_read), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignals::drain);
    // Comes last, so the handler cannot run before g_write holds an open socket.
    setAction(&onSignal, SA_RESTART | SA_RESETHAND);
}

UnixSignals::~UnixSignals()
{
    if (m_read < 0)
        return;
    // The defaults return before g_write is closed, or a late signal would write to a closed
    // descriptor.
    setAction(SIG_DFL, 0);
    ::close(g_write);
    g_write = -1;
    delete m_notifier;
    ::close(m_read);
}

void UnixSignals::drain()
{
    char bytes[64];
    bool received = false;
    ssize_t n = 0;
    // Two signals before the loop runs leave two bytes but give one emission.
    while ((n = ::read(m_read, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR))
        received = received || n > 0;
    if (received)
        Q_EMIT quitRequested();
}

#pragma once

#include <chrono>
#include <thread>

#include <QMetaObject>

#include "Networking/NetworkSession.h"
#include "Support/EndlessBodyServer.h"

namespace NetworkThreadStall {

// One turn on the session's thread: waits a millisecond and comes back behind
// the thread's other events until the server has a request, then stalls.
inline void turn(NetworkSession *session, const EndlessBodyServer *server, std::chrono::milliseconds length,
                 int turnsLeft)
{
    QMetaObject::invokeMethod(
        session,
        [session, server, length, turnsLeft] {
            if (!server->requestLines().isEmpty()) {
                std::this_thread::sleep_for(length);
            } else if (turnsLeft > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                turn(session, server, length, turnsLeft - 1);
            }
        },
        Qt::QueuedConnection);
}

} // namespace NetworkThreadStall

// Holds the network session's thread up for `length` once `server` has a
// request, as a burst of other replies finishing at once would: whatever reads
// the body there falls behind the socket for a while. Until then it waits in
// short turns between the thread's other events, so the exchange can start;
// it gives up waiting after about five seconds. Call from the GUI thread;
// `server` must outlive the wait.
inline void stallNetworkThreadOnceRequested(const EndlessBodyServer *server, std::chrono::milliseconds length)
{
    NetworkThreadStall::turn(NetworkSession::shared(), server, length, 5000);
}

#pragma once

#include <chrono>
#include <thread>

#include <QMetaObject>

#include "Networking/NetworkSession.h"
#include "Support/EndlessBodyServer.h"

// Holds the network session's thread up for `length` once `server` has a
// request, as a burst of other replies finishing at once would: whatever reads
// the body there falls behind the socket for a while. Until then it waits in
// short turns between the thread's other events, so the exchange can start;
// it gives up waiting after about five seconds. `server` must outlive the wait.
inline void stallNetworkThreadOnceRequested(const EndlessBodyServer *server, std::chrono::milliseconds length,
                                            int turnsLeft = 5000)
{
    NetworkSession *session = NetworkSession::shared();
    QMetaObject::invokeMethod(
        session,
        [server, length, turnsLeft] {
            if (server->requestLines().isEmpty()) {
                if (turnsLeft > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    stallNetworkThreadOnceRequested(server, length, turnsLeft - 1);
                }
                return;
            }
            std::this_thread::sleep_for(length);
        },
        Qt::QueuedConnection);
}

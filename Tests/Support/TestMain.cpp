#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Networking/NetworkSession.h"

// Tests run on a Qt event loop so coroutines, replies and timers work.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QCoreApplication::setApplicationName(QStringLiteral("cratewise-tests"));
    QCoreApplication app(argc, argv);
    // Test processes share the harness's keyring: each keeps its cookies in an item of its own.
    NetworkSession::setCookieItem(NetworkSession::cookieItemService(),
                                  QStringLiteral("service-cookies-test-%1").arg(QCoreApplication::applicationPid()));
    const int result = RUN_ALL_TESTS();
    // Replies and jobs finished by the last test are deleted later; do it now,
    // so they are not reported as leaks at exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

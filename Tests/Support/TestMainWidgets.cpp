#include <cstdio>

#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>

#include "Networking/NetworkSession.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Widget tests run on a QApplication (offscreen by default, see Tests/CMakeLists.txt).
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests happens at build time, where there may be no display.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QApplication::setApplicationName(QStringLiteral("cratewise-tests"));
    QApplication app(argc, argv);
    // Test processes share the harness's keyring: each keeps its cookies in an item of its own.
    NetworkSession::setCookieItem(NetworkSession::cookieItemService(),
                                  QStringLiteral("service-cookies-test-%1").arg(QCoreApplication::applicationPid()));
    const int result = RUN_ALL_TESTS();
    // Replies and jobs finished by the last test are deleted later; do it now,
    // so they are not reported as leaks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Tearing down the application can race Qt's own network threads; the
    // outcome is known by now, so check for leaks and leave without teardown.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    ::fflush(nullptr);
    ::_exit(result);
}

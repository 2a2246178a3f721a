#include <atomic>
#include <cstdio>

#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

#include "Networking/NetworkSession.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

QtMessageHandler previousHandler = nullptr;
std::atomic<bool> warnedOutsideATest{false};

// Notes of the platform plugin about the harness's display (the offscreen plugin
// has no window manager to ask), not about our code.
bool isPlatformNote(const QMessageLogContext &context, const QString &message)
{
    return (context.category && QByteArray(context.category).startsWith("qt.qpa."))
           || message.startsWith(QLatin1String("This plugin does not support"));
}

// A Qt warning is a fault: it fails the test during which it was printed.
void failOnWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtDebugMsg || type == QtInfoMsg || isPlatformNote(context, message))
        return;
    if (::testing::UnitTest::GetInstance()->current_test_info())
        ADD_FAILURE() << "Qt printed: " << message.toStdString();
    else
        warnedOutsideATest = true;
}

} // namespace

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
    previousHandler = qInstallMessageHandler(failOnWarnings);
    int result = RUN_ALL_TESTS();
    // Replies and jobs finished by the last test are deleted later; do it now,
    // so they are not reported as leaks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (warnedOutsideATest) {
        std::fprintf(stderr, "A Qt warning was printed outside the tests (see above).\n");
        result = result ? result : 1;
    }
    // Tearing down the application can race Qt's own network threads; the
    // outcome is known by now, so check for leaks and leave without teardown.
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    ::fflush(nullptr);
    ::_exit(result);
}

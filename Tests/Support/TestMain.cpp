#include <gtest/gtest.h>

#include <QCoreApplication>

// Tests run on a Qt event loop so coroutines, replies and timers work.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QCoreApplication::setApplicationName(QStringLiteral("cratewise-tests"));
    QCoreApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // Replies and jobs finished by the last test are deleted later; do it now,
    // so they are not reported as leaks at exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

#include <gtest/gtest.h>

#include <QCoreApplication>

// Tests run on a Qt event loop so coroutines, replies and timers work.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QCoreApplication::setApplicationName(QStringLiteral("cratewise-tests"));
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#include <gtest/gtest.h>

#include <QApplication>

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
    const int result = RUN_ALL_TESTS();
    // Replies and jobs finished by the last test are deleted later; do it now,
    // so they are not reported as leaks at exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

#include <gtest/gtest.h>

#include <QApplication>

// Widget tests run on a QApplication (offscreen by default, see Tests/CMakeLists.txt).
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QApplication::setApplicationName(QStringLiteral("cratewise-tests"));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

#include <QApplication>

#include "App/AppPlaceholderWindow.h"
#include "BuildConfig.h"

int main(int argc, char **argv)
{
    QApplication::setOrganizationName(QStringLiteral("Cratewise"));
    QApplication::setApplicationName(QStringLiteral("Cratewise"));
    QApplication::setApplicationVersion(QString::fromUtf8(BuildConfig::version));
    QApplication::setDesktopFileName(QString::fromUtf8(BuildConfig::appId));
    QApplication app(argc, argv);

    AppPlaceholderWindow window;
    window.show();
    return app.exec();
}

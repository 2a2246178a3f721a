#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QString>

namespace ViewTestSupport {

// <build>/screenshots/avatars/<name>, the folder created.
inline QString screenshotPath(const QString &name)
{
    // The build folder, or the one the test binary sits in (<build>/tests).
    const QByteArray build = qgetenv("CRATEWISE_BUILD_DIR");
    const QString root = build.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..")
                                         : QString::fromLocal8Bit(build);
    const QString folder = QDir::cleanPath(root + QStringLiteral("/screenshots/avatars"));
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

inline QString photoFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Cratewise/Profile Avatars");
}

} // namespace ViewTestSupport

/*
 * Saves a widget's rendering as an image for the view tests, creating the folder if needed and
 * returning false when the file cannot be written.
 */
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace HomeScreenshots {

// Renders `widget` into <build>/screenshots/home/<name> at twice its size.
inline bool save(QWidget *widget, const QString &name)
{
    const QByteArray build = qgetenv("CRATEWISE_BUILD_DIR");
    // Without the variable, the folder above the test binary serves as the build directory.
    const QString root = build.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..")
                                         : QString::fromLocal8Bit(build);
    const QString folder = QDir::cleanPath(root + QStringLiteral("/screenshots/home"));
    QDir().mkpath(folder);
    QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // New image memory is uninitialised, so it is cleared before painting.
    image.fill(Qt::transparent);
    widget->render(&image);
    return image.save(folder + QLatin1Char('/') + name);
}

} // namespace HomeScreenshots

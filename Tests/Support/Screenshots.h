#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QString>
#include <QWidget>

namespace Screenshots {

// Renders `widget`, its pending layouts done, into <build>/screenshots/<folder>/<name>
// for people to look at.
inline bool save(QWidget *widget, const QString &folder, const QString &name)
{
    const QString path = QDir::cleanPath(QString::fromLocal8Bit(qgetenv("CRATEWISE_BUILD_DIR"))
                                         + QStringLiteral("/screenshots/") + folder);
    QDir().mkpath(path);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image);
    return image.save(path + QLatin1Char('/') + name);
}

} // namespace Screenshots

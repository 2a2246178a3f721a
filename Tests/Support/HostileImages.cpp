#include "Support/HostileImages.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

namespace HostileImages {

QByteArray progressiveJpeg(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(20, 140, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

QByteArray repeatedScanJpeg(int side, int repeats)
{
    const QByteArray plain = progressiveJpeg(side);
    // The last scan runs from its start-of-scan marker to the end-of-image marker.
    const qsizetype lastScan = plain.lastIndexOf("\xFF\xDA");
    if (lastScan < 0 || !plain.endsWith("\xFF\xD9"))
        return {};
    const QByteArray scan = plain.mid(lastScan, plain.size() - 2 - lastScan);
    QByteArray hostile = plain.chopped(2);
    hostile.reserve(hostile.size() + scan.size() * repeats + 2);
    for (int i = 0; i < repeats; ++i)
        hostile += scan;
    return hostile + "\xFF\xD9";
}

QByteArray sixteenBitPng(int side)
{
    QImage image(side, side, QImage::Format_RGBA64);
    image.fill(QColor(200, 40, 90, 180));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray slowJpeg(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator noise(side);
    for (int y = 0; y < side; ++y)
        noise.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), side);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(50);
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

} // namespace HostileImages

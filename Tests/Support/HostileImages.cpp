#include "Support/HostileImages.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

namespace {

quint32 crc32(QByteArrayView bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= uchar(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 value)
{
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, sizeof(bytes));
}

QByteArray chunk(QByteArrayView type, const QByteArray &data)
{
    const QByteArray typed = type.toByteArray() + data;
    return bigEndian(quint32(data.size())) + typed + bigEndian(crc32(typed));
}

// A zlib stream, as PNG keeps compressed text: qCompress() puts the length before it.
QByteArray zlibStream(const QByteArray &text)
{
    return qCompress(text, 9).mid(4);
}

} // namespace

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

QByteArray pngWithText(const QByteArray &png, QByteArrayView type, int count, qsizetype textBytes, TextPlace place)
{
    // Signature, then the header chunk of 13 bytes; the end chunk is the last 12.
    constexpr qsizetype kAfterHeader = 8 + 12 + 13;
    constexpr qsizetype kEndChunkBytes = 12;
    if (png.size() < kAfterHeader + kEndChunkBytes)
        return {};
    const QByteArray text(textBytes, 'a');
    const QByteArray compressed = type == "zTXt" || type == "iTXt" ? zlibStream(text) : QByteArray();
    QByteArray chunks;
    for (int i = 0; i < count; ++i) {
        const QByteArray keyword = "Comment" + QByteArray::number(i) + '\0';
        QByteArray data;
        if (type == "tEXt")
            data = keyword + text;
        else if (type == "zTXt")
            data = keyword + '\0' + compressed;
        else if (type == "iTXt") // compressed, by method 0, with no language nor translated keyword
            data = keyword + QByteArray("\1\0\0\0", 4) + compressed;
        else
            data = text;
        chunks += chunk(type, data);
    }
    const qsizetype at = place == TextPlace::beforePixels ? kAfterHeader : png.size() - kEndChunkBytes;
    return png.first(at) + chunks + png.sliced(at);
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

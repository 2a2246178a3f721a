#include "ImageFixtures.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <QBuffer>
#include <QFile>
#include <QPainter>

#include <libheif/heif.h>

// The HEVC encoder behind the HEIC fixtures (x265 3.5) keeps one block per encoded
// picture; LeakSanitizer reads this list in addition to its options' file.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libx265\n";
}

namespace ImageFixtures {

QImage fourColour(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const int halfWidth = size.width() / 2;
    const int halfHeight = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, halfWidth, halfHeight, kTopLeft);
    painter.fillRect(halfWidth, 0, size.width() - halfWidth, halfHeight, kTopRight);
    painter.fillRect(0, halfHeight, halfWidth, size.height() - halfHeight, kBottomLeft);
    painter.fillRect(halfWidth, halfHeight, size.width() - halfWidth, size.height() - halfHeight, kBottomRight);
    return image;
}

namespace {

QByteArray encoded(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

void appendBigEndian(QByteArray &bytes, quint32 value, int byteCount)
{
    for (int shift = (byteCount - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

// An APP1 segment holding a big-endian TIFF header and one IFD with the
// orientation tag (0x0112, SHORT).
QByteArray exifOrientationSegment(int orientation)
{
    QByteArray tiff("MM\x00\x2a", 4);
    appendBigEndian(tiff, 8, 4);                          // offset of the first IFD
    appendBigEndian(tiff, 1, 2);                          // one entry
    appendBigEndian(tiff, 0x0112, 2);                     // orientation
    appendBigEndian(tiff, 3, 2);                          // SHORT
    appendBigEndian(tiff, 1, 4);                          // one value
    appendBigEndian(tiff, quint32(orientation) << 16, 4); // value, left-justified
    appendBigEndian(tiff, 0, 4);                          // no next IFD

    QByteArray payload("Exif\x00\x00", 6);
    payload += tiff;
    QByteArray segment("\xff\xe1", 2);
    appendBigEndian(segment, quint32(payload.size() + 2), 2);
    return segment + payload;
}

} // namespace

QByteArray jpeg(const QImage &image, int orientation)
{
    QByteArray bytes = encoded(image, "jpeg", 95);
    if (orientation >= 1 && orientation <= 8)
        bytes.insert(2, exifOrientationSegment(orientation)); // right after SOI
    return bytes;
}

QByteArray png(const QImage &image)
{
    return encoded(image, "png", -1);
}

QByteArray heic(const QImage &source, int orientation)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<heif_context, void (*)(heif_context *)> context(heif_context_alloc(), heif_context_free);
    heif_encoder *encoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder).code != heif_error_Ok)
        return {};
    heif_encoder_set_lossy_quality(encoder, 95);

    heif_image *picture = nullptr;
    heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture);
    heif_image_add_plane(picture, heif_channel_interleaved, image.width(), image.height(), 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(plane + y * stride, image.constScanLine(y), size_t(image.width()) * 3);

    heif_encoding_options *options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation(orientation);
    const heif_error encodedResult = heif_context_encode_image(context.get(), picture, encoder, options, nullptr);
    heif_encoding_options_free(options);
    heif_image_release(picture);
    heif_encoder_release(encoder);
    if (encodedResult.code != heif_error_Ok)
        return {};

    QByteArray bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context *, const void *data, size_t size, void *userdata) {
        static_cast<QByteArray *>(userdata)->append(static_cast<const char *>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok)
        return {};
    return bytes;
}

QByteArray jpegAnnouncing(QSize size)
{
    QByteArray bytes = encoded(QImage(16, 16, QImage::Format_RGB32), "jpeg", 50);
    // The frame header: FF C0, length, precision, then height and width.
    const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0)
        return {};
    bytes[frame + 5] = char(size.height() >> 8);
    bytes[frame + 6] = char(size.height() & 0xff);
    bytes[frame + 7] = char(size.width() >> 8);
    bytes[frame + 8] = char(size.width() & 0xff);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool near(const QColor &actual, const QColor &expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
           && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace ImageFixtures

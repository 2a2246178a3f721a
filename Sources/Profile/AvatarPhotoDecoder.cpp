#include "Profile/AvatarPhotoDecoder.h"

#include <memory>
#include <mutex>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <libheif/heif.h>

namespace {

bool withinPixelLimit(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width * height <= AvatarPhotoDecoder::kMaxPixels;
}

// The size that fits `size` within the decoded-side limit, keeping its aspect.
QSize boundedSize(QSize size)
{
    return size.width() > AvatarPhotoDecoder::kMaxDecodedSide || size.height() > AvatarPhotoDecoder::kMaxDecodedSide
        ? size.scaled(AvatarPhotoDecoder::kMaxDecodedSide, AvatarPhotoDecoder::kMaxDecodedSide, Qt::KeepAspectRatio)
        : size;
}

// One pixel format for everything that draws the photo afterwards.
QImage normalisedFormat(const QImage &image)
{
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

bool isHeif(const QByteArray &bytes)
{
    return heif_check_filetype(reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()))
        == heif_filetype_yes_supported;
}

struct HeifContextDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HeifHandleDeleter {
    void operator()(const heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct HeifImageDeleter {
    void operator()(const heif_image *image) const { heif_image_release(image); }
};
struct HeifOptionsDeleter {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

// The decoder plugins are registered once per process and kept to its end.
void initialiseHeif()
{
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

QImage decodeHeif(const QByteArray &bytes)
{
    initialiseHeif();
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    if (!context)
        return {};
    // The square of this side is libheif's own pixel ceiling, checked while parsing.
    heif_context_set_maximum_image_size_limit(context.get(), 10'000);
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr)
            .code
        != heif_error_Ok) {
        return {};
    }
    heif_image_handle *rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    if (!withinPixelLimit(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())))
        return {};

    // The default options apply the file's rotation and mirroring.
    std::unique_ptr<heif_decoding_options, HeifOptionsDeleter> options(heif_decoding_options_alloc());
    heif_image *rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options.get())
            .code
        != heif_error_Ok) {
        return {};
    }
    std::unique_ptr<heif_image, HeifImageDeleter> image(rawImage);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0)
        return {};

    // A view on libheif's pixels, copied (and reduced) before they are released.
    const QImage view(pixels, width, height, stride, QImage::Format_RGBA8888);
    const QSize bounded = boundedSize(view.size());
    const QImage copy = bounded == view.size()
        ? view.copy()
        : view.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!heif_image_handle_has_alpha_channel(handle.get()))
        return copy.convertToFormat(QImage::Format_RGB32);
    return normalisedFormat(copy);
}

QImage decodeWithQt(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.format().isEmpty())
        return {};
    // The header's size, before any pixel is decoded.
    const QSize size = reader.size();
    if (!withinPixelLimit(size.width(), size.height()))
        return {};
    reader.setAutoTransform(true);
    const QSize bounded = boundedSize(size);
    if (bounded != size)
        reader.setScaledSize(bounded);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return normalisedFormat(image);
}

} // namespace

QImage AvatarPhotoDecoder::decodeFile(const QString &path)
{
    // Only regular files: a pipe or device would block or never end.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return {};
    return decode(bytes);
}

QImage AvatarPhotoDecoder::decode(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxFileBytes)
        return {};
    return isHeif(bytes) ? decodeHeif(bytes) : decodeWithQt(bytes);
}

QStringList AvatarPhotoDecoder::filePatterns()
{
    QStringList suffixes{QStringLiteral("heic"), QStringLiteral("heif")};
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        suffixes.append(QString::fromLatin1(format).toLower());
    suffixes.removeDuplicates();
    suffixes.sort();
    QStringList patterns;
    for (const QString &suffix : std::as_const(suffixes))
        patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
    return patterns;
}

#include "Profile/AvatarPhotoDecoder.h"

#include <climits>
#include <cstdint>
#include <mutex>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLibrary>

namespace {

bool withinPixelLimit(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width * height <= AvatarPhotoDecoder::kMaxPixels;
}

// The size that fits `size` within the decoded-side limit, keeping its aspect.
QSize boundedSize(QSize size)
{
    return size.width() > AvatarPhotoDecoder::kMaxDecodedSide || size.height() > AvatarPhotoDecoder::kMaxDecodedSide
               ? size.scaled(AvatarPhotoDecoder::kMaxDecodedSide, AvatarPhotoDecoder::kMaxDecodedSide,
                             Qt::KeepAspectRatio)
               : size;
}

// One pixel format for everything that draws the photo afterwards.
QImage normalisedFormat(const QImage &image)
{
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

using HeifSupported = int (*)(const uint8_t *bytes, int size);
using HeifDeliver = void (*)(void *context, const uint8_t *pixels, int width, int height, int stride, int hasAlpha);
using HeifDecode = int (*)(const uint8_t *bytes, size_t size, long long maxPixels, void *context, HeifDeliver deliver);

struct HeifModule {
    HeifSupported supported = nullptr;
    HeifDecode decode = nullptr;
};

// libheif and its codecs live in a module loaded on the first HEIF picture, so
// starting the app does not load them.
const HeifModule &heifModule()
{
    static HeifModule module;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        // Kept for the life of the process, as the module is.
        static QLibrary *library =
            new QLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/cratewise/cratewise_heif"));
        if (!library->load()) {
            qWarning("Cratewise: the HEIF module could not be loaded: %s", qPrintable(library->errorString()));
            return;
        }
        module.supported = reinterpret_cast<HeifSupported>(library->resolve("cratewise_heif_supported"));
        module.decode = reinterpret_cast<HeifDecode>(library->resolve("cratewise_heif_decode"));
        if (!module.supported || !module.decode)
            module = HeifModule{};
    });
    return module;
}

// Every HEIF file starts with an "ftyp" box; anything else is left to Qt without
// loading the module.
bool isHeif(const QByteArray &bytes)
{
    if (bytes.size() < 12 || bytes.mid(4, 4) != QByteArrayLiteral("ftyp"))
        return false;
    const HeifModule &module = heifModule();
    return module.supported
           && module.supported(reinterpret_cast<const uint8_t *>(bytes.constData()),
                               int(qMin<qsizetype>(bytes.size(), INT_MAX)))
                  == 1;
}

QImage decodeHeif(const QByteArray &bytes)
{
    const HeifModule &module = heifModule();
    if (!module.decode)
        return {};
    struct Result {
        QImage image;
    } result;
    const HeifDeliver deliver = [](void *context, const uint8_t *pixels, int width, int height, int stride,
                                   int hasAlpha) {
        // A view on libheif's pixels, copied (and reduced) before they are released.
        const QImage view(pixels, width, height, stride, QImage::Format_RGBA8888);
        const QSize bounded = boundedSize(view.size());
        const QImage copy = bounded == view.size()
                                ? view.copy()
                                : view.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        static_cast<Result *>(context)->image =
            hasAlpha ? normalisedFormat(copy) : copy.convertToFormat(QImage::Format_RGB32);
    };
    if (module.decode(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()),
                      AvatarPhotoDecoder::kMaxPixels, &result, deliver)
        != 1) {
        return {};
    }
    return result.image;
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

#include "Profile/AvatarPhotoDecoder.h"

#include <climits>
#include <cstdint>
#include <mutex>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLibrary>

#include "Artwork/ArtworkImage.h"
#include "Foundation/AbandonableInput.h"
#include "Foundation/WorkerPools.h"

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

// A HEIC decode that takes longer is given up: a grid may name a tile of
// libheif's largest size many times over, and the module cannot tell tile sizes.
constexpr int kMaxHeifDecodeMs = 30'000;

bool isStopped(const std::atomic<bool> *stop)
{
    return WorkerPools::abandoning() || (stop && stop->load());
}

// One pixel format for everything that draws the photo afterwards.
QImage normalisedFormat(const QImage &image)
{
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

using HeifSupported = int (*)(const uint8_t *bytes, int size);
using HeifDeliver = void (*)(void *context, const uint8_t *pixels, int width, int height, int stride, int hasAlpha);
using HeifStopped = int (*)(void *context);
using HeifDecode = int (*)(const uint8_t *bytes, size_t size, long long maxPixels, void *context, HeifDeliver deliver,
                           HeifStopped stopped);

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

QImage decodeHeif(const QByteArray &bytes, const std::atomic<bool> *stop)
{
    const HeifModule &module = heifModule();
    if (!module.decode)
        return {};
    struct Context {
        QImage image;
        const std::atomic<bool> *stop = nullptr;
        QDeadlineTimer deadline{kMaxHeifDecodeMs};
    } context;
    context.stop = stop;
    const HeifDeliver deliver = [](void *context, const uint8_t *pixels, int width, int height, int stride,
                                   int hasAlpha) {
        // A view on libheif's pixels, copied (and reduced) before they are released.
        const QImage view(pixels, width, height, stride, QImage::Format_RGBA8888);
        const QSize bounded = boundedSize(view.size());
        const QImage copy = bounded == view.size()
                                ? view.copy()
                                : view.scaled(bounded, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        static_cast<Context *>(context)->image =
            hasAlpha ? normalisedFormat(copy) : copy.convertToFormat(QImage::Format_RGB32);
    };
    const HeifStopped stopped = [](void *context) {
        const auto *decoding = static_cast<const Context *>(context);
        return isStopped(decoding->stop) || decoding->deadline.hasExpired() ? 1 : 0;
    };
    if (module.decode(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()),
                      AvatarPhotoDecoder::kMaxPixels, &context, deliver, stopped)
        != 1) {
        return {};
    }
    return context.image;
}

// What Qt reads of a photo, told by the leading bytes as covers are: its guess
// would also reach SVG, whose cost no header bounds, and a dozen other decoders.
QByteArray qtFormatOf(const QByteArray &bytes)
{
    if (const QByteArray format = ArtworkImage::formatOf(bytes); !format.isEmpty())
        return format;
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "gif";
    if (bytes.startsWith("BM"))
        return "bmp";
    return {};
}

QImage decodeWithQt(const QByteArray &bytes, const QByteArray &format, const std::atomic<bool> *stop)
{
    // A JPEG's scans and a PNG's samples bound its cost as they do a cover's.
    if ((format == "jpeg" || format == "png") && !ArtworkImage::isPlain(bytes, format))
        return {};
    // A PNG's text chunks can inflate to gigabytes, and a portrait keeps none.
    const QByteArray pixels = format == "png" ? ArtworkImage::pngPixelChunks(bytes) : bytes;
    if (pixels.isEmpty())
        return {};
    AbandonableInput input(pixels, stop);
    QImageReader reader(&input, format);
    reader.setAutoDetectImageFormat(false);
    // The header's size, before any pixel is decoded.
    const QSize size = reader.size();
    if (!withinPixelLimit(size.width(), size.height()))
        return {};
    reader.setAutoTransform(true);
    const QSize bounded = boundedSize(size);
    if (bounded != size)
        reader.setScaledSize(bounded);
    const QImage image = reader.read();
    if (image.isNull() || input.isAbandoned())
        return {};
    return ArtworkImage::pixelsOnly(normalisedFormat(image));
}

} // namespace

QImage AvatarPhotoDecoder::decodeFile(const QString &path, const std::atomic<bool> *stop)
{
    // Only regular files: a pipe or device would block or never end.
    if (isStopped(stop) || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return {};
    return decode(bytes, stop);
}

QImage AvatarPhotoDecoder::decode(const QByteArray &bytes, const std::atomic<bool> *stop)
{
    if (bytes.isEmpty() || bytes.size() > kMaxFileBytes || isStopped(stop))
        return {};
    if (isHeif(bytes))
        return decodeHeif(bytes, stop);
    const QByteArray format = qtFormatOf(bytes);
    return format.isEmpty() ? QImage() : decodeWithQt(bytes, format, stop);
}

QStringList AvatarPhotoDecoder::filePatterns()
{
    QStringList suffixes{QStringLiteral("heic"), QStringLiteral("heif")};
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const char *format : {"jpeg", "jpg", "png", "webp", "gif", "bmp"}) {
        if (readable.contains(format))
            suffixes.append(QString::fromLatin1(format));
    }
    suffixes.sort();
    QStringList patterns;
    for (const QString &suffix : std::as_const(suffixes))
        patterns << QStringLiteral("*.") + suffix << QStringLiteral("*.") + suffix.toUpper();
    return patterns;
}

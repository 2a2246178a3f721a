#include "Profile/AvatarPhotoStore.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include "Models/AccountSession.h"
#include "Profile/AvatarPhotoDecoder.h"
#include "Foundation/WorkerPools.h"

namespace {

constexpr int kJpegQuality = 90;

bool isPositive(double value)
{
    return std::isfinite(value) && value > 0;
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

struct Encoded {
    QByteArray bytes;
    QString extension;
};

QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

std::optional<Encoded> encodePhoto(const QImage &image)
{
    if (QByteArray jpeg = encode(image, "jpeg", kJpegQuality); !jpeg.isEmpty())
        return Encoded{std::move(jpeg), QStringLiteral("jpg")};
    if (QByteArray png = encode(image, "png", -1); !png.isEmpty())
        return Encoded{std::move(png), QStringLiteral("png")};
    return std::nullopt;
}

} // namespace

QString AvatarPhotoStore::errorDescription(ImportError error)
{
    switch (error) {
    case ImportError::unreadableImage:
        return QStringLiteral("That image could not be opened. Try a JPG, PNG, or HEIC file.");
    case ImportError::couldNotEncode:
        return QStringLiteral("That image could not be prepared for your profile.");
    }
    return {};
}

AvatarPhotoStore::Error AvatarPhotoStore::Error::of(ImportError error)
{
    return {error, errorDescription(error)};
}

std::optional<QRectF> AvatarPhotoStore::cropSquare(QSizeF imageSize, double zoom, QPointF offset, double viewportSide)
{
    const double width = imageSize.width();
    const double height = imageSize.height();
    if (!isPositive(width) || !isPositive(height) || !isPositive(viewportSide))
        return std::nullopt;

    // std::max keeps its first argument for a NaN zoom, which therefore counts as 1.
    const double scale = std::max(viewportSide / width, viewportSide / height) * std::max(1.0, zoom);
    const double side = viewportSide / scale;
    const double half = side / 2;
    const double cx = std::min(std::max(width / 2 - finiteOrZero(offset.x()) / scale, half), width - half);
    const double cy = std::min(std::max(height / 2 - finiteOrZero(offset.y()) / scale, half), height - half);
    return QRectF(cx - half, cy - half, side, side);
}

QImage AvatarPhotoStore::renderCrop(const QImage &image, const QRectF &square)
{
    QImage output(kOutputSide, kOutputSide, QImage::Format_RGB32);
    if (output.isNull())
        return output;
    output.fill(Qt::black);

    const QRectF target(0, 0, kOutputSide, kOutputSide);
    QPainter painter(&output);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double factor = kOutputSide / square.width();
    if (factor >= 1) {
        painter.drawImage(target, image, square);
        return output;
    }
    // Reducing: the painter's bilinear sampling would alias, so the covering pixels
    // are first area-averaged down close to the output size.
    const QRect covering = square.toAlignedRect() & image.rect();
    const QSize reduced(std::max(1, int(std::lround(covering.width() * factor))),
                        std::max(1, int(std::lround(covering.height() * factor))));
    const QImage part = image.copy(covering).scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double sx = double(reduced.width()) / covering.width();
    const double sy = double(reduced.height()) / covering.height();
    const QRectF source((square.x() - covering.x()) * sx, (square.y() - covering.y()) * sy, square.width() * sx,
                        square.height() * sy);
    painter.drawImage(target, part, source);
    return output;
}

AvatarPhotoStore::Result<QString> AvatarPhotoStore::saveCroppedImage(const QImage &image, double zoom, QPointF offset,
                                                                     double viewportSide)
{
    const std::optional<QRectF> square = cropSquare(image.size(), zoom, offset, viewportSide);
    if (image.isNull() || !square)
        return Error::of(ImportError::unreadableImage);

    const QImage rendered = renderCrop(image, *square);
    if (rendered.isNull())
        return Error::of(ImportError::couldNotEncode);
    const std::optional<Encoded> encoded = encodePhoto(rendered);
    if (!encoded)
        return Error::of(ImportError::couldNotEncode);

    const Result<QString> folder = avatarDirectory();
    if (!folder.ok())
        return folder;

    const QString name = QStringLiteral("profile-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower()
                         + QLatin1Char('.') + encoded->extension;
    QSaveFile file(QDir(folder.value()).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded->bytes) != encoded->bytes.size() || !file.commit())
        return Error{std::nullopt, file.errorString()};
    return name;
}

AvatarPhotoStore::Result<QString> AvatarPhotoStore::avatarDirectory()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return Error{std::nullopt, QStringLiteral("There is no folder for application data.")};
    const QString folder = base + QStringLiteral("/Cratewise/Profile Avatars");
    errno = 0;
    if (!QDir().mkpath(folder)) {
        const QString reason = errno != 0 ? qt_error_string(errno) : QStringLiteral("unknown error");
        return Error{std::nullopt, QStringLiteral("The photo folder could not be created (%1).").arg(reason)};
    }
    return folder;
}

std::optional<QString> AvatarPhotoStore::photoPath(const QString &filename)
{
    if (!AccountSession::isAcceptedPhotoFilename(filename))
        return std::nullopt;
    const Result<QString> folder = avatarDirectory();
    if (!folder.ok())
        return std::nullopt;
    return QDir(folder.value()).filePath(filename);
}

QImage AvatarPhotoStore::loadPhoto(const QString &filename)
{
    const std::optional<QString> path = photoPath(filename);
    return path ? AvatarPhotoDecoder::decodeFile(*path) : QImage();
}

AvatarPhotoStore::Result<QImage> AvatarPhotoStore::readImportedImage(const QString &path, const std::atomic<bool> *stop)
{
    QImage image = AvatarPhotoDecoder::decodeFile(path, stop);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return Error::of(ImportError::unreadableImage);
    return image;
}

QCoro::Task<AvatarPhotoStore::Result<QImage>>
AvatarPhotoStore::importImage(QString path, std::shared_ptr<const std::atomic<bool>> stop)
{
    // Off the files pool: a picture's cost is the file's to choose, and MP3s are
    // prepared there.
    QFuture<Result<QImage>> reading =
        QtConcurrent::run(WorkerPools::photos(), [path, stop] { return readImportedImage(path, stop.get()); });
    co_return co_await reading;
}

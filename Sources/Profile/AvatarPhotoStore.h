#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <QCoroTask>

#include "Foundation/Result.h"

// The DJ's uploaded photos, kept on this computer in GenericDataLocation +
// "/Cratewise/Profile Avatars". Each save renders what the crop viewport shows into
// a new 512 by 512 file named "profile-<lower-case uuid>.jpg" (".png" when JPEG
// encoding fails); files are never changed, moved or deleted afterwards. Only names
// of that form are ever read back, so a stored name cannot reach outside the folder.
//
// Thread: saveCroppedImage() and the folder calls run synchronously on the caller's
// thread; importImage() decodes on WorkerPools::photos() and resumes on the
// caller's. Cancellation: an import told to stop, or under way as the application
// goes, ends at the decoder's next read without an image.
class AvatarPhotoStore {
public:
    AvatarPhotoStore() = delete;

    enum class ImportError { unreadableImage, couldNotEncode };
    static QString errorDescription(ImportError error);

    // A failure as the views show it: one of the import errors, or a file-system
    // failure with the system's own description.
    struct Error {
        std::optional<ImportError> importError;
        QString description;

        static Error of(ImportError error);
        bool operator==(const Error &) const = default;
    };

    template <typename T>
    using Result = ::Result<T, Error>;

    static constexpr int kOutputSide = 512;

    // The part of the image that a square viewport of side `viewportSide` shows when
    // the image fills it, is zoomed by `zoom` (below 1 counts as 1) and is moved by
    // `offset` (viewport points, x right, y down). In image pixels, origin top-left;
    // always inside the image. None unless the image and viewport have positive size.
    static std::optional<QRectF> cropSquare(QSizeF imageSize, double zoom, QPointF offset, double viewportSide);

    // `square` of the image resampled into 512 by 512 opaque pixels; wherever the
    // image is transparent the black background shows.
    static QImage renderCrop(const QImage &image, const QRectF &square);

    // Renders, encodes and writes a new photo file; the new file's bare name.
    static Result<QString> saveCroppedImage(const QImage &image, double zoom, QPointF offset, double viewportSide);

    // The photo folder, created when missing.
    static Result<QString> avatarDirectory();

    // The full path of a stored photo, or none for any name that is not one of ours.
    // Creates the folder when missing.
    static std::optional<QString> photoPath(const QString &filename);
    // The stored photo, or a null image when the name is not ours or the file is
    // missing or unreadable.
    static QImage loadPhoto(const QString &filename);

    // Reads a picture the DJ chose (JPEG, PNG or HEIC, upright); unreadableImage for
    // anything else, for files over 50 MB or images over 100 megapixels, and once
    // `stop` turns true.
    static Result<QImage> readImportedImage(const QString &path, const std::atomic<bool> *stop = nullptr);
    // The same off the GUI thread; whoever holds `stop` may end it.
    static QCoro::Task<Result<QImage>> importImage(QString path, std::shared_ptr<const std::atomic<bool>> stop = {});
};

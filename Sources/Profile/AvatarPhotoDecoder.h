#pragma once

#include <atomic>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// Turns a picture file into an upright image. Only forms whose decoding cost is
// bounded are read, each told by its leading bytes: JPEG and PNG as guests'
// covers are (ArtworkImage::isPlain: a capped number of JPEG scans, eight bits
// a PNG sample), WebP, GIF and BMP through Qt, and HEIC through libheif (Qt has
// no HEIF reader here) in grids of a capped number of tiles. Files and images
// beyond the limits are refused before any pixel is decoded, and very large
// pictures are decoded at a reduced size, since a profile photo never needs more.
//
// Thread: any; each call is independent. Blocking: run it on
// WorkerPools::photos() for files the user picks. Cancellation: a decode stops
// at its next read, and gives no image, once `stop` turns true or the
// application goes (WorkerPools::abandoning()).
class AvatarPhotoDecoder {
public:
    AvatarPhotoDecoder() = delete;

    static constexpr qint64 kMaxFileBytes = 50LL * 1024 * 1024;
    static constexpr qint64 kMaxPixels = 100'000'000;
    // The longer side of a decoded image is at most this many pixels: at the crop's
    // largest zoom a 512-pixel output still comes from a larger source square.
    static constexpr int kMaxDecodedSide = 4096;

    // The image, orientation applied; a null image for a missing, unreadable,
    // unsupported or oversized file, and for a stopped decode.
    static QImage decodeFile(const QString &path, const std::atomic<bool> *stop = nullptr);
    static QImage decode(const QByteArray &bytes, const std::atomic<bool> *stop = nullptr);

    // File name patterns ("*.png", "*.PNG", …) of every picture format it decodes,
    // for a file chooser.
    static QStringList filePatterns();
};

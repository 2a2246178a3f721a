#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// Turns a picture file into an upright image: every format Qt reads through Qt,
// HEIC through libheif (Qt has no HEIF reader here). Files and images beyond the limits are
// refused before any pixel is decoded, and very large pictures are decoded at a
// reduced size, since a profile photo never needs more.
//
// Thread: any; each call is independent. Blocking: run it off the GUI thread for
// files the user picks.
class AvatarPhotoDecoder {
public:
    AvatarPhotoDecoder() = delete;

    static constexpr qint64 kMaxFileBytes = 50LL * 1024 * 1024;
    static constexpr qint64 kMaxPixels = 100'000'000;
    // The longer side of a decoded image is at most this many pixels: at the crop's
    // largest zoom a 512-pixel output still comes from a larger source square.
    static constexpr int kMaxDecodedSide = 4096;

    // The image, orientation applied; a null image for a missing, unreadable,
    // unsupported or oversized file.
    static QImage decodeFile(const QString &path);
    static QImage decode(const QByteArray &bytes);

    // File name patterns ("*.png", "*.PNG", …) of every picture format it decodes,
    // for a file chooser.
    static QStringList filePatterns();
};

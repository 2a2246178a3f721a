#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Pictures a guest might name as cover art, made here so no fixture is stored.
namespace HostileImages {

// A `side` × `side` progressive JPEG of one colour, as libjpeg writes it
// (ten scans).
QByteArray progressiveJpeg(int side);

// The same with its last scan (the luma's final refinement, a few dozen bytes)
// sent again `repeats` more times before its end: each repeat costs the decoder
// a pass over every block of the image.
QByteArray repeatedScanJpeg(int side, int repeats);

// A `side` × `side` PNG of 16 bits a sample, with alpha.
QByteArray sixteenBitPng(int side);

// Where pngWithText() puts its chunks: before the pixels (after the header) or after them.
enum class TextPlace { beforePixels, afterPixels };

// `png` with `count` more chunks of `type`, each holding `textBytes` of text
// under its own keyword: "tEXt" as it is, "zTXt" and "iTXt" compressed (a few
// kilobytes for a megabyte), any other type as raw bytes.
QByteArray pngWithText(const QByteArray &png, QByteArrayView type, int count, qsizetype textBytes,
                       TextPlace place = TextPlace::beforePixels);

// A `side` × `side` progressive JPEG of noise (quality 50): it passes every
// check on a cover or a photo, yet every scan codes every block in full, so it
// takes a while to decode (some 0.3 s at 4096, 6 MB) and reads its bytes all
// along the way.
QByteArray slowJpeg(int side);

} // namespace HostileImages

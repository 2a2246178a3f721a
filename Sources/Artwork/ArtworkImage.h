#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>

// What a guest's cover art may be, and its decoding. Only JPEG, PNG and WebP,
// told by their leading bytes, are read, and only in forms whose decoding cost
// the headers bound: a JPEG frame that every decoder reads (baseline, extended
// or progressive, Huffman-coded) of at most four components and no more scans
// than real covers have; a PNG of at most 8 bits a sample, read without its
// text and other extras. A cover then costs at most a pass over its pixels,
// capped, for each of its scans, capped, and what is decoded holds its pixels
// alone.
//
// Thread: any; decode() is meant for WorkerPools::artwork(), and stops where it
// stands once WorkerPools::abandoning() turns true.
namespace ArtworkImage {

// Largest decoded image accepted, in pixels.
inline constexpr qint64 kMaxPixels = 16 * 1024 * 1024;
// Scans in a JPEG: libjpeg's own progressive scripts make at most 18, for four
// components; thousands make one image cost minutes.
inline constexpr int kMaxJpegScans = 32;
// The leading bytes that tell the format.
inline constexpr qsizetype kHeadBytes = 12;

// The format `head` begins as ("jpeg", "png", "webp"), or empty. Given at least
// kHeadBytes, an empty answer means the body is no cover art.
QByteArray formatOf(QByteArrayView head);

// Whether the headers of `data`, in `format`, promise a bounded decode.
bool isPlain(QByteArrayView data, const QByteArray &format);

// Decoded artwork is kept at most this large on its longer side.
inline constexpr int kMaxDecodedSide = 768;

// The body received in `pieces`, decoded at most kMaxDecodedSide on its longer
// side, with no text; null when it is no cover art of a form we read, or was
// abandoned.
QImage decode(const QList<QByteArray> &pieces);

// The PNG `data` with only the chunks that make its pixels; empty when its
// chunks are not well formed or one is critical and unknown. Its text never
// reaches a reader, which would inflate and keep it.
QByteArray pngPixelChunks(QByteArrayView data);

// A copy of `image` holding its pixels alone, none of the text a reader kept.
QImage pixelsOnly(const QImage &image);

// The memory `image` holds: its pixels and any text.
qint64 heldBytes(const QImage &image);

} // namespace ArtworkImage

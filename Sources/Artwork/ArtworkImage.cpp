#include "Artwork/ArtworkImage.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <utility>

#include <QIODevice>
#include <QImageReader>
#include <QtEndian>

#include "Foundation/AbandonableInput.h"
#include "Foundation/WorkerPools.h"

namespace {

constexpr uchar kEndOfImage = 0xD9;
constexpr uchar kStartOfScan = 0xDA;

uchar byteAt(QByteArrayView data, qsizetype at)
{
    return uchar(data[at]);
}

bool isRestart(uchar marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

// Start-of-frame markers, all eleven kinds; 0xC4, 0xC8 and 0xCC in their range are others.
bool isFrame(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Where the coded data of a scan starting at `at` ends: at the next marker, a
// 0xFF followed by neither a stuffed zero nor a restart marker.
qsizetype endOfCodedData(QByteArrayView data, qsizetype at)
{
    for (;;) {
        const qsizetype mark = data.indexOf(char(0xFF), at);
        if (mark < 0 || mark + 1 >= data.size())
            return data.size();
        const uchar next = byteAt(data, mark + 1);
        if (next != 0x00 && !isRestart(next))
            return mark;
        at = mark + 2;
    }
}

// Walks the segments: libjpeg decodes every scan it finds over the whole
// image, however often one is repeated, so their count bounds the cost.
bool jpegIsPlain(QByteArrayView data)
{
    qsizetype at = 2; // past the start-of-image marker
    int scans = 0;
    bool framed = false;
    while (at + 1 < data.size()) {
        // Bytes between segments are not ours to guess at.
        if (byteAt(data, at) != 0xFF)
            return false;
        const uchar marker = byteAt(data, at + 1);
        if (marker == 0xFF) { // a fill byte before the marker
            ++at;
            continue;
        }
        if (marker == kEndOfImage)
            break;
        if (isRestart(marker) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (at + 4 > data.size())
            break;
        const qsizetype length = (qsizetype(byteAt(data, at + 2)) << 8) | byteAt(data, at + 3);
        if (length < 2)
            return false;
        if (isFrame(marker)) {
            // Baseline, extended or progressive with Huffman coding, once.
            if (marker > 0xC2 || framed || length < 8 || at + 10 > data.size())
                return false;
            const int components = byteAt(data, at + 9);
            if (components < 1 || components > 4)
                return false;
            framed = true;
        }
        at += 2 + length;
        if (marker == kStartOfScan) {
            if (++scans > ArtworkImage::kMaxJpegScans)
                return false;
            at = endOfCodedData(data, at);
        }
    }
    return framed;
}

// The header is the first chunk: length, "IHDR", width, height, bit depth.
// Sixteen bits a sample decode to twice the memory at several times the cost,
// and no cover needs them.
bool pngIsPlain(QByteArrayView data)
{
    constexpr qsizetype kBitDepthAt = 8 + 8 + 8;
    return data.size() > kBitDepthAt && data.sliced(12, 4) == QByteArrayView("IHDR") && byteAt(data, kBitDepthAt) <= 8;
}

constexpr qsizetype kPngSignatureBytes = 8;
// Length, type, and after the data its checksum.
constexpr qsizetype kPngChunkFrameBytes = 12;
// A palette's transparency: one byte an entry, or one sample of each channel.
constexpr qsizetype kMaxTransparencyBytes = 256;

bool isPngChunkType(QByteArrayView type)
{
    return std::all_of(type.begin(), type.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

} // namespace

namespace ArtworkImage {

// The PNG with only the chunks that make its pixels: the critical ones and the
// transparency. Qt's reader keeps every text chunk as the image's text,
// inflating the compressed ones (megabytes each from a few bytes, a thousand
// times over), and a cover shows none of it. Empty when the chunks are not
// well formed, or one is critical and unknown, which no reader decodes.
QByteArray pngPixelChunks(QByteArrayView data)
{
    QByteArray kept;
    kept.reserve(data.size());
    kept.append(data.first(std::min(kPngSignatureBytes, data.size())));
    for (qsizetype at = kPngSignatureBytes; at < data.size();) {
        if (data.size() - at < kPngChunkFrameBytes)
            return {};
        const quint32 length = qFromBigEndian<quint32>(data.data() + at);
        const QByteArrayView type = data.sliced(at + 4, 4);
        if (length > quint32(data.size() - at - kPngChunkFrameBytes) || !isPngChunkType(type))
            return {};
        const qsizetype chunkBytes = kPngChunkFrameBytes + qsizetype(length);
        const bool critical = type[0] >= 'A' && type[0] <= 'Z';
        if (critical && type != "IHDR" && type != "PLTE" && type != "IDAT" && type != "IEND")
            return {};
        if (critical || (type == "tRNS" && length <= kMaxTransparencyBytes))
            kept.append(data.sliced(at, chunkBytes));
        if (type == "IEND")
            break;
        at += chunkBytes;
    }
    return kept;
}

// A copy of `image` holding its pixels alone: text that a reader kept (a
// JPEG's comments among it), its colour profile and the like stay behind.
QImage pixelsOnly(const QImage &image)
{
    QImage bare(image.size(), image.format());
    if (bare.isNull())
        return {};
    const qsizetype rowBytes = std::min(bare.bytesPerLine(), image.bytesPerLine());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bare.scanLine(y), image.constScanLine(y), size_t(rowBytes));
    return bare;
}

// Qt is never left to guess: its guess would also reach SVG and a dozen other decoders.
QByteArray formatOf(QByteArrayView head)
{
    if (head.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    if (head.size() >= 12 && head.startsWith("RIFF") && head.sliced(8, 4) == QByteArrayView("WEBP"))
        return "webp";
    return {};
}

bool isPlain(QByteArrayView data, const QByteArray &format)
{
    if (format == "jpeg")
        return jpegIsPlain(data);
    if (format == "png")
        return pngIsPlain(data);
    return format == "webp";
}

QImage decode(const QList<QByteArray> &pieces)
{
    if (WorkerPools::abandoning())
        return {};
    QByteArray data;
    data.reserve(std::accumulate(pieces.cbegin(), pieces.cend(), qsizetype(0),
                                 [](qsizetype size, const QByteArray &piece) { return size + piece.size(); }));
    for (const QByteArray &piece : pieces)
        data += piece;
    const QByteArray format = formatOf(data);
    if (format.isEmpty() || !isPlain(data, format))
        return {};
    if (format == "png") {
        data = pngPixelChunks(data);
        if (data.isEmpty())
            return {};
    }
    AbandonableInput input(std::move(data));
    QImageReader reader(&input, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Judge the allocation from the header before decoding anything.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxPixels)
        return {};
    if (std::max(size.width(), size.height()) > kMaxDecodedSide)
        reader.setScaledSize(size.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull() || WorkerPools::abandoning())
        return {};
    return pixelsOnly(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

qint64 heldBytes(const QImage &image)
{
    qint64 bytes = image.sizeInBytes();
    for (const QString &key : image.textKeys())
        bytes += (key.size() + image.text(key).size()) * qint64(sizeof(QChar));
    return bytes;
}

} // namespace ArtworkImage

// Decoding covers whose PNGs carry compressed text: a few kilobytes of body a
// chunk that a reader keeping the text inflates to 8 MB each, as many chunks as
// the PNG library lets through (about a thousand) at most.
// Reported: `body_kb`; `peak_growth_mb`, how far the process's resident peak
// rose over one decode, the most over the runs; and `cover_bound_mb`, what
// decoding one cover may cost at most: its body as read and as rebuilt for the
// reader, its largest decoded image, and the scaled copy kept.
// Run a Release build: bin/cratewise_bench --benchmark_filter=Artwork

#include <algorithm>

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QColor>
#include <QImage>

#include "Artwork/ArtworkImage.h"
#include "Artwork/ArtworkLoader.h"
#include "Support/HostileImages.h"
#include "Support/ProcessMemory.h"

namespace {

// Just under what the PNG library inflates of one chunk.
constexpr qsizetype kInflatedChunkBytes = 7900 * 1000;
constexpr double kMegabyte = 1024.0 * 1024.0;

QByteArray coverWithText(int chunks)
{
    QImage picture(256, 256, QImage::Format_RGB32);
    picture.fill(QColor(20, 140, 160));
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return HostileImages::pngWithText(plain, "zTXt", chunks, kInflatedChunkBytes);
}

void BM_ArtworkDecodeTextChunkPng(benchmark::State &state)
{
    const QList<QByteArray> body{coverWithText(int(state.range(0)))};
    if (body.first().isEmpty() || body.first().size() > ArtworkLoader::kMaxBodyBytes) {
        state.SkipWithError("the cover is no body the loader takes");
        return;
    }
    qint64 mostGrown = 0;
    for (auto _ : state) {
        ProcessMemory::resetPeak();
        const qint64 before = ProcessMemory::peakResidentBytes();
        QImage image = ArtworkImage::decode(body);
        mostGrown = std::max(mostGrown, ProcessMemory::peakResidentBytes() - before);
        if (image.isNull()) {
            state.SkipWithError("the cover did not decode");
            return;
        }
        benchmark::DoNotOptimize(image);
    }
    const qint64 bound = 2 * ArtworkLoader::kMaxBodyBytes + 4 * ArtworkImage::kMaxPixels
                         + 4 * qint64(ArtworkImage::kMaxDecodedSide) * ArtworkImage::kMaxDecodedSide;
    state.counters["body_kb"] = double(body.first().size()) / 1024.0;
    state.counters["peak_growth_mb"] = double(mostGrown) / kMegabyte;
    state.counters["cover_bound_mb"] = double(bound) / kMegabyte;
}
BENCHMARK(BM_ArtworkDecodeTextChunkPng)->Arg(10)->Arg(40)->Arg(998)->Unit(benchmark::kMillisecond);

} // namespace

// Decoding and ordering a large event state, against parsing its JSON alone.
// Run a Release build: bin/cratewise_bench

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Models/ConsoleModels.h"
#include "Models/JsonDecoder.h"

namespace {

constexpr int kCardCount = 2000;

QJsonObject card(int index, int keyNumber)
{
    QJsonObject object{
        {QStringLiteral("trackKey"),
         QStringLiteral("https://www.youtube.com/watch?v=track%1").arg(keyNumber, 5, 10, QLatin1Char('0'))},
        {QStringLiteral("title"), QStringLiteral("Song number %1").arg(index)},
        {QStringLiteral("artist"), QStringLiteral("Artist %1").arg(index % 97)},
        {QStringLiteral("requests"), index % 9},
        {QStringLiteral("score"), (index % 13) / 13.0},
        {QStringLiteral("tables"), QJsonArray{QString::number(index % 20), QString::number(index % 7)}},
        {QStringLiteral("untabled"), index % 3},
        {QStringLiteral("state"), index % 2 ? QStringLiteral("pending") : QStringLiteral("approved")},
        {QStringLiteral("pinned"), index % 50 == 0},
        {QStringLiteral("firstRequestedAt"), QStringLiteral("2025-05-01T20:%1:%2Z")
                                                 .arg(index % 60, 2, 10, QLatin1Char('0'))
                                                 .arg(index / 60 % 60, 2, 10, QLatin1Char('0'))},
    };
    if (index % 4 == 0)
        object.insert(QStringLiteral("artworkUrl"), QStringLiteral("https://img.example/%1.jpg").arg(index));
    return object;
}

// Half the cards queued, half pending; every tenth pending card repeats a
// queued track key so the merge has duplicates to settle.
QByteArray payloadJson()
{
    QJsonArray queue;
    QJsonArray pending;
    for (int i = 0; i < kCardCount / 2; ++i)
        queue.append(card(i, i));
    for (int i = kCardCount / 2; i < kCardCount; ++i)
        pending.append(card(i, i % 10 == 0 ? i - kCardCount / 2 : i));
    QJsonArray tallies;
    for (int i = 0; i < 12; ++i)
        tallies.append(QJsonObject{{QStringLiteral("genre"), QStringLiteral("Genre %1").arg(i)},
                                   {QStringLiteral("count"), i * 3},
                                   {QStringLiteral("tables"), QJsonArray{QStringLiteral("1"), QStringLiteral("2")}},
                                   {QStringLiteral("untabled"), i}});
    const QJsonObject payload{
        {QStringLiteral("totalVoters"), 812},
        {QStringLiteral("tablesReporting"), 40},
        {QStringLiteral("tallies"), tallies},
        {QStringLiteral("syncedAt"), 1714593600.125},
        {QStringLiteral("joins"), QJsonObject{{QStringLiteral("joined"), 900},
                                              {QStringLiteral("joinedTables"), 40},
                                              {QStringLiteral("guestCount"), 1000},
                                              {QStringLiteral("rate"), 0.9}}},
        {QStringLiteral("mode"), QStringLiteral("dancing")},
        {QStringLiteral("autoAdvanceAt"), QStringLiteral("2025-05-01T23:00:00Z")},
        {QStringLiteral("queue"), queue},
        {QStringLiteral("pending"), pending},
    };
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

const QByteArray &fixture()
{
    static const QByteArray bytes = payloadJson();
    return bytes;
}

void BM_ParseJsonOnly(benchmark::State &state)
{
    const QByteArray &bytes = fixture();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseJsonOnly)->Unit(benchmark::kMicrosecond);

void BM_DecodeAndOrderRequests(benchmark::State &state)
{
    const QByteArray &bytes = fixture();
    for (auto _ : state) {
        std::optional<ConsolePayload> payload = decodeJSON<ConsolePayload>(bytes);
        if (!payload) {
            state.SkipWithError("fixture did not decode");
            break;
        }
        QList<QueueCard> cards = payload->requestCards();
        benchmark::DoNotOptimize(cards);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeAndOrderRequests)->Unit(benchmark::kMicrosecond);

void BM_OrderRequestsOnly(benchmark::State &state)
{
    const ConsolePayload payload = decodeJSON<ConsolePayload>(fixture()).value();
    for (auto _ : state) {
        QList<QueueCard> cards = payload.requestCards();
        benchmark::DoNotOptimize(cards);
    }
}
BENCHMARK(BM_OrderRequestsOnly)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

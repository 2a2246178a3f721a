// Decoding and ordering a large event state, against parsing its JSON alone;
// and reading states as the console reads them off the network, in pieces of
// a megabyte, with ten times the requests and with oversized guest fields.
// Run a Release build: bin/cratewise_bench

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

#include "Models/ConsoleModels.h"
#include "Models/ConsoleStateReader.h"
#include "Models/JsonDecoder.h"

namespace {

// Split evenly between the queue and pending lists, so each gets 1000 cards; the tenTimes state
// passes 20,000 instead.
constexpr int kCardCount = 2000;

// Takes the key number apart from the index so that two cards can share a track key and still
// differ in title, artist and counts. Every field is computed from the arguments, so each run
// measures the same bytes. The time puts index % 60 in the minutes and index / 60 % 60 in the
// seconds: index 125 gives 20:05:02.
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
    // Three cards in four leave the field out altogether, so decoding meets both a present and an
    // absent cover. Index 0 has one, which the fiveLongKeys state relies on.
    if (index % 4 == 0)
        object.insert(QStringLiteral("artworkUrl"), QStringLiteral("https://img.example/%1.jpg").arg(index));
    return object;
}

// Half the cards queued, half pending; every tenth pending card repeats a
// queued track key so the merge has duplicates to settle.
QByteArray payloadJson(int cardCount = kCardCount)
{
    QJsonArray queue;
    QJsonArray pending;
    for (int i = 0; i < cardCount / 2; ++i)
        queue.append(card(i, i));
    // With 2000 cards, i = 1000 takes key 0, i = 1010 key 10, and so on up to i = 1990 with key
    // 990: 100 pending cards repeat a key from the first loop, leaving 1900 distinct keys.
    for (int i = cardCount / 2; i < cardCount; ++i)
        pending.append(card(i, i % 10 == 0 ? i - cardCount / 2 : i));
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
    // The compact form matters beyond size: stateJson searches these bytes for "title":"Song
    // number with no space after the colon. Indented output would put one there, and the
    // replacements would then match nothing without any error.
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

const QByteArray &fixture()
{
    // Built on the first call and kept until the process ends. The benchmarks call this before
    // their timed loop, so building the JSON is not measured.
    static const QByteArray bytes = payloadJson();
    return bytes;
}

void BM_ParseJsonOnly(benchmark::State &state)
{
    const QByteArray &bytes = fixture();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        // Keeps the optimizer from dropping a parse whose result is otherwise unused.
        benchmark::DoNotOptimize(document);
    }
    // Turns the time into bytes per second, so the parse rate can be set against that of the
    // decoding benchmarks on the same input.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseJsonOnly)->Unit(benchmark::kMicrosecond);

void BM_DecodeAndOrderRequests(benchmark::State &state)
{
    const QByteArray &bytes = fixture();
    for (auto _ : state) {
        const DecodeResult<ConsolePayload> payload = decodeJSON<ConsolePayload>(bytes);
        if (!payload) {
            state.SkipWithError("fixture did not decode");
            // SkipWithError does not leave a range-based loop by itself, so the break is needed to
            // keep the failed result from being dereferenced below.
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
    // Decoded once, outside the timed loop, so the iterations measure requestCards() alone.
    // Together with the benchmark above this shows how much of its time is ordering.
    const ConsolePayload payload = decodeJSON<ConsolePayload>(fixture()).value();
    for (auto _ : state) {
        QList<QueueCard> cards = payload.requestCards();
        benchmark::DoNotOptimize(cards);
    }
}
BENCHMARK(BM_OrderRequestsOnly)->Unit(benchmark::kMicrosecond);

// The states the console reads below, by name.
enum class State { usual, tenTimes, longTitles, titlePastReplies, fiveLongKeys };

// Builds each state on first use and hands out the same bytes afterwards. The returned reference
// stays valid when other states are added, because std::map does not move its elements on
// insertion.
const QByteArray &stateJson(State which)
{
    static std::map<State, QByteArray> made;
    QByteArray &bytes = made[which];
    if (!bytes.isEmpty())
        return bytes;
    // The beginning shared by all titles. Replacing it without a number reaches every card.
    const QByteArray title = R"("title":"Song number )";
    switch (which) {
    case State::usual:
        bytes = payloadJson();
        break;
    case State::tenTimes:
        bytes = payloadJson(10 * kCardCount);
        break;
    case State::longTitles: // every request's title is 100 KB
        bytes = payloadJson();
        // Puts 100,000 letters before each of the 2000 titles, which adds about 200 MB to the
        // reply.
        bytes.replace(title, R"("title":")" + QByteArray(100 * 1000, 'y') + "Song number ");
        break;
    case State::titlePastReplies: // one title of 17 MB
        bytes = payloadJson();
        // The closing quote is part of the search text, so number 7 matches but 70 or 700 does
        // not. At 17,000,000 bytes the title runs across at least 17 of the pieces fed to the
        // reader.
        bytes.replace(R"("title":"Song number 7")", R"("title":")" + QByteArray(17 * 1000 * 1000, 'y') + '"');
        break;
    case State::fiveLongKeys: // five track keys of 3 MB, one with a cover address of 3 MB
        bytes = payloadJson();
        for (int i = 0; i < 5; ++i) {
            // Padded to five digits as card() writes it: 3 becomes 00003.
            const QByteArray key =
                "https://www.youtube.com/watch?v=track" + QByteArray::number(i).rightJustified(5, '0');
            // Both quotes are matched, so the whole key is replaced and nothing else. Key 00000
            // also belongs to pending card 1000; both copies change alike and remain duplicates,
            // so the five keys add six runs of 3 MB.
            bytes.replace('"' + key + '"', '"' + key + "&pad=" + QByteArray(3 * 1000 * 1000, 'p') + '"');
        }
        // Covers are numbered by index, not by key, so this matches the first queued card alone,
        // the one whose track key was lengthened too.
        bytes.replace(R"("https://img.example/0.jpg")",
                      R"("https://img.example/0.jpg?q=)" + QByteArray(3 * 1000 * 1000, 'a') + '"');
        break;
    }
    return bytes;
}

// As the network hands a long reply over.
constexpr qsizetype kPieceBytes = 1024 * 1024;

// Feeds the reader until the bytes run out or it reports a status other than reading, then lets
// finish() give the result in either case. An empty input goes straight to finish().
std::optional<QByteArray> readInPieces(const QByteArray &bytes)
{
    ConsoleStateReader reader;
    for (qsizetype at = 0; at < bytes.size(); at += kPieceBytes) {
        // The view refers to the caller's bytes without copying them. The minimum shortens the
        // last piece, since sliced() must stay within the view: 2,500,000 bytes go in as 1,048,576
        // twice and then 402,848.
        if (reader.take(QByteArrayView(bytes).sliced(at, std::min(kPieceBytes, bytes.size() - at)))
            != ConsoleStateReader::Status::reading)
            break;
    }
    return reader.finish();
}

// The reader alone, which runs as the reply arrives.
void BM_ReadState(benchmark::State &state, State which)
{
    // Fetched before the loop, so making a state of many megabytes is not timed.
    const QByteArray &bytes = stateJson(which);
    qsizetype kept = 0;
    for (auto _ : state) {
        std::optional<QByteArray> compact = readInPieces(bytes);
        if (!compact) {
            state.SkipWithError("the state was not read");
            break;
        }
        kept = compact->size();
        benchmark::DoNotOptimize(compact);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["replyMB"] = double(bytes.size()) / 1e6;
    // The size of the reader's output from the last iteration, next to replyMB in the same unit of
    // a million bytes, shows how much of the reply is left for decoding.
    state.counters["keptMB"] = double(kept) / 1e6;
}
// The second argument becomes the suffix of the benchmark's name and the third is passed as
// `which`. A state is built when a benchmark using it first runs, so filtering one out also avoids
// its memory.
BENCHMARK_CAPTURE(BM_ReadState, usual, State::usual)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadState, tenTimes, State::tenTimes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadState, longTitles, State::longTitles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadState, titlePastReplies, State::titlePastReplies)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadState, fiveLongKeys, State::fiveLongKeys)->Unit(benchmark::kMillisecond);

// Everything a poll does with the reply: reading, decoding, ordering.
void BM_ReadDecodeAndOrder(benchmark::State &state, State which)
{
    const QByteArray &bytes = stateJson(which);
    for (auto _ : state) {
        const std::optional<QByteArray> compact = readInPieces(bytes);
        // A refused reply becomes a failed result holding this text, so the check below handles a
        // refusal and a decoding error alike.
        const DecodeResult<ConsolePayload> payload =
            compact ? decodeJSON<ConsolePayload>(*compact) : QStringLiteral("the reader refused it");
        if (!payload) {
            state.SkipWithError("the state did not decode");
            break;
        }
        QList<QueueCard> cards = payload->requestCards();
        benchmark::DoNotOptimize(cards);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK_CAPTURE(BM_ReadDecodeAndOrder, usual, State::usual)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDecodeAndOrder, tenTimes, State::tenTimes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDecodeAndOrder, longTitles, State::longTitles)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDecodeAndOrder, titlePastReplies, State::titlePastReplies)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadDecodeAndOrder, fiveLongKeys, State::fiveLongKeys)->Unit(benchmark::kMillisecond);

// Decoding the whole reply as it came, as before it was read in pieces.
void BM_DecodeWholeAndOrder(benchmark::State &state, State which)
{
    // The same bytes as the benchmark above, so for a given state the difference is the cost or
    // gain of going through the reader first.
    const QByteArray &bytes = stateJson(which);
    for (auto _ : state) {
        const DecodeResult<ConsolePayload> payload = decodeJSON<ConsolePayload>(bytes);
        if (!payload) {
            state.SkipWithError("the state did not decode");
            break;
        }
        QList<QueueCard> cards = payload->requestCards();
        benchmark::DoNotOptimize(cards);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
// Registered for three of the five states; the two with single values of several megabytes are
// measured through the reader alone.
BENCHMARK_CAPTURE(BM_DecodeWholeAndOrder, usual, State::usual)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeWholeAndOrder, tenTimes, State::tenTimes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeWholeAndOrder, longTitles, State::longTitles)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies the main function, which must stand outside the unnamed namespace, and handles the
// library's options, such as --benchmark_filter=BM_ReadState to run one group.
BENCHMARK_MAIN();

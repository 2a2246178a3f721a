#include <cstddef>
#include <cstdint>

#include <QJsonDocument>

#include "Models/ConsoleModels.h"
#include "Models/ConsoleStateReader.h"
#include "Models/JsonDecoder.h"

// Reads a state with a text limit of a few bytes, so that texts are cut at
// every kind of character, in one piece and in two split where the input says:
// both must keep the same. Whatever the decoder reads, the reader must read,
// and what it keeps must parse; with the usual limits, which a short reply
// never reaches, it must parse to the same document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    ConsoleStateReader::Limits limits;
    limits.textBytes = 1 + control % 16;
    const qsizetype split = bytes.isEmpty() ? 0 : (control * 7919) % (bytes.size() + 1);

    const std::optional<QByteArray> whole = ConsoleStateReader::read(bytes, nullptr, limits);
    ConsoleStateReader reader(limits);
    if (reader.take(QByteArrayView(bytes).first(split)) == ConsoleStateReader::Status::reading)
        reader.take(QByteArrayView(bytes).sliced(split));
    if (reader.finish() != whole)
        __builtin_trap();

    const DecodeResult<QJsonValue> before = JsonDecoding::parseDocument(bytes);
    if (before && !whole)
        __builtin_trap();
    if (whole) {
        if (whole->size() > bytes.size())
            __builtin_trap();
        if (before && !JsonDecoding::parseDocument(*whole))
            __builtin_trap();
        (void)decodeJSON<ConsolePayload>(*whole);
    }
    if (before && bytes.size() < 1000) {
        const std::optional<QByteArray> kept = ConsoleStateReader::read(bytes, nullptr, {});
        if (!kept || JsonDecoding::parseDocument(*kept) != before)
            __builtin_trap();
    }
    return 0;
}

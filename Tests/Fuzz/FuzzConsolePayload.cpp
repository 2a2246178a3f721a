/*
 * Feeds fuzzer bytes to the console payload decoder and traps if there are more cards than queue
 * and pending entries together, or if the round trip changes the payload. Input that does not
 * decode ends the run quietly.
 */
#include <cstddef>
#include <cstdint>

#include <QJsonDocument>

#include "Models/ConsoleModels.h"
#include "Models/JsonDecoder.h"

// Decodes, orders and re-encodes; an encoded payload must decode to an equal one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Borrows the fuzzer's buffer without copying, so it is valid only during this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const DecodeResult<ConsolePayload> payload = decodeJSON<ConsolePayload>(bytes);
    if (!payload)
        return 0;
    const QList<QueueCard> cards = payload->requestCards();
    if (cards.size() > payload->queue.size() + payload->pending.size())
        __builtin_trap();
    const QByteArray encoded = QJsonDocument(payload->encode()).toJson(QJsonDocument::Compact);
    if (decodeJSON<ConsolePayload>(encoded) != payload)
        __builtin_trap();
    return 0;
}

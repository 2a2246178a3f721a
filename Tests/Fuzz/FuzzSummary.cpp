/*
 * Decodes fuzzer bytes as a summary payload and ignores the outcome, so only a crash or a
 * sanitizer report fails.
 */
#include <cstddef>
#include <cstdint>

#include "Models/SummaryModels.h"
#include "Models/JsonDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto decoded = decodeJSON<SummaryPayload>(bytes);
    if (!decoded)
        return 0;
    return 0;
}

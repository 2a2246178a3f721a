/*
 * Decodes fuzzer bytes as a session list and calls the date and status accessors of each session,
 * discarding the results: only a crash or a sanitizer report counts as a failure.
 */
#include <cstddef>
#include <cstdint>

#include "Models/AccountModels.h"
#include "Models/JsonDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto decoded = decodeJSON<QList<SessionSummary>>(bytes);
    if (!decoded)
        return 0;
    for (const SessionSummary &session : decoded.value()) {
        (void)session.createdDate();
        (void)session.statusLabel();
    }
    return 0;
}

#include <cstddef>
#include <cstdint>

#include "Models/AccountModels.h"
#include "Models/JsonDecoder.h"
#include "Models/Rfc3339.h"

// The small replies of the sign-in steps, and the date parser on the raw text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)decodeJSON<RequestCodeResult>(bytes);
    (void)decodeJSON<VerifyCodeResult>(bytes);
    (void)parseRfc3339(QString::fromUtf8(bytes));
    return 0;
}

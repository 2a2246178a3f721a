#pragma once

#include <QString>

#include "Auth/DeepLinkCode.h"
#include "Auth/DeepLinkError.h"
#include "Foundation/Result.h"

// Reads a sign-in link: any scheme, the host exactly "verify", and the query items
// "email" and "code". Path, fragment and other items are ignored.
namespace DeepLinkParser {

// Takes the link as text because QUrl lower-cases hosts, and "VERIFY" must be refused.
// The first "email" and the first "code" items win; both must have a non-empty value.
// Values are percent-decoded; a '+' stays a '+'.
Result<DeepLinkCode, DeepLinkError> parse(const QString &link);

} // namespace DeepLinkParser

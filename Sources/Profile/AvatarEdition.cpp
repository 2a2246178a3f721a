/*
 * Converts portrait editions to text and back; the reverse lookup compares against rawValue(), so
 * the spellings live in one place.
 */
#include "Profile/AvatarEdition.h"

namespace AvatarEditions {

QString rawValue(AvatarEdition edition)
{
    switch (edition) {
    case AvatarEdition::dj:
        return QStringLiteral("dj");
    case AvatarEdition::original:
        return QStringLiteral("original");
    }
    return {};
}

std::optional<AvatarEdition> fromRawValue(QStringView text)
{
    for (AvatarEdition edition : allCases) {
        if (text == rawValue(edition))
            return edition;
    }
    // Matching is case-sensitive: "DJ" ends up here.
    return std::nullopt;
}

} // namespace AvatarEditions

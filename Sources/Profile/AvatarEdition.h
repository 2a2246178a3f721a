#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QStringView>

// The two portrait editions. The DJ edition wears headphones and is the one printed
// inside the QR codes of the table cards.
enum class AvatarEdition { dj, original };

namespace AvatarEditions {

// Every edition, in the order the editor lists them.
inline constexpr std::array<AvatarEdition, 2> allCases{AvatarEdition::dj, AvatarEdition::original};

// "dj" or "original".
QString rawValue(AvatarEdition edition);
std::optional<AvatarEdition> fromRawValue(QStringView text);

} // namespace AvatarEditions

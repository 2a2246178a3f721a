#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "Profile/AvatarEdition.h"

// The one definition of avatar seeds and of the way any seed, well-formed or not,
// picks one of the 16 built-in portraits. Nothing else parses a seed, except the
// DJ-edition test below.
//
// A seed as written here: the account key unchanged, "|character|", the portrait
// index 0–15 in decimal, and "|edition|dj" for the DJ edition. Indices run 0–15
// everywhere; only resource names count from 1.
class HumanAvatarCatalog {
public:
    HumanAvatarCatalog() = delete;

    static constexpr int kPortraitCount = 16;

    static QString seed(const QString &accountKey, int index, AvatarEdition edition);

    // The portrait index of any seed, always 0–15. The number after the last
    // "|character|" counts when it is a plain signed decimal in range; every other
    // seed (a bare account key, say) maps through its SHA-256 digest to 0–4.
    static int index(const QString &seed);

    // "HumanAvatar-1" … "HumanAvatar-16" or "DJAvatar-1" … "DJAvatar-16". With no
    // edition given, the seed's own suffix decides.
    static QString assetName(const QString &seed, std::optional<AvatarEdition> edition = std::nullopt);

    // The 16 captions, shared by both editions, in index order.
    static const QStringList &names();

    // Trimmed and lower-cased, the seed ends with "|edition|dj".
    static bool isDJEditionSeed(const QString &seed);
    // The edition a seed names by itself.
    static AvatarEdition edition(const QString &seed);
};

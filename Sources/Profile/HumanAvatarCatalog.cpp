#include "Profile/HumanAvatarCatalog.h"

#include <QCryptographicHash>

namespace {

const QString kCharacterSeparator = QStringLiteral("|character|");
const QString kDJSuffix = QStringLiteral("|edition|dj");

// QString::trimmed drops exactly the Unicode white space and line breaks; toLower
// applies the full (multi-character) case mappings.
QString normalised(const QString &seed)
{
    return seed.trimmed().toLower();
}

// ASCII digits with an optional leading sign and nothing else; leading zeros are
// fine. Any value outside 0–15 (however long the digits run) is no index.
std::optional<int> portraitNumber(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value >= HumanAvatarCatalog::kPortraitCount)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

} // namespace

QString HumanAvatarCatalog::seed(const QString &accountKey, int index, AvatarEdition edition)
{
    QString seed = accountKey + kCharacterSeparator + QString::number(index);
    if (edition == AvatarEdition::dj)
        seed += kDJSuffix;
    return seed;
}

int HumanAvatarCatalog::index(const QString &seed)
{
    QString text = normalised(seed);
    if (text.endsWith(kDJSuffix))
        text.chop(kDJSuffix.size());

    // The text after the last separator as a left-to-right split finds it, so
    // overlapping occurrences ("|character|character|5") do not count twice.
    qsizetype tailStart = -1;
    for (qsizetype at = text.indexOf(kCharacterSeparator); at >= 0; at = text.indexOf(kCharacterSeparator, tailStart)) {
        tailStart = at + kCharacterSeparator.size();
    }
    if (tailStart >= 0) {
        if (const auto number = portraitNumber(QStringView(text).mid(tailStart)))
            return *number;
    }

    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return int(quint8(digest.at(0)) % 5);
}

QString HumanAvatarCatalog::assetName(const QString &seed, std::optional<AvatarEdition> edition)
{
    const AvatarEdition shown = edition.value_or(HumanAvatarCatalog::edition(seed));
    const QString prefix = shown == AvatarEdition::dj ? QStringLiteral("DJAvatar") : QStringLiteral("HumanAvatar");
    return prefix + QLatin1Char('-') + QString::number(index(seed) + 1);
}

const QStringList &HumanAvatarCatalog::names()
{
    static const QStringList captions{
        QStringLiteral("Sikh \u00b7 turban"), QStringLiteral("Natural curls"),      QStringLiteral("Side sweep"),
        QStringLiteral("Soft waves"),         QStringLiteral("Textured crop"),      QStringLiteral("Rose hijab"),
        QStringLiteral("Curly crop"),         QStringLiteral("Medium locs"),        QStringLiteral("Braided bun"),
        QStringLiteral("Round glasses"),      QStringLiteral("Long straight hair"), QStringLiteral("Wavy crop"),
        QStringLiteral("Classic bob"),        QStringLiteral("Silver pixie"),       QStringLiteral("Side braid"),
        QStringLiteral("Curls & glasses"),
    };
    return captions;
}

bool HumanAvatarCatalog::isDJEditionSeed(const QString &seed)
{
    return normalised(seed).endsWith(kDJSuffix);
}

AvatarEdition HumanAvatarCatalog::edition(const QString &seed)
{
    return isDJEditionSeed(seed) ? AvatarEdition::dj : AvatarEdition::original;
}

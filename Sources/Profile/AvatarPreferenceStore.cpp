#include "Profile/AvatarPreferenceStore.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>

#include "Models/AccountSession.h"
#include "Models/JsonDecoder.h"

namespace {

using PreferenceMap = QHash<QString, AvatarPreference>;

QString normalisedKey(const QString &accountKey)
{
    return accountKey.trimmed().toLower();
}

QString digestOf(const QString &normalised)
{
    return QString::fromLatin1(QCryptographicHash::hash(normalised.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Seeds are made from the account key: a seed starting with it (in any case) is
// stored with the entry's digest in its place, and given back with the normalised
// key, as the account record keeps its seed.
AvatarPreference hidingKey(AvatarPreference preference, const QString &normalised, const QString &digest)
{
    if (!normalised.isEmpty() && preference.seed.startsWith(normalised, Qt::CaseInsensitive))
        preference.seed = digest + preference.seed.mid(normalised.size());
    return preference;
}

AvatarPreference showingKey(AvatarPreference preference, const QString &normalised, const QString &digest)
{
    if (preference.seed.startsWith(digest))
        preference.seed = normalised + preference.seed.mid(digest.size());
    return preference;
}

bool isDigest(const QString &member)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    return digest.match(member).hasMatch();
}

QString settingsKey()
{
    return QString::fromLatin1(AvatarPreferenceStore::kSettingsKey);
}

// The stored map, or none when there is none or any part of it does not decode.
std::optional<PreferenceMap> storedMap()
{
    const QVariant stored = QSettings().value(settingsKey());
    if (!stored.isValid())
        return std::nullopt;
    const DecodeResult<QJsonValue> root = JsonDecoding::parseDocument(stored.toByteArray());
    if (!root || !root->isObject())
        return std::nullopt;
    const QJsonObject object = root->toObject();
    PreferenceMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        DecodeResult<AvatarPreference> preference = AvatarPreference::decode(it.value());
        if (!preference)
            return std::nullopt;
        // An older version's entry, under the address: the digest's own entry is newer.
        if (isDigest(it.key()))
            map.insert(it.key(), std::move(preference).value());
        else if (const QString digest = digestOf(it.key()); !object.contains(digest))
            map.insert(digest, hidingKey(std::move(preference).value(), it.key(), digest));
    }
    return map;
}

void store(const PreferenceMap &map)
{
    QSettings settings;
    if (map.isEmpty()) {
        settings.remove(settingsKey());
        return;
    }
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it->encode());
    settings.setValue(settingsKey(), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

std::optional<AvatarPreference> AvatarPreferenceStore::preference(const QString &accountKey)
{
    const std::optional<PreferenceMap> map = storedMap();
    if (!map)
        return std::nullopt;
    const QString digest = entryKey(accountKey);
    const auto entry = map->constFind(digest);
    if (entry == map->constEnd())
        return std::nullopt;
    AvatarPreference preference = showingKey(*entry, normalisedKey(accountKey), digest);
    if (preference.photoFilename && !AccountSession::isAcceptedPhotoFilename(*preference.photoFilename))
        preference.photoFilename.reset();
    return preference;
}

void AvatarPreferenceStore::save(const AvatarPreference &preference, const QString &accountKey)
{
    PreferenceMap map = storedMap().value_or(PreferenceMap());
    const QString digest = entryKey(accountKey);
    map.insert(digest, hidingKey(preference, normalisedKey(accountKey), digest));
    store(map);
}

void AvatarPreferenceStore::remove(const QString &accountKey)
{
    PreferenceMap map = storedMap().value_or(PreferenceMap());
    map.remove(entryKey(accountKey));
    store(map);
}

void AvatarPreferenceStore::forgetAddresses()
{
    const std::optional<PreferenceMap> map = storedMap();
    if (!map) {
        QSettings().remove(settingsKey());
        return;
    }
    store(*map);
}

QString AvatarPreferenceStore::entryKey(const QString &accountKey)
{
    return digestOf(normalisedKey(accountKey));
}

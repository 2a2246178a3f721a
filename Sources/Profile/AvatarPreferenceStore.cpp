#include "Profile/AvatarPreferenceStore.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include "Models/AccountSession.h"
#include "Models/JsonDecoder.h"

namespace {

using PreferenceMap = QHash<QString, AvatarPreference>;

QString normalisedKey(const QString &accountKey)
{
    return accountKey.trimmed().toLower();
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
    const std::optional<QJsonValue> root = JsonDecoding::parseDocument(stored.toByteArray(), nullptr);
    if (!root || !root->isObject())
        return std::nullopt;
    const QJsonObject object = root->toObject();
    PreferenceMap map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<AvatarPreference> preference = AvatarPreference::decode(it.value());
        if (!preference)
            return std::nullopt;
        map.insert(it.key(), std::move(*preference));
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
    const auto entry = map->constFind(normalisedKey(accountKey));
    if (entry == map->constEnd())
        return std::nullopt;
    AvatarPreference preference = *entry;
    if (preference.photoFilename && !AccountSession::isAcceptedPhotoFilename(*preference.photoFilename))
        preference.photoFilename.reset();
    return preference;
}

void AvatarPreferenceStore::save(const AvatarPreference &preference, const QString &accountKey)
{
    PreferenceMap map = storedMap().value_or(PreferenceMap());
    map.insert(normalisedKey(accountKey), preference);
    store(map);
}

void AvatarPreferenceStore::remove(const QString &accountKey)
{
    PreferenceMap map = storedMap().value_or(PreferenceMap());
    map.remove(normalisedKey(accountKey));
    store(map);
}

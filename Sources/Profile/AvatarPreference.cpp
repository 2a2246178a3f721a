#include "Profile/AvatarPreference.h"

#include "Models/JsonDecoder.h"

std::optional<AvatarPreference> AvatarPreference::decode(const QJsonValue &value, QString *error)
{
    JsonObjectReader reader(value, error);
    AvatarPreference preference{reader.text("seed"), reader.optionalText("photoFilename")};
    return reader.finish(std::move(preference));
}

QJsonObject AvatarPreference::encode() const
{
    QJsonObject object{{QStringLiteral("seed"), seed}};
    if (photoFilename)
        object.insert(QStringLiteral("photoFilename"), *photoFilename);
    return object;
}

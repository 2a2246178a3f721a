#include "Profile/AvatarPreference.h"

#include "Models/JsonDecoder.h"

DecodeResult<AvatarPreference> AvatarPreference::decode(const QJsonValue &value)
{
    JsonObjectReader reader(value);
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

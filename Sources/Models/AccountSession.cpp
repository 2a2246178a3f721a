#include "Models/AccountSession.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "Models/JsonDecoder.h"

namespace {

// QString::trimmed removes exactly the Unicode white space and line breaks
// (Z* categories, U+0009–U+000D, U+0085).
QString trimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? text->trimmed() : QString();
}

// The host, or the whole URL when it has none (a file URL, say).
QString originText(const QUrl &url)
{
    const QString host = url.host();
    return host.isEmpty() ? QString::fromUtf8(url.toEncoded()) : host;
}

} // namespace

AccountSession AccountSession::make(QUrl baseURL, QString displayName, std::optional<QString> accountKey,
                                    std::optional<QString> avatarSeed, std::optional<QString> avatarPhotoFilename)
{
    const QString seed = trimmedOrEmpty(avatarSeed);
    const QString key = trimmedOrEmpty(accountKey);
    const QString origin = originText(baseURL);

    AccountSession session;
    // The key falls back to the seed as it is and to the untrimmed name; the seed
    // itself is lower-cased and falls back to the trimmed name. Stored keys depend on
    // these exact rules, so they stay asymmetric.
    if (!key.isEmpty())
        session.accountKey = key.toLower();
    else if (!seed.isEmpty())
        session.accountKey = seed;
    else
        session.accountKey = origin + QLatin1Char('|') + displayName;
    session.avatarSeed = !seed.isEmpty() ? seed.toLower() : origin + QLatin1Char('|') + displayName.trimmed();
    session.baseURL = std::move(baseURL);
    session.displayName = std::move(displayName);
    session.avatarPhotoFilename = std::move(avatarPhotoFilename);
    return session;
}

bool AccountSession::isAcceptedPhotoFilename(const QString &name)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("profile-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.(jpg|png)")));
    return pattern.match(name).hasMatch();
}

DecodeResult<AccountSession> AccountSession::decode(const QByteArray &json)
{
    return decodeJSON<AccountSession>(json);
}

DecodeResult<AccountSession> AccountSession::decode(const QJsonValue &value)
{
    JsonObjectReader reader(value);
    const QString base = reader.text("baseURL");
    QString displayName = reader.text("displayName");
    std::optional<QString> accountKey = reader.optionalText("accountKey");
    std::optional<QString> avatarSeed = reader.optionalText("avatarSeed");
    std::optional<QString> photo = reader.optionalText("avatarPhotoFilename");
    if (reader.failed())
        return reader.error();

    const QUrl baseURL(base, QUrl::StrictMode);
    if (baseURL.isEmpty() || !baseURL.isValid())
        return QStringLiteral("baseURL: not a valid URL");
    if (photo && !isAcceptedPhotoFilename(*photo))
        photo.reset();

    return make(baseURL, std::move(displayName), std::move(accountKey), std::move(avatarSeed), std::move(photo));
}

QByteArray AccountSession::encode() const
{
    QJsonObject object{
        {QStringLiteral("baseURL"), QString::fromUtf8(baseURL.toEncoded())},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("accountKey"), accountKey},
        {QStringLiteral("avatarSeed"), avatarSeed},
    };
    if (avatarPhotoFilename)
        object.insert(QStringLiteral("avatarPhotoFilename"), *avatarPhotoFilename);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

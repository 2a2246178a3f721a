#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include "Models/JsonDecoder.h"

// The signed-in DJ. Always built through make(), so the account key and the avatar
// seed have one shape whether they come from sign-in, the secret store or an update.
struct AccountSession {
    QUrl baseURL;
    QString displayName;
    QString accountKey;
    QString avatarSeed;
    std::optional<QString> avatarPhotoFilename;

    // Trims key and seed, lower-cases them, and falls back to "<host>|<name>" when
    // both are empty. Base URL, display name and photo name are kept as given.
    static AccountSession make(QUrl baseURL, QString displayName, std::optional<QString> accountKey = {},
                               std::optional<QString> avatarSeed = {}, std::optional<QString> avatarPhotoFilename = {});

    // The stored JSON form. "baseURL" and "displayName" are required; the other three
    // may be missing or null. A photo name that is not one of our own bare
    // "profile-<uuid>.jpg|png" names reads as absent, so a stored record can never
    // point a file operation outside the photo folder.
    static DecodeResult<AccountSession> decode(const QByteArray &json);
    static DecodeResult<AccountSession> decode(const QJsonValue &value);
    // Compact JSON; the photo member is left out when there is none.
    QByteArray encode() const;

    static bool isAcceptedPhotoFilename(const QString &name);

    bool operator==(const AccountSession &) const = default;
};

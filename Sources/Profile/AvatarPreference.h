#pragma once

#include <optional>

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "Models/JsonDecoder.h"

// An account's picture choice: the portrait seed, kept even while a photo is used
// (it is the fallback picture and what the QR cards show), and the bare file name
// of an uploaded photo, absent when the portrait is the choice.
struct AvatarPreference {
    QString seed;
    std::optional<QString> photoFilename = std::nullopt;

    // "seed" is required; "photoFilename" may be missing or null.
    static DecodeResult<AvatarPreference> decode(const QJsonValue &value);
    // "photoFilename" is left out when there is none.
    QJsonObject encode() const;

    bool operator==(const AvatarPreference &) const = default;
};

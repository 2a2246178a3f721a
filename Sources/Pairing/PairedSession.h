#pragma once

#include <optional>

#include <QString>
#include <QUrl>

#include "Models/AccountModels.h"

// The handle of one event whose live console is open: where its console requests go
// and what to show for it. Held in memory only; never stored or sent.
struct PairedSession {
    QUrl baseURL;
    QString token;
    std::optional<QString> eventName;
    std::optional<QString> code;
    std::optional<QrMode> qrMode;

    bool operator==(const PairedSession &) const = default;
};

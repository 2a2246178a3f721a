#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QUrl>

#include "Models/AccountModels.h"

// One guest link of an event and where its card goes: the public web origin,
// then "j", the guest code and, for a per-table event, the table number, each
// as one path segment. Guest links are built here and nowhere else.
struct GuestLink {
    QString label;
    QUrl url;

    static inline const QString kBoothLabel = QStringLiteral("DJ Booth");

    // The text a guest's phone reads: the QR payload, the NFC tag's URL.
    QString text() const { return url.toString(QUrl::FullyEncoded); }

    // A code that can stand as a path segment: not empty, "." or ".." (which a
    // browser would fold into the path and lead the guest elsewhere).
    static bool isUsableCode(const QString &code);

    // The link of `code` on the web origin of `baseURL`, with the table number
    // as one more segment when given. Only for usable codes.
    static QUrl urlFor(const QUrl &baseURL, const QString &code, std::optional<int> table = std::nullopt);

    // The links of an event in card order: one "DJ Booth" link for a single-code
    // event, "Table 1" … "Table <tableCount>" for a per-table event. None when the
    // code is not usable.
    static QList<GuestLink> forEvent(const QUrl &baseURL, const QString &code, QrMode qrMode, int tableCount);

    // The link of table `table` (from 1) of a per-table event.
    static GuestLink forTable(const QUrl &baseURL, const QString &code, int table);

    bool operator==(const GuestLink &) const = default;
};

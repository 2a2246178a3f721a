#pragma once

#include <optional>

#include <QString>

// What the guest-count field's text means when saved.
struct GuestCountDraft {
    enum class Kind {
        none,    // empty or blank: clears the expected count
        count,   // a decimal integer that fits 64 bits (sign allowed, no range check)
        invalid, // anything else: not sent
    };

    Kind kind = Kind::none;
    qint64 count = 0;

    bool operator==(const GuestCountDraft &) const = default;

    // Spaces and tabs around the text are ignored; line breaks are not.
    static GuestCountDraft parse(const QString &text);
};

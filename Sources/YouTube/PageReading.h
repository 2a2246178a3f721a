#pragma once

#include <optional>

#include <QString>
#include <QVariant>

// What the browser reads from a watch page: the script that asks the page's
// player (or, failing that, its meta tags) for the video's ID, title and channel,
// and the check of its result. The script runs in the page's own world, so the
// page decides what comes back: only three strings of bounded length pass.
// Pure functions; any thread.
namespace PageReading {

inline constexpr int kMaxIDLength = 64;
inline constexpr int kMaxTitleLength = 1000;
inline constexpr int kMaxChannelLength = 500;

struct Result {
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> channel;

    bool operator==(const Result &) const = default;
};

// A function expression, called at once, evaluating to {id, title, channel}.
const QString &script();

// The result of one evaluation as WebEngine hands it over: none unless it is an
// object whose only keys are among "id", "title" and "channel", each a string
// within its bound.
std::optional<Result> accept(const QVariant &value);

} // namespace PageReading

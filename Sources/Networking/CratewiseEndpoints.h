#pragma once

#include <QUrl>

// Maps a stored base URL to the service's API origin or to the public web
// origin of the guest pages. Both are total: a URL no rule applies to comes back unchanged.
namespace CratewiseEndpoints {

QUrl apiBaseURL(const QUrl &url);
QUrl publicWebBaseURL(const QUrl &url);

// The origins built into this build (sign-in base URL, card preview).
QUrl builtInAPIOrigin();
QUrl builtInWebOrigin();

} // namespace CratewiseEndpoints

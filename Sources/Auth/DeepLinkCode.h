#pragma once

#include <QString>

// A sign-in code carried by a link in the sign-in e-mail, for one address.
// Taken as the link gives it: no trimming, no change of letter case.
struct DeepLinkCode {
    QString email;
    QString code;

    bool operator==(const DeepLinkCode &) const = default;
};

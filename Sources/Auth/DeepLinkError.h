#pragma once

// Why a link is not a sign-in link. Never shown: an invalid link has no visible effect.
enum class DeepLinkError {
    unsupportedHost,
    missingParameters,
};

/*
 * Words a failed account save as one sentence; an empty message from the secret store still gives
 * readable text, through a fallback.
 */
#include "Auth/AccountStoreError.h"

QString AccountStoreError::errorDescription() const
{
    switch (kind) {
    case Kind::keychain: {
        const QString detail = message.isEmpty() ? QStringLiteral("unknown Keychain error") : message;
        return QStringLiteral("Couldn't save to the Keychain (") + detail + QStringLiteral(").");
    }
    case Kind::signedOut:
        return QStringLiteral("The account was signed out.");
    }
    return {};
}

/*
 * Builds each keyring notice by joining two translated halves: keyringState says what is wrong,
 * and the calling function adds what follows from it, as in "The keyring is locked" + ", so
 * Cratewise can't remember your sign-in." The second halves therefore start with a comma.
 */
#include "Auth/KeyringNotice.h"

#include <QCoreApplication>

namespace {

using Trouble = KeyringStatus::Trouble;

QString tr(const char *text)
{
    return QCoreApplication::translate("KeyringNotice", text);
}

// The keyring's state as the first half of a sentence.
QString keyringState(Trouble trouble)
{
    switch (trouble) {
    case Trouble::noKeyring:
        return tr("There is no keyring on this computer");
    case Trouble::locked:
        return tr("The keyring is locked");
    case Trouble::notAnswering:
        return tr("The keyring is not answering");
    // Both fall through to the general wording after the switch.
    case Trouble::none:
    case Trouble::failed:
        break;
    }
    return tr("The keyring could not be used");
}

} // namespace

QString KeyringNotice::remembering(Trouble trouble)
{
    return keyringState(trouble)
           + tr(", so Cratewise can't remember your sign-in. You will need to sign in again next time.");
}

QString KeyringNotice::reading(Trouble trouble)
{
    // Opening the app again can't help where there is no keyring, so the advice to sign in next
    // time is given instead.
    if (trouble == Trouble::noKeyring)
        return remembering(trouble);
    return keyringState(trouble)
           + tr(", so Cratewise could not read your sign-in. Sign in here, or open Cratewise "
                "again once the keyring answers.");
}

QString KeyringNotice::signOut(Trouble trouble)
{
    return keyringState(trouble)
           + (trouble == Trouble::locked
                  ? tr(", so you are still signed in on this computer. Unlock it and log out again.")
                  : tr(", so you are still signed in on this computer. Try logging out again."));
}

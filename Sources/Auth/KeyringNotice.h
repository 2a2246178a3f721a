#pragma once

#include <QString>

#include "Platform/KeyringStatus.h"

// What the app tells the DJ when the keyring lets it down, saying what is true of
// the keyring (none there, locked, not answering, refusing).
namespace KeyringNotice {
// The sign-in will not be remembered (the home, once storing it failed).
QString remembering(KeyringStatus::Trouble trouble);
// The stored sign-in could not be read (the sign-in screen of a start whose
// keyring did not give the account).
QString reading(KeyringStatus::Trouble trouble);
// A sign-out the keyring did not let go through.
QString signOut(KeyringStatus::Trouble trouble);
} // namespace KeyringNotice

#pragma once

#include <optional>

#include <QString>

#include "Profile/AvatarPreference.h"

// Remembers each account's picture choice in the settings while it is signed in.
// One JSON object under one key maps normalised account keys (trimmed,
// lower-cased e-mail addresses) to preferences; a sign-out removes its account's
// entry, so no address stays behind.
//
// Thread: GUI thread only. The read-modify-write of save() takes no lock.
class AvatarPreferenceStore {
public:
    AvatarPreferenceStore() = delete;

    static constexpr char kSettingsKey[] = "cratewise.profile-avatar-preferences";

    // The stored choice, or none when nothing readable is stored for the key. A photo
    // name that is not one of the photo store's own names reads as absent.
    static std::optional<AvatarPreference> preference(const QString &accountKey);
    // Sets the account's entry. Unreadable stored data is replaced by a map holding
    // this entry alone. Reports nothing.
    static void save(const AvatarPreference &preference, const QString &accountKey);
    // Removes the account's entry, and the key once no entry is left. Unreadable
    // stored data goes as a whole: it may hold the address.
    static void remove(const QString &accountKey);
};

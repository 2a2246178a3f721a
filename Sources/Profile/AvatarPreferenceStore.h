#pragma once

#include <optional>

#include <QString>

#include "Profile/AvatarPreference.h"

// Remembers each account's picture choice in the settings, also across sign-outs,
// so a DJ who signs in again gets the same picture. One JSON object under one key
// maps a digest of each normalised account key (trimmed, lower-cased e-mail
// address) to its preference, whose seed (made from the key) holds the digest
// in the key's place, so no address is stored. Entries of older versions,
// under the address itself, are read as well and leave the address behind at the
// next write.
//
// Thread: GUI thread only. The read-modify-write of save() takes no lock.
class AvatarPreferenceStore {
public:
    AvatarPreferenceStore() = delete;

    static constexpr char kSettingsKey[] = "cratewise.profile-avatar-preferences";

    // The stored choice, or none when nothing readable is stored for the key. A photo
    // name that is not one of the photo store's own names reads as absent; a seed
    // made from the key comes back made from the normalised key.
    static std::optional<AvatarPreference> preference(const QString &accountKey);
    // Sets the account's entry. Unreadable stored data is replaced by a map holding
    // this entry alone. Reports nothing.
    static void save(const AvatarPreference &preference, const QString &accountKey);
    // Removes the account's entry, and the key once no entry is left. Unreadable
    // stored data goes as a whole: it may hold the address.
    static void remove(const QString &accountKey);
    // Rewrites the stored entries without any address, keeping every choice
    // (at sign-out). Unreadable stored data goes as a whole: it may hold one.
    static void forgetAddresses();

    // The map member an account's entry is stored under.
    static QString entryKey(const QString &accountKey);
};

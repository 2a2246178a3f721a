/*
 * Exercises the JSON coding of an avatar preference, a seed with an optional photo name, and the
 * map of such preferences kept per account under one settings key. The tests write through save()
 * or put raw bytes in place with store(), then compare both what preference() returns and what
 * storedObject() finds, so the stored form is pinned along with the lookup. They share the default
 * QSettings. Several compare the whole map, so they need that key to be free of other entries when
 * they begin.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include "Profile/AvatarPreference.h"
#include "Profile/AvatarPreferenceStore.h"
#include "Support/ResultTesting.h"

namespace {

// A name in the form the store accepts: lower-case hex digits and a .jpg ending. The same name in
// upper case or ending in .gif is expected to be dropped on reading, so changing this text can
// break the tests that expect the photo back.
const QString kPhoto = QStringLiteral("profile-0f8fad5b-d9cb-469f-a165-70867728950e.jpg");

QString settingsKey()
{
    return QString::fromLatin1(AvatarPreferenceStore::kSettingsKey);
}

// The stored map as JSON, or an empty object when it is not an object.
QJsonObject storedObject()
{
    // A missing key gives an empty byte array, and that, like broken JSON or an array, ends as an
    // empty object. Tests that need the key to be gone therefore ask contains() instead.
    return QJsonDocument::fromJson(QSettings().value(settingsKey()).toByteArray()).object();
}

// Bypasses save(), so a test can plant data that save() would not write. QSettings objects of one
// process share their values, so the next temporary one sees the change at once.
void store(const QByteArray &data)
{
    QSettings().setValue(settingsKey(), data);
}

} // namespace

TEST(AvatarPreferenceCoding, PhotoNameIsLeftOutWhenAbsent)
{
    EXPECT_EQ(AvatarPreference{QStringLiteral("k|character|3")}.encode(), (QJsonObject{{"seed", "k|character|3"}}));
    // The preprocessor does not treat braces as grouping, so arguments with commas inside braces
    // need the outer parentheses.
    EXPECT_EQ((AvatarPreference{QStringLiteral("s"), kPhoto}.encode()),
              (QJsonObject{{"seed", "s"}, {"photoFilename", kPhoto}}));

    struct Case {
        const char *what;
        const char *json;
        std::optional<AvatarPreference> expected;
    };
    // A null photo counts as no photo, while a photo of another type fails the whole decode, seed
    // included.
    const Case cases[] = {
        {"seed only", R"({"seed":"s"})", AvatarPreference{QStringLiteral("s")}},
        {"null photo", R"({"seed":"s","photoFilename":null})", AvatarPreference{QStringLiteral("s")}},
        {"with photo", R"({"seed":"s","photoFilename":"p.jpg"})",
         AvatarPreference{QStringLiteral("s"), QStringLiteral("p.jpg")}},
        {"missing seed", R"({"photoFilename":"p.jpg"})", std::nullopt},
        {"seed not text", R"({"seed":3})", std::nullopt},
        {"photo not text", R"({"seed":"s","photoFilename":1})", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonValue value = QJsonDocument::fromJson(c.json).object();
        EXPECT_EQ(valueOf(AvatarPreference::decode(value)), c.expected);
    }
}

TEST(AvatarPreferenceStore, FindsAnEntryUnderItsNormalisedKey)
{
    const AvatarPreference preference{QStringLiteral("dj-key|character|4|edition|dj"), kPhoto};
    // The account is saved with outer white space and mixed case, then looked up in two other
    // spellings. The lookups succeed because saving and reading both normalise the account first.
    AvatarPreferenceStore::save(preference, QStringLiteral(" DJ-Key \n"));

    EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("dj-key")), preference);
    EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("\tDJ-KEY")), preference);
    EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("other")), std::nullopt);
    EXPECT_EQ(storedObject().keys(), QStringList{AvatarPreferenceStore::entryKey(QStringLiteral("dj-key"))});
}

TEST(AvatarPreferenceStore, StoresOnlyTheSeedWithoutAPhoto)
{
    // Saving swaps the account at the head of the seed for its entry key, so "a|character|1" is
    // stored as entryKey("a") followed by "|character|1". The comparison also fails if a null
    // photoFilename is written.
    AvatarPreferenceStore::save(AvatarPreference{QStringLiteral("a|character|1")}, QStringLiteral("a"));
    const QString entry = AvatarPreferenceStore::entryKey(QStringLiteral("a"));
    EXPECT_EQ(storedObject(), (QJsonObject{{entry, QJsonObject{{"seed", entry + QStringLiteral("|character|1")}}}}));
}

TEST(AvatarPreferenceStore, KeepsOtherAccountsAndReplacesTheSameOne)
{
    const AvatarPreference first{QStringLiteral("a|character|1"), kPhoto};
    const AvatarPreference second{QStringLiteral("b|character|2")};
    const AvatarPreference replaced{QStringLiteral("a|character|9|edition|dj")};
    AvatarPreferenceStore::save(first, QStringLiteral("a@x"));
    AvatarPreferenceStore::save(second, QStringLiteral("b@x"));
    EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("a@x")), first);
    EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("b@x")), second);

    // "A@X" normalises to the entry of "a@x", so the map keeps two entries instead of growing to
    // three. The new choice has no photo, and the earlier photo name must not be carried over into
    // it.
    AvatarPreferenceStore::save(replaced, QStringLiteral("A@X"));
    EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("a@x")), replaced);
    EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("b@x")), second);
    EXPECT_EQ(storedObject().size(), 2);
}

TEST(AvatarPreferenceStore, UnreadableDataReadsAsNothingAndIsReplacedBySave)
{
    struct Case {
        const char *what;
        QByteArray data;
    };
    // Decoding is all or nothing: in the third row "a" is fine by itself, but "b" lacks a seed, so
    // looking up "a" finds nothing either.
    const Case cases[] = {
        {"not JSON", "not json"},
        {"an array", R"([{"seed":"s"}])"},
        {"one bad entry spoils the map", R"({"a":{"seed":"s"},"b":{"photoFilename":"x"}})"},
        {"entry not an object", R"({"a":"s"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store(c.data);
        EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("a")), std::nullopt);
        // Reading leaves the stored data alone.
        EXPECT_EQ(QSettings().value(settingsKey()).toByteArray(), c.data);

        // Saving over unreadable data starts from an empty map. Just "c" is left afterwards, and
        // the readable "a" of the third row is gone as well.
        AvatarPreferenceStore::save(AvatarPreference{QStringLiteral("c|character|3")}, QStringLiteral("c"));
        const QString entry = AvatarPreferenceStore::entryKey(QStringLiteral("c"));
        EXPECT_EQ(storedObject(),
                  (QJsonObject{{entry, QJsonObject{{"seed", entry + QStringLiteral("|character|3")}}}}));
    }
}

TEST(AvatarPreferenceStore, AForeignPhotoNameReadsAsAbsent)
{
    // Whatever the settings file says, only the photo store's own names come back.
    const char *const names[] = {"../secret.jpg", "/etc/passwd", "sub/profile-x.jpg",
                                 "profile-0F8FAD5B-D9CB-469F-A165-70867728950E.jpg",
                                 "profile-0f8fad5b-d9cb-469f-a165-70867728950e.gif"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        // The entry sits under the plain account "a", not under entryKey("a"), and is still found.
        // A refused photo name costs the entry its photo but not its seed.
        const QJsonObject entry{{"seed", "s"}, {"photoFilename", QString::fromLatin1(name)}};
        store(QJsonDocument(QJsonObject{{"a", entry}}).toJson(QJsonDocument::Compact));
        EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("a")), AvatarPreference{QStringLiteral("s")});
    }
    // The counterpart of the loop: the same hand-written entry with an accepted name returns its
    // photo, so the losses above come from the names and not from how the data was planted.
    store(QJsonDocument(QJsonObject{{"a", QJsonObject{{"seed", "s"}, {"photoFilename", kPhoto}}}})
              .toJson(QJsonDocument::Compact));
    EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("a")), (AvatarPreference{QStringLiteral("s"), kPhoto}));
}

// Removing an account's entry; once none is left, nothing of the map stays in
// the settings, and unreadable data, which may hold an address, goes as a whole.
TEST(AvatarPreferenceStore, RemovingTheLastEntryLeavesNoKey)
{
    const AvatarPreference first{QStringLiteral("a|character|1"), kPhoto};
    const AvatarPreference second{QStringLiteral("b|character|2")};
    AvatarPreferenceStore::save(first, QStringLiteral("a@x"));
    AvatarPreferenceStore::save(second, QStringLiteral("b@x"));

    AvatarPreferenceStore::remove(QStringLiteral(" A@X "));
    EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("a@x")), std::nullopt);
    EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("b@x")), second);
    EXPECT_EQ(storedObject().keys(), QStringList{AvatarPreferenceStore::entryKey(QStringLiteral("b@x"))});

    AvatarPreferenceStore::remove(QStringLiteral("b@x"));
    EXPECT_FALSE(QSettings().contains(settingsKey()));

    // "b@x" has no seed, so the map is unreadable as a whole. Removing "a@x" then drops the key
    // itself, although "b@x" was not asked for.
    store(R"({"a@x":{"seed":"s"},"b@x":{"photoFilename":"x"}})");
    AvatarPreferenceStore::remove(QStringLiteral("a@x"));
    EXPECT_FALSE(QSettings().contains(settingsKey()));
}

// Entries of older versions sit under the address; every choice stays
// findable, and what is written again names no address. Unreadable data,
// which may hold one, goes.
TEST(AvatarPreferenceStore, ChoicesOutliveTheAddressesTheyWereStoredUnder)
{
    const AvatarPreference older{QStringLiteral("a@x|character|1|edition|dj"), kPhoto};
    const AvatarPreference other{QStringLiteral("b@x")};
    // Encoded directly, because save() would already replace the addresses in the keys and seeds.
    const QByteArray olderMap =
        QJsonDocument(QJsonObject{{"a@x", older.encode()}, {"b@x", other.encode()}}).toJson(QJsonDocument::Compact);

    struct Case {
        const char *what;
        void (*write)();
        bool rewrites;
        std::optional<AvatarPreference> saved; // for "c@x"
    };
    const Case cases[] = {
        {"only read", [] {}, false, std::nullopt},
        {"forgetting the addresses", [] { AvatarPreferenceStore::forgetAddresses(); }, true, std::nullopt},
        {"saving another account",
         [] {
             AvatarPreferenceStore::save(AvatarPreference{QStringLiteral("C@x|character|3")}, QStringLiteral("c@X"));
         },
         true, AvatarPreference{QStringLiteral("c@x|character|3")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store(olderMap);
        c.write();
        const QByteArray stored = QSettings().value(settingsKey()).toByteArray();
        // Looks for the address in keys and seeds alike. Reading by itself must leave the old
        // bytes as they are, so there the address has to be still present.
        EXPECT_EQ(stored.contains("@x"), !c.rewrites) << stored.constData();
        // The seed comes back with its address even when the stored bytes no longer hold one, so
        // reading restores it from the account passed in. This also covers "b@x", whose seed is
        // nothing but the address.
        EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("a@x")), older);
        EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("b@x")), other);
        // The seed saved with "C@x" returns with "c@x": the account part comes back in its
        // normalised spelling.
        EXPECT_EQ(AvatarPreferenceStore::preference(QStringLiteral("c@x")), c.saved);
    }

    store("not json @x");
    AvatarPreferenceStore::forgetAddresses();
    EXPECT_FALSE(QSettings().contains(settingsKey()));
}

/*
 * Checks the named setting keys: a fresh store yields each key's designed default, every key has a
 * distinct stored name, and booleans are stored as "True"/"False" text.
 */
#include "settings/SettingKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/QtSettingsStore.h"
#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

using settings::Key;

// Lists the seven keys so the name checks cover each of them.
constexpr Key kAllKeys[] = {Key::Text1,      Key::Option1,   Key::Option2, Key::LastFolderDot,
                            Key::LastFolder, Key::Extension, Key::Snapshot};

TEST(SettingKeys, AFreshStoreReadsTheDesignedDefaults) {
    test::TempDir dir;
    QtSettingsStore store(dir / "Korvane.ini");
    EXPECT_TRUE(settings::ReadBoolean(store, Key::Option1));
    EXPECT_FALSE(settings::ReadBoolean(store, Key::Option2));
    EXPECT_EQ(settings::Read(store, Key::Extension), "epub");
    for (Key key : {Key::Text1, Key::LastFolderDot, Key::LastFolder, Key::Snapshot}) {
        EXPECT_EQ(settings::Read(store, key), "") << settings::Name(key);
    }
    // A reader's own default applies only while the key is missing.
    EXPECT_EQ(settings::Read(store, Key::Text1, "/home/ann/Desktop/"), "/home/ann/Desktop/");
    // An empty stored value counts as present, so the caller's default no longer applies.
    settings::Write(store, Key::Text1, "");
    EXPECT_EQ(settings::Read(store, Key::Text1, "/home/ann/Desktop/"), "");
}

TEST(SettingKeys, EveryKeyIsStoredUnderItsOwnName) {
    test::TempDir dir;
    QtSettingsStore store(dir / "Korvane.ini");
    std::set<std::string> names;
    for (Key key : kAllKeys) {
        const std::string name(settings::Name(key));
        // insert reports false for a name already seen, so two keys sharing a name fail here.
        EXPECT_TRUE(names.insert(name).second) << name;
        settings::Write(store, key, "value of " + name);
    }
    for (Key key : kAllKeys) {
        const std::string name(settings::Name(key));
        EXPECT_EQ(store.Read(name, "missing"), "value of " + name);
    }
    settings::WriteBoolean(store, Key::Option2, true);
    // WriteBoolean stores the capitalized text, which ReadBoolean reads back as true.
    EXPECT_EQ(store.Read("Option2", ""), "True");
    EXPECT_TRUE(settings::ReadBoolean(store, Key::Option2));
}

}  // namespace
}  // namespace vellumar

/*
 * Maps each settings key to the name it is stored under and its default text, and sends every
 * typed read and write through an ISettingsStore under that name. Booleans pass through
 * BooleanToText and TextToBoolean, so what WriteBoolean stores, ReadBoolean reads back.
 */
#include "settings/SettingKeys.h"

namespace vellumar::settings {

namespace {

struct KeyEntry {
    std::string_view name;
    std::string_view defaultText;
};

// A value outside the enum falls past the switch and yields an empty name and an empty default.
KeyEntry Entry(Key key) {
    switch (key) {
        case Key::Text1:
            return {"Text1", ""};
        case Key::Option1:
            return {"Option1", "1"};
        case Key::Option2:
            return {"Option2", "0"};
        case Key::LastFolderDot:
            return {"LastFolderDot", ""};
        case Key::LastFolder:
            return {"LastFolder", ""};
        case Key::Extension:
            return {"Extension", "epub"};
        case Key::Snapshot:
            return {"Snapshot", ""};
    }
    return {};
}

}  // namespace

std::string_view Name(Key key) {
    return Entry(key).name;
}

std::string_view DefaultText(Key key) {
    return Entry(key).defaultText;
}

std::string Read(ISettingsStore& store, Key key) {
    return store.Read(Name(key), DefaultText(key));
}

// The key's own default is ignored here; only `defaultText` is used.
std::string Read(ISettingsStore& store, Key key, std::string_view defaultText) {
    return store.Read(Name(key), defaultText);
}

// Uses the key's own default, so an unwritten Option1 reads "1" and is true, while a key whose
// default is empty raises 13 until it is written.
bool ReadBoolean(ISettingsStore& store, Key key) {
    return TextToBoolean(Read(store, key));
}

void Write(ISettingsStore& store, Key key, std::string_view text) {
    store.Write(Name(key), text);
}

void WriteBoolean(ISettingsStore& store, Key key, bool value) {
    store.Write(Name(key), BooleanToText(value));
}

}  // namespace vellumar::settings

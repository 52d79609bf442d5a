#pragma once

#include <string>
#include <string_view>

#include "settings/SettingsStore.h"

// Every key the program keeps in the settings store, with the text a read
// yields while the key has never been written. The window and the command line
// both read through these, so a key is named, and its default spelt, once.
namespace vellumar::settings {

enum class Key {
    Text1,          // the output folder box
    Option1,        // "Save results to this folder:" is chosen
    Option2,        // "Save results in folder of original file" is chosen
    LastFolderDot,  // the folder last picked with the "..." button
    LastFolder,     // the folder last scanned
    Extension,      // the extension last typed for the folder scan
    Snapshot,       // the scrambled record of the sample folder
};

std::string_view Name(Key key);

// The default of a key: "1" for Option1 and "0" for Option2 (both read as
// booleans), "epub" for Extension, "" for the rest. Text1's real default is
// the desktop folder, which only the window knows; it reads with its own.
std::string_view DefaultText(Key key);

// The stored text, or the key's default.
std::string Read(ISettingsStore& store, Key key);
// The stored text, or `defaultText` where a reader's default differs.
std::string Read(ISettingsStore& store, Key key, std::string_view defaultText);
// The stored text (or the default) as a boolean; raises 13 for other text.
bool ReadBoolean(ISettingsStore& store, Key key);

void Write(ISettingsStore& store, Key key, std::string_view text);
// Stores "True" or "False".
void WriteBoolean(ISettingsStore& store, Key key, bool value);

}  // namespace vellumar::settings

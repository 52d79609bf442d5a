#pragma once

#include <string>
#include <string_view>

namespace vellumar {

// The per-user settings store: text values under the program's application
// name and section, addressed by key. No cache: every read sees what the store
// holds now. A failing operation raises a RuntimeError.
class ISettingsStore {
  public:
    virtual ~ISettingsStore() = default;
    // The stored text, or `defaultText` when the key does not exist.
    virtual std::string Read(std::string_view key, std::string_view defaultText) = 0;
    // Creates or replaces the value.
    virtual void Write(std::string_view key, std::string_view text) = 0;
};

// Booleans are stored as "True" / "False".
std::string BooleanToText(bool value);
// "True"/"False" in any letter case, or a number (0 false, other true); any
// other text raises error 13 "Type mismatch".
bool TextToBoolean(std::string_view text);

}  // namespace vellumar

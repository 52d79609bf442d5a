#pragma once

#include <string>
#include <string_view>

#include "settings/SettingsStore.h"

namespace vellumar {

// The per-user settings store: an INI file in the user's configuration folder
// named after the application name "Korvane", all values in the group
// "Vellumar". Every call opens the file afresh, so a read sees what another
// running copy wrote a moment ago; each write is saved at once under Qt's lock
// file, so two processes writing at the same time never corrupt the file.
class QtSettingsStore final : public ISettingsStore {
  public:
    static constexpr std::string_view kApplicationName = "Korvane";
    static constexpr std::string_view kSection = "Vellumar";

    // The store in the user's configuration folder.
    QtSettingsStore();
    // The store kept in `iniFile` (tests, tools).
    explicit QtSettingsStore(std::string iniFile);

    // The user's store file: <configuration folder>/Korvane.ini.
    static std::string DefaultFile();
    const std::string& File() const { return m_file; }

    // Raises 75 "Path/File access error" when the file cannot be read.
    std::string Read(std::string_view key, std::string_view defaultText) override;
    // Raises 75 "Path/File access error" when the file cannot be written.
    void Write(std::string_view key, std::string_view text) override;

  private:
    std::string m_file;
};

}  // namespace vellumar

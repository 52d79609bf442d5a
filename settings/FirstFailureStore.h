#pragma once

#include <string>
#include <string_view>

#include "settings/SettingsStore.h"

namespace vellumar {

// A settings store in front of another that lets only its first failure
// through. The window saves the folder box at every keystroke and reads
// several keys at start-up: a settings file that cannot be read or written
// would otherwise put up a box each time. After the first failure, a read
// that fails yields its default and a write that fails is dropped, silently,
// for as long as the object lives (the window's life).
class FirstFailureStore final : public ISettingsStore {
  public:
    explicit FirstFailureStore(ISettingsStore& inner) : m_inner(inner) {}

    std::string Read(std::string_view key, std::string_view defaultText) override;
    void Write(std::string_view key, std::string_view text) override;

    // True once a failure has been let through.
    bool Failed() const { return m_failed; }

  private:
    ISettingsStore& m_inner;
    bool m_failed = false;
};

}  // namespace vellumar

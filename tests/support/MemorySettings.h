#pragma once

#include <map>
#include <string>
#include <string_view>

#include "base/RuntimeError.h"
#include "settings/SettingsStore.h"

namespace vellumar::test {

// A settings store in memory; writes can be made to fail as a full or
// read-only store does.
class MemorySettings final : public ISettingsStore {
  public:
    std::string Read(std::string_view key, std::string_view defaultText) override {
        const auto it = values.find(std::string(key));
        return it == values.end() ? std::string(defaultText) : it->second;
    }
    void Write(std::string_view key, std::string_view text) override {
        if (failWrites) {
            Raise(err::kPermissionDenied);
        }
        values[std::string(key)] = std::string(text);
    }

    std::map<std::string, std::string> values;
    bool failWrites = false;
};

}  // namespace vellumar::test

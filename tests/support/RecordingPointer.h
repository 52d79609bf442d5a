#pragma once

#include <vector>

#include "base/WindowPointer.h"

namespace vellumar::test {

// The window's pointer, remembering every value it was set to.
class RecordingPointer final : public IWindowPointer {
  public:
    int MousePointer() const override { return current; }
    void SetMousePointer(int pointer) override {
        current = pointer;
        history.push_back(pointer);
    }

    int current = kDefault;
    std::vector<int> history;
};

}  // namespace vellumar::test

#pragma once

#include <chrono>
#include <span>

#include "base/EventPump.h"

namespace vellumar::test {

// An event pump that only counts its turns; a wait returns at once.
class CountingPump final : public IEventPump {
  public:
    void DoEvents() override { ++turns; }
    void WaitFor(std::chrono::milliseconds, std::span<const int>) override { ++turns; }

    int turns = 0;
};

}  // namespace vellumar::test

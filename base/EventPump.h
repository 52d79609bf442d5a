#pragma once

#include <chrono>
#include <span>

namespace vellumar {

// Lets long work hand control to the user interface at its fixed points. The
// window's pump runs Qt's event loop; the plain pump (tools and tests without a
// window) only waits.
class IEventPump {
  public:
    virtual ~IEventPump() = default;

    // Processes the events that are pending now, then returns.
    virtual void DoEvents() = 0;

    // Spends up to `timeout` processing events; returns as soon as one of
    // `wakeFds` is readable (or has hung up), or the time is over.
    virtual void WaitFor(std::chrono::milliseconds timeout, std::span<const int> wakeFds) = 0;
};

// The pump of programs without a window: DoEvents does nothing and WaitFor is
// poll(2) on the descriptors.
class PollEventPump final : public IEventPump {
  public:
    void DoEvents() override {}
    void WaitFor(std::chrono::milliseconds timeout, std::span<const int> wakeFds) override;
};

}  // namespace vellumar

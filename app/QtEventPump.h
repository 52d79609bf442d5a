#pragma once

#include "base/EventPump.h"

namespace vellumar {

// The window's event pump: pending Qt events run at each fixed point of long
// work, and waiting keeps the window responsive.
class QtEventPump final : public IEventPump {
  public:
    // QCoreApplication::processEvents().
    void DoEvents() override;
    // Runs the event loop until one of `wakeFds` is readable or has hung up,
    // or `timeout` has passed.
    void WaitFor(std::chrono::milliseconds timeout, std::span<const int> wakeFds) override;
};

}  // namespace vellumar

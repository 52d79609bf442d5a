#pragma once

#include <string>

namespace vellumar {

// Shows a desktop notification through the freedesktop notification service
// on the session bus, without waiting for it. Nothing happens when there is
// no session bus or no notification service on it.
void NotifyDesktop(const std::string& title, const std::string& body);

}  // namespace vellumar
